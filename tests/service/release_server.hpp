/*
 * Serves one request per connection from coroutines on a background thread. A session reads the
 * request, records it, looks up the route for its path, sends the answer and closes. Tests add
 * routes and read the recorded requests from their own thread, so one mutex guards both
 * collections.
 */
#pragma once
// A stand-in for the remote release service: HTTPS on 127.0.0.1 (a free port) with a certificate
// made at test time, on a thread of its own, answering each path as the test says and keeping
// every request it received.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "async/tokens.hpp"
#include "test_certificates.hpp"

namespace qelvo::testing {

struct ServedRequest {
  std::string method;
  std::string target;  // path and query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct Answer {
  unsigned status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // before the answer is sent
};

class ReleaseServer {
 public:
  using Route = std::function<Answer(ServedRequest const&)>;

  // Binding and listening finish before the thread starts, so once the constructor returns the
  // port is known to url() and a client can connect at once.
  explicit ReleaseServer(PemPair const& identity) {
    namespace ssl = net::ssl;
    _tls.use_certificate_chain(net::buffer(identity.certificate));
    _tls.use_private_key(net::buffer(identity.key), ssl::context::pem);
    net::ip::tcp::endpoint const endpoint(net::ip::make_address("127.0.0.1"), 0);
    _acceptor.open(endpoint.protocol());
    _acceptor.bind(endpoint);
    _acceptor.listen();
    // An exception that ends the coroutine is dropped here, so it does not escape from run() and
    // end the process.
    net::co_spawn(_io, accept_loop(), [](std::exception_ptr) {});
    _thread = std::thread([this] { _io.run(); });
  }
  ReleaseServer(ReleaseServer const&) = delete;
  ReleaseServer& operator=(ReleaseServer const&) = delete;
  // The accept loop always has a wait pending, so run() would not return without stop(). The join
  // must come before the members are destroyed, because the thread uses them. An answer still
  // being delayed is abandoned.
  ~ReleaseServer() {
    _io.stop();
    _thread.join();
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(_acceptor.local_endpoint().port()); }

  // Answers for a path (the target without its query); other paths get 404.
  void on(std::string path, Route route) {
    std::lock_guard lock(_mutex);
    _routes[std::move(path)] = std::move(route);
  }
  void on(std::string path, Answer answer) {
    on(std::move(path), [answer](ServedRequest const&) { return answer; });
  }

  // Returns a copy, so the caller can go through it while sessions add more requests.
  std::vector<ServedRequest> requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
  }
  std::size_t count(std::string_view path) const {
    std::lock_guard lock(_mutex);
    std::size_t found = 0;
    for (auto const& request : _requests) found += path_of(request.target) == path ? 1 : 0;
    return found;
  }

 private:
  // Without a '?', find gives npos and the whole target is returned. The result points into the
  // argument and is valid only as long as that text.
  static std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

  net::awaitable<void> accept_loop() {
    for (;;) {
      auto [error, socket] = co_await _acceptor.async_accept(as_result);
      if (error) co_return;
      // Each connection gets its own coroutine, so a delayed answer does not hold up the next
      // accept.
      net::co_spawn(_io, session(std::move(socket)), [](std::exception_ptr) {});
    }
  }

  net::awaitable<void> session(net::ip::tcp::socket socket) {
    namespace http = boost::beast::http;
    boost::beast::ssl_stream<boost::beast::tcp_stream> stream(std::move(socket), _tls);
    auto [handshake_error] = co_await stream.async_handshake(net::ssl::stream_base::server, as_result);
    if (handshake_error) co_return;  // the client refused the certificate
    boost::beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [read_error, read] = co_await http::async_read(stream, buffer, request, as_result);
    if (read_error) co_return;

    ServedRequest served{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
    for (auto const& field : request) {
      std::string name(field.name_string());
      // The cast to unsigned char is needed because tolower is undefined for negative char values.
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      served.headers[name] = std::string(field.value());
    }
    Route route;
    {
      // The request is recorded before it is answered, so a client that has its response will find
      // it in requests(). The route is copied here and called after the lock is released, so a
      // route may itself call on() or requests() without a deadlock.
      std::lock_guard lock(_mutex);
      _requests.push_back(served);
      if (auto const found = _routes.find(std::string(path_of(served.target))); found != _routes.end()) {
        route = found->second;
      }
    }
    Answer const answer = route ? route(served) : Answer{404, "Not Found", "text/plain"};
    if (answer.delay.count() > 0) {
      // The timer suspends this session alone; sleeping would block the single thread and the
      // other connections with it.
      net::steady_timer timer(_io, answer.delay);
      co_await timer.async_wait(as_result);
    }
    http::response<http::string_body> response;
    response.version(11);
    response.result(answer.status);
    response.set(http::field::content_type, answer.content_type);
    for (auto const& [name, value] : answer.headers) response.set(name, value);
    response.body() = answer.body;
    response.keep_alive(false);
    // Sets the content length from the body, so it has to come after the body is assigned.
    response.prepare_payload();
    co_await http::async_write(stream, response, as_result);
    boost::beast::get_lowest_layer(stream).close();
  }

  // Must be declared before the acceptor, which is built from it and has to be destroyed first.
  net::io_context _io{1};
  net::ssl::context _tls{net::ssl::context::tls_server};
  net::ip::tcp::acceptor _acceptor{_io};
  std::thread _thread;
  mutable std::mutex _mutex;
  std::map<std::string, Route> _routes;
  std::vector<ServedRequest> _requests;
};

}  // namespace qelvo::testing
