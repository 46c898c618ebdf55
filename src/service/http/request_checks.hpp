#pragma once
#include <optional>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "service/http/http_message.hpp"

namespace qelvo::service {

using RequestHeader = boost::beast::http::request_header<>;

// The answer that refuses a request whose framing this server cannot read safely (a transfer
// coding other than chunked, an HTTP/1.1 request without exactly one Host); the connection
// closes after it. Nothing when the request may go on.
std::optional<HttpResponse> framing_refusal(RequestHeader const& header);

// The answer that refuses a WebSocket handshake request this server would not complete (another
// protocol version, a key that is not 16 bytes in base64). Nothing when it may go on.
std::optional<HttpResponse> websocket_refusal(RequestHeader const& header);

}  // namespace qelvo::service
