#pragma once
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/types.hpp"

namespace qelvo::console {

// One WebSocket connection to a console, binary messages only on our side. The only place
// that knows about Beast, and the one place that turns its error codes into
// ConnectionError / TimeoutError.
class ConsoleLink {
 public:
  struct Message {
    bool binary = true;
    Bytes data;
  };

  // Opens ws://host:port/ with `connection_timeout` as the opening limit; the same limit
  // bounds the closing handshake later. No subprotocol, no extra headers.
  static boost::asio::awaitable<std::unique_ptr<ConsoleLink>> open(
      std::string host, std::uint16_t port, std::chrono::steady_clock::duration connection_timeout);

  ~ConsoleLink();
  ConsoleLink(ConsoleLink const&) = delete;
  ConsoleLink& operator=(ConsoleLink const&) = delete;

  // One binary message; callers serialise sends (one writer at a time).
  boost::asio::awaitable<void> send(Bytes message);
  // The next message, or nothing when the console closed the connection cleanly.
  // Only one task (the receiver) may call this.
  boost::asio::awaitable<std::optional<Message>> receive();
  // Polite close, bounded by the closing limit; never throws.
  boost::asio::awaitable<void> close();
  // Drops the TCP connection at once (pending operations end); for owners that cannot await.
  void abort() noexcept;

 private:
  struct Impl;
  explicit ConsoleLink(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> _impl;
};

}  // namespace qelvo::console
