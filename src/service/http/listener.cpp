#include "service/http/listener.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>

#include "async/task_group.hpp"
#include "async/tokens.hpp"
#include "service/http/connection_limiter.hpp"
#include "service/http/http_session.hpp"
#include "service/http/listen_address.hpp"
#include "service/http/json_response.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {

using boost::system::error_code;
using net::ip::tcp;

namespace {

constexpr std::string_view SERVER_BUSY = "Servidor ocupado; tente novamente em instantes";

// What an excess connection gets before it is closed, without a request read or a task started.
std::string busy_answer() {
  auto const answer = error_response(503, SERVER_BUSY);
  return "HTTP/1.1 503 " + std::string(boost::beast::http::obsolete_reason(boost::beast::http::status(503))) +
         "\r\nContent-Type: " + answer.content_type + "\r\nContent-Length: " + std::to_string(answer.body.size()) +
         "\r\nConnection: close\r\n\r\n" + answer.body;
}

void refuse(tcp::socket& socket) {
  static std::string const answer = busy_answer();
  error_code ignored;
  socket.non_blocking(true, ignored);
  socket.write_some(net::buffer(answer), ignored);  // as much as fits now; the peer may read it
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  socket.close(ignored);
}

// Failures of accept that come from the process or the system running short, not from the peer.
bool out_of_resources(error_code const& error) {
  return error == net::error::no_descriptors || error == boost::system::errc::too_many_files_open_in_system ||
         error == net::error::no_buffer_space || error == net::error::no_memory;
}

}  // namespace

struct HttpServer::Impl {
  Impl(net::any_io_executor executor, Router const& router, HttpLimits limits)
      : router(router),
        limits(limits),
        acceptor(executor),
        connections(limits.max_connections, limits.max_connections_per_peer),
        tasks(executor, logger(BACKEND_LOGGER)) {}

  net::awaitable<void> accept_loop() {
    net::steady_timer pause(acceptor.get_executor());
    for (;;) {
      auto [error, socket] = co_await acceptor.async_accept(as_result);
      if (error == net::error::operation_aborted || !acceptor.is_open()) co_return;
      if (out_of_resources(error)) {
        // Retrying at once would spin: the pending connection stays in the backlog until a
        // descriptor is free again.
        logger(BACKEND_LOGGER)->warn("Sem descritores para aceitar conexões: {}", error.message());
        pause.expires_after(limits.accept_pause);
        co_await pause.async_wait(as_result);
        continue;
      }
      if (error) continue;  // a connection that failed before we took it
      error_code ignored;
      auto const peer = socket.remote_endpoint(ignored);
      auto ticket = connections.admit(ignored ? std::string() : peer.address().to_string());
      if (!ticket) {
        refuse(socket);
        continue;
      }
      socket.set_option(tcp::no_delay(true), ignored);
      tasks.spawn("http-session", [this, socket = std::move(socket), ticket = std::move(*ticket)]() mutable {
        return run_http_session(std::move(socket), router, limits, registry);
      });
    }
  }

  Router const& router;
  HttpLimits limits;
  tcp::acceptor acceptor;
  ConnectionLimiter connections;  // before the tasks, whose sessions hold its tickets
  std::shared_ptr<SessionRegistry> registry = std::make_shared<SessionRegistry>();
  TaskGroup tasks;
};

HttpServer::HttpServer(net::any_io_executor executor, Router const& router, HttpLimits limits)
    : _impl(std::make_unique<Impl>(std::move(executor), router, limits)) {}

HttpServer::~HttpServer() {
  // Sessions still running (a stop that was never awaited) must not reach a freed server.
  _impl->registry->close_all();
  _impl->tasks.cancel_all();
}

void HttpServer::listen(std::string const& address, std::uint16_t port) {
  tcp::endpoint const endpoint(net::ip::make_address(address), port);
  auto& acceptor = _impl->acceptor;
  acceptor.open(endpoint.protocol());
  claim_listen_address(acceptor);
  acceptor.bind(endpoint);
  acceptor.listen(net::socket_base::max_listen_connections);
}

std::uint16_t HttpServer::port() const { return _impl->acceptor.local_endpoint().port(); }

std::size_t HttpServer::open_connections() const { return _impl->connections.open(); }

void HttpServer::start() {
  _impl->tasks.spawn("http-listener", [impl = _impl.get()] { return impl->accept_loop(); });
}

net::awaitable<void> HttpServer::stop() {
  auto& impl = *_impl;
  impl.registry->stopping = true;
  error_code ignored;
  impl.acceptor.close(ignored);
  impl.registry->close_idle();
  if (co_await impl.tasks.wait_all(impl.limits.stop_grace)) co_return;
  impl.tasks.cancel_all();
  impl.registry->close_all();
  co_await impl.tasks.wait_all(impl.limits.stop_grace);
}

}  // namespace qelvo::service
