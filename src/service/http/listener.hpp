#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"

namespace qelvo::service {

class Router;

struct HttpLimits {
  std::size_t header_limit = 16 * 1024;
  std::size_t body_limit = 4 * 1024 * 1024;  // room for an imported musician file
  Duration header_timeout = std::chrono::seconds(10);   // waiting for a request's whole header
  Duration idle_timeout = std::chrono::seconds(60);     // reading a request's body
  Duration write_timeout = std::chrono::seconds(30);    // sending one answer
  Duration stop_grace = std::chrono::seconds(3);        // for answers in progress when stopping
  // Open connections (WebSockets included), well below the descriptor limit, in all and from one
  // peer address, so that a few peers cannot take every place; more are refused at once.
  std::size_t max_connections = 4096;
  std::size_t max_connections_per_peer = 512;
  Duration accept_pause = std::chrono::milliseconds(100);  // when no descriptor is left to accept with
};

// The HTTP and WebSocket server: keep-alive sessions, one coroutine each, routed by `router`.
class HttpServer {
 public:
  HttpServer(boost::asio::any_io_executor executor, Router const& router, HttpLimits limits = {});
  HttpServer(HttpServer const&) = delete;
  HttpServer& operator=(HttpServer const&) = delete;
  ~HttpServer();

  // Binds and listens; port 0 takes a free port. Throws system_error (address in use, ...).
  void listen(std::string const& address, std::uint16_t port);
  std::uint16_t port() const;
  // Connections admitted and not yet ended.
  std::size_t open_connections() const;
  // Starts accepting connections.
  void start();
  // Stops accepting, closes idle connections, lets answers in progress finish within
  // stop_grace, then cancels what remains (WebSocket handlers included) and waits for it.
  boost::asio::awaitable<void> stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace qelvo::service
