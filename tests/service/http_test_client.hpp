/*
 * Opens one loopback TCP connection per object, writes a request on it and turns the parsed answer
 * into a plain value. The structured and the raw-bytes calls both end in one reading step, which
 * shares a buffer between requests, so each exchange must finish before the next begins. A free
 * function wraps the same class for a single request that asks for no keep-alive.
 */
#pragma once
// A small HTTP client over loopback for the server tests.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "async/tokens.hpp"

namespace qelvo::testing {

struct Reply {
  unsigned status = 0;
  std::string body;
  boost::beast::http::fields headers;
  bool keep_alive = false;

  nlohmann::ordered_json json() const { return nlohmann::ordered_json::parse(body); }
  // A field that is absent comes back as an empty string, the same as one that is present but
  // empty.
  std::string header(boost::beast::http::field name) const { return std::string(headers[name]); }
};

// One connection that can carry several requests.
class HttpConnection {
 public:
  static net::awaitable<HttpConnection> open(std::uint16_t port) {
    namespace ip = net::ip;
    ip::tcp::socket socket(co_await net::this_coro::executor);
    co_await socket.async_connect({ip::make_address("127.0.0.1"), port}, use_awaitable);
    co_return HttpConnection(std::move(socket));
  }

  net::awaitable<Reply> request(std::string method, std::string target, std::optional<std::string> body = {},
                                bool keep_alive = true) {
    namespace http = boost::beast::http;
    http::request<http::string_body> message{http::string_to_verb(method), target, 11};
    message.set(http::field::host, "127.0.0.1");
    message.keep_alive(keep_alive);
    // An empty string still counts as a body and gets the JSON content type; nullopt sends
    // neither.
    if (body) {
      message.set(http::field::content_type, "application/json");
      message.body() = std::move(*body);
      // Must follow the body assignment, since Content-Length is taken from the body's size.
      message.prepare_payload();
    }
    co_await http::async_write(_stream, message, use_awaitable);
    co_return co_await read_reply(message.method() == http::verb::head);
  }

  // Sends bytes as they are, then reads one answer.
  net::awaitable<Reply> raw(std::string bytes) {
    co_await net::async_write(_stream, net::buffer(bytes), use_awaitable);
    co_return co_await read_reply(false);
  }

  // True once the server has closed the connection (reads hit the end).
  net::awaitable<bool> closed_by_peer() {
    // A byte that does arrive is consumed here and lost to later replies, so call this last on a
    // connection.
    char byte;
    auto [error, count] = co_await _stream.async_read_some(net::buffer(&byte, 1), as_result);
    co_return error && count == 0;
  }

  boost::beast::tcp_stream& stream() { return _stream; }

 private:
  explicit HttpConnection(net::ip::tcp::socket socket) : _stream(std::move(socket)) {}

  net::awaitable<Reply> read_reply(bool head) {
    namespace http = boost::beast::http;
    http::response_parser<http::string_body> parser;
    // A HEAD answer may announce a length without sending a body; unless told to skip it, the
    // parser would wait for those bytes.
    parser.skip(head);
    parser.body_limit(64 * 1024 * 1024);
    // Bytes read past this answer stay in the member buffer, where the next call finds them.
    co_await http::async_read(_stream, _buffer, parser, use_awaitable);
    auto message = parser.release();
    Reply reply;
    reply.status = message.result_int();
    reply.keep_alive = message.keep_alive();
    reply.body = std::move(message.body());
    // insert keeps repeated fields, where set would leave only the last.
    for (auto const& field : message) reply.headers.insert(field.name_string(), field.value());
    co_return reply;
  }

  boost::beast::tcp_stream _stream;
  boost::beast::flat_buffer _buffer;
};

// One request on its own connection.
inline net::awaitable<Reply> fetch(std::uint16_t port, std::string method, std::string target,
                                   std::optional<std::string> body = {}) {
  auto connection = co_await HttpConnection::open(port);
  co_return co_await connection.request(std::move(method), std::move(target), std::move(body), false);
}

}  // namespace qelvo::testing
