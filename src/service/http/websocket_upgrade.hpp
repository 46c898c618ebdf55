#pragma once
#include <functional>
#include <memory>

#include <boost/asio/awaitable.hpp>

#include "service/http/http_message.hpp"

namespace qelvo::service {

// A WebSocket handshake request handed over by the HTTP session, with the
// connection it came on. The socket code takes the connection out of it through
// websocket_upgrade_parts.hpp (the only place its library types show).
class WebSocketUpgrade {
 public:
  struct Parts;

  WebSocketUpgrade(HttpRequest request, std::unique_ptr<Parts> parts);
  WebSocketUpgrade(WebSocketUpgrade&&) noexcept;
  WebSocketUpgrade& operator=(WebSocketUpgrade&&) noexcept;
  ~WebSocketUpgrade();

  HttpRequest const& request() const { return _request; }
  Parts& parts() { return *_parts; }

 private:
  HttpRequest _request;
  std::unique_ptr<Parts> _parts;
};

// Owns the connection from the handshake on; it ends when the socket's conversation ends.
using WebSocketHandler = std::function<boost::asio::awaitable<void>(WebSocketUpgrade)>;

}  // namespace qelvo::service
