#pragma once
// A front-end stand-in for the control socket tests: a WebSocket client on the test's own
// io_context whose reader runs in the background, so a receive that times out loses nothing.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/clock.hpp"
#include "async/timeout.hpp"
#include "async/tokens.hpp"

namespace qelvo::testing {

class WsTestClient : public std::enable_shared_from_this<WsTestClient> {
 public:
  using Json = nlohmann::ordered_json;

  // Connects to ws://127.0.0.1:<port><target>; throws system_error when the handshake fails.
  static net::awaitable<std::shared_ptr<WsTestClient>> open(std::uint16_t port, std::string target = "/ws") {
    auto client = std::shared_ptr<WsTestClient>(new WsTestClient(co_await net::this_coro::executor));
    auto& stream = boost::beast::get_lowest_layer(client->_ws);
    co_await stream.async_connect({net::ip::make_address("127.0.0.1"), port}, use_awaitable);
    co_await client->_ws.async_handshake("127.0.0.1:" + std::to_string(port), target, use_awaitable);
    client->_ws.text(true);
    net::co_spawn(client->_ws.get_executor(), [client]() { return client->read_loop(); }, net::detached);
    co_return client;
  }

  net::awaitable<void> send(std::string text) {
    _ws.text(true);
    co_await _ws.async_write(net::buffer(text), use_awaitable);
  }
  net::awaitable<void> send(Json const& message) { co_await send(message.dump()); }
  net::awaitable<void> send_binary(std::string bytes) {
    _ws.binary(true);
    co_await _ws.async_write(net::buffer(bytes), use_awaitable);
    _ws.text(true);
  }

  // The next text message as JSON; nothing when none came within `limit` or the socket closed.
  net::awaitable<std::optional<Json>> receive(Duration limit = std::chrono::seconds(2)) {
    auto const end = Clock::now() + limit;
    while (_inbox.empty() && !_closed && Clock::now() < end) {
      _arrived.expires_at(end);
      co_await _arrived.async_wait(as_result);
    }
    if (_inbox.empty()) co_return std::nullopt;
    auto text = std::move(_inbox.front());
    _inbox.pop_front();
    co_return Json::parse(text);
  }

  // The next message that is not `meters` or `media_status` (which flow all the time while the
  // console is reachable).
  net::awaitable<std::optional<Json>> receive_event(Duration limit = std::chrono::seconds(2)) {
    auto const end = Clock::now() + limit;
    for (;;) {
      auto const left = end - Clock::now();
      if (left <= Duration::zero()) co_return std::nullopt;
      auto message = co_await receive(left);
      if (!message || ((*message)["type"] != "meters" && (*message)["type"] != "media_status")) co_return message;
    }
  }

  // The next message of `type`, skipping every other; nothing when none came within `limit`.
  net::awaitable<std::optional<Json>> receive_type(std::string type, Duration limit = std::chrono::seconds(3)) {
    auto const end = Clock::now() + limit;
    for (;;) {
      auto const left = end - Clock::now();
      if (left <= Duration::zero()) co_return std::nullopt;
      auto message = co_await receive(left);
      if (!message || (*message)["type"] == type) co_return message;
    }
  }

  // Waits until the server has closed the connection; its close code, or nothing within `limit`.
  net::awaitable<std::optional<std::uint16_t>> closed(Duration limit = std::chrono::seconds(2)) {
    auto const end = Clock::now() + limit;
    while (!_closed && Clock::now() < end) {
      _arrived.expires_at(end);
      co_await _arrived.async_wait(as_result);
    }
    if (!_closed) co_return std::nullopt;
    co_return _close_code;
  }

  bool is_closed() const { return _closed; }

  net::awaitable<void> close() {
    if (_closed) co_return;
    co_await _ws.async_close(boost::beast::websocket::close_code::normal, as_result);
  }

  void abort() { boost::beast::get_lowest_layer(_ws).close(); }

 private:
  explicit WsTestClient(net::any_io_executor executor) : _ws(executor), _arrived(executor) {}

  net::awaitable<void> read_loop() {
    boost::beast::flat_buffer buffer;
    for (;;) {
      auto [error, size] = co_await _ws.async_read(buffer, as_result);
      if (error) {
        _closed = true;
        _close_code = static_cast<std::uint16_t>(_ws.reason().code);
        _arrived.cancel();
        co_return;
      }
      _inbox.push_back(boost::beast::buffers_to_string(buffer.data()));
      buffer.consume(size);
      _arrived.cancel();
    }
  }

  boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
  net::steady_timer _arrived;
  std::deque<std::string> _inbox;
  bool _closed = false;
  std::uint16_t _close_code = 0;
};

}  // namespace qelvo::testing
