#pragma once
#include <functional>
#include <list>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "service/http/listener.hpp"

namespace qelvo::service {

class Router;

// The connections that a server's sessions hold, so a stop can close them.
class SessionRegistry {
 public:
  struct Entry {
    std::function<void()> close;  // closes the connection while the session owns it
    bool idle = false;            // waiting for a request, no answer in progress
  };
  using Handle = std::list<Entry>::iterator;

  Handle enter(std::function<void()> close) { return _entries.insert(_entries.end(), Entry{std::move(close)}); }
  void leave(Handle handle) { _entries.erase(handle); }
  void close_idle();
  void close_all();

  bool stopping = false;

 private:
  std::list<Entry> _entries;
};

// Serves one connection: requests one after another while keep-alive lasts, or hands
// a WebSocket handshake to the router's socket handler.
boost::asio::awaitable<void> run_http_session(boost::asio::ip::tcp::socket socket, Router const& router,
                                              HttpLimits limits, std::shared_ptr<SessionRegistry> registry);

}  // namespace qelvo::service
