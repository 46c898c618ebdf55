#pragma once
// A UDP OSC peer for the tests: sends messages to the service's OSC port and reads what comes
// back, bundles flattened.
#include <boost/asio/ip/udp.hpp>

#include <deque>
#include <optional>
#include <string>

#include "async/timeout.hpp"
#include "async/tokens.hpp"
#include "service/osc/osc_packet.hpp"

namespace qelvo::testing {

using namespace std::chrono_literals;

class OscTestClient {
 public:
  // Bound to `local_address` (any loopback address) on a free port.
  OscTestClient(net::any_io_executor executor, std::uint16_t server_port, std::string local_address = "127.0.0.1")
      : _socket(executor, net::ip::udp::endpoint(net::ip::make_address(local_address), 0)),
        _server(net::ip::make_address("127.0.0.1"), server_port) {}

  std::uint16_t port() const { return _socket.local_endpoint().port(); }

  net::awaitable<void> send(service::OscMessage message) { return send_bytes(service::encode_osc_message(message)); }
  net::awaitable<void> send_bytes(std::string bytes) {
    co_await _socket.async_send_to(net::buffer(bytes), _server, use_awaitable);
  }

  // The next message (of `address`, when given), skipping others; nothing when `limit` passes first.
  net::awaitable<std::optional<service::OscMessage>> receive(std::string address = {}, Duration limit = 3s) {
    auto const end = Clock::now() + limit;
    for (;;) {
      while (!_pending.empty()) {
        auto message = std::move(_pending.front());
        _pending.pop_front();
        if (address.empty() || message.address == address) co_return message;
      }
      auto const left = end - Clock::now();
      if (left <= Duration::zero()) co_return std::nullopt;
      auto const datagram = co_await receive_datagram(std::chrono::duration_cast<Duration>(left));
      if (!datagram) co_return std::nullopt;
      if (auto messages = service::decode_osc_packet(*datagram)) {
        for (auto& message : *messages) _pending.push_back(std::move(message));
      }
    }
  }

  // The reply to a command: `/ack` or `/error`, with its text and the address it answers.
  net::awaitable<std::optional<service::OscMessage>> reply(Duration limit = 3s) {
    auto const end = Clock::now() + limit;
    while (Clock::now() < end) {
      auto message = co_await receive({}, std::chrono::duration_cast<Duration>(end - Clock::now()));
      if (!message) break;
      if (message->address == "/ack" || message->address == "/error") co_return message;
    }
    co_return std::nullopt;
  }

 private:
  net::awaitable<std::optional<std::string>> receive_datagram(Duration limit) {
    std::string buffer(65536, '\0');
    net::ip::udp::endpoint from;
    std::size_t received = 0;
    try {
      received = co_await with_timeout(_socket.async_receive_from(net::buffer(buffer), from, use_awaitable), limit);
    } catch (TimeoutError const&) {
      co_return std::nullopt;
    }
    buffer.resize(received);
    co_return buffer;
  }

  net::ip::udp::socket _socket;
  net::ip::udp::endpoint _server;
  std::deque<service::OscMessage> _pending;
};

}  // namespace qelvo::testing
