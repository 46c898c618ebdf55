#pragma once
// A minimal synchronous WebSocket client for tests: bytes in, bytes out, with time limits.
// It runs its own io_context only while a call waits, and keeps one read pending between
// calls, so a receive that times out loses nothing.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelvo::testing {

class RawWsClient {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using Clock = std::chrono::steady_clock;

  // Connects to ws://host:port<target> within `limit`; throws boost::system::system_error on
  // failure (refused, handshake rejected) and std::runtime_error on a time-out. Between calls it
  // reads nothing, so it also stands for a peer that has stopped reading.
  RawWsClient(std::string const& host, std::uint16_t port = 8088,
              std::chrono::milliseconds limit = std::chrono::seconds(3), std::string const& target = "/")
      : _ws(_io) {
    namespace net = boost::asio;
    auto& stream = boost::beast::get_lowest_layer(_ws);
    stream.expires_after(limit);
    boost::system::error_code error;
    bool done = false;
    stream.async_connect(net::ip::tcp::endpoint(net::ip::make_address(host), port), [&](auto ec) {
      error = ec;
      done = true;
    });
    wait(done, limit);
    if (error) throw boost::system::system_error(error);
    stream.socket().set_option(net::ip::tcp::no_delay(true));
    done = false;
    _ws.async_handshake(host + ":" + std::to_string(port), target, [&](auto ec) {
      error = ec;
      done = true;
    });
    wait(done, limit);
    if (error) throw boost::system::system_error(error);
    stream.expires_never();
    _ws.binary(true);
  }

  ~RawWsClient() {
    boost::system::error_code ignored;
    boost::beast::get_lowest_layer(_ws).socket().close(ignored);
    _io.poll();
  }

  void send(Bytes const& bytes) { write(boost::asio::buffer(bytes), false); }
  void send_text(std::string const& text) { write(boost::asio::buffer(text), true); }

  // The next binary message, or nothing when none came within `limit` or the server closed.
  std::optional<Bytes> receive(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    return next(_binary, limit);
  }
  std::optional<std::string> receive_text(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    auto bytes = next(_text, limit);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
  }
  // The next binary message; throws when none came in time.
  Bytes expect(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    auto bytes = receive(limit);
    if (!bytes) throw std::runtime_error("no message from the console within the limit");
    return *bytes;
  }
  // Every binary message that arrives within `window`.
  std::vector<Bytes> drain(std::chrono::milliseconds window) {
    std::vector<Bytes> out;
    auto const end = Clock::now() + window;
    while (auto bytes = receive(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now())))
      out.push_back(std::move(*bytes));
    return out;
  }

  // True once the server has closed the connection (after the queued messages were taken).
  bool closed(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
    auto const end = Clock::now() + limit;
    while (!_ended && Clock::now() < end) step(end);
    return _ended;
  }

 private:
  void write(boost::asio::const_buffer buffer, bool text) {
    _ws.text(text);
    boost::system::error_code error;
    bool done = false;
    _ws.async_write(buffer, [&](auto ec, std::size_t) {
      error = ec;
      done = true;
    });
    wait(done, std::chrono::seconds(3));
    if (error) throw boost::system::system_error(error);
  }

  std::optional<Bytes> next(std::deque<Bytes>& queue, std::chrono::milliseconds limit) {
    auto const end = Clock::now() + limit;
    for (;;) {
      if (!queue.empty()) {
        Bytes bytes = std::move(queue.front());
        queue.pop_front();
        return bytes;
      }
      if (_ended || Clock::now() >= end) return std::nullopt;
      step(end);
    }
  }

  void start_read() {
    if (_reading || _ended) return;
    _reading = true;
    _ws.async_read(_buffer, [this](boost::system::error_code ec, std::size_t size) {
      _reading = false;
      if (ec) {
        _ended = true;
        return;
      }
      auto const* data = static_cast<std::uint8_t const*>(_buffer.cdata().data());
      (_ws.got_text() ? _text : _binary).emplace_back(data, data + size);
      _buffer.consume(size);
    });
  }

  void step(Clock::time_point end) {
    start_read();
    if (_io.stopped()) _io.restart();
    auto const now = Clock::now();
    if (end > now) _io.run_one_for(end - now);
  }

  void wait(bool const& done, std::chrono::milliseconds limit) {
    auto const end = Clock::now() + limit;
    while (!done) {
      if (Clock::now() >= end) throw std::runtime_error("websocket operation timed out");
      if (_io.stopped()) _io.restart();
      _io.run_one_for(end - Clock::now());
    }
  }

  boost::asio::io_context _io;
  boost::beast::websocket::stream<boost::beast::tcp_stream> _ws;
  boost::beast::flat_buffer _buffer;
  std::deque<Bytes> _binary;
  std::deque<Bytes> _text;
  bool _reading = false;
  bool _ended = false;
};

}  // namespace qelvo::testing
