#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "service/http/http_message.hpp"
#include "service/http/websocket_upgrade.hpp"

namespace qelvo::service {

// Ordered route table: the first route whose method and path match takes the request.
// Patterns: literal segments, "{name}" for one segment, and a last "{name...}" for the
// rest of the path (possibly empty); captured text goes to request.path_parameters.
// A GET route also takes HEAD.
class Router {
 public:
  void add(std::initializer_list<std::string_view> methods, std::string pattern, HttpHandler handler);
  void add_websocket(std::string pattern, WebSocketHandler handler);

  // Runs the matching handler. A ValueError becomes 400 with its text and any other
  // exception 500; a path known only for other methods answers 405, an unknown one 404.
  boost::asio::awaitable<HttpResponse> handle(HttpRequest request) const;

  // The handler of a WebSocket route for `path`, with its captures, or null.
  WebSocketHandler const* websocket(HttpRequest& request) const;

 private:
  struct Route {
    std::vector<std::string> methods;
    std::vector<std::string> segments;
    HttpHandler handler;
  };
  struct SocketRoute {
    std::vector<std::string> segments;
    WebSocketHandler handler;
  };

  std::vector<Route> _routes;
  std::vector<SocketRoute> _sockets;
};

}  // namespace qelvo::service
