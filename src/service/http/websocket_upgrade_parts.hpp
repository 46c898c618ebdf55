#pragma once
// Included only by code that speaks WebSocket itself (the HTTP session and the control socket).
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "service/http/websocket_upgrade.hpp"

namespace qelvo::service {

struct WebSocketUpgrade::Parts {
  boost::beast::tcp_stream stream;
  // Bytes read past the handshake request; hand them to the WebSocket stream.
  boost::beast::flat_buffer buffer;
  // Pass to websocket::stream::async_accept.
  boost::beast::http::request<boost::beast::http::string_body> handshake;
};

}  // namespace qelvo::service
