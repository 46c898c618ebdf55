#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <deque>
#include <exception>
#include <optional>

#include "async/clock.hpp"
#include "async/event.hpp"
#include "console/protocol/frame.hpp"

namespace qelvo::console {

// Frames from the receiver waiting for the exchange that takes them. Bounded: when full,
// the oldest frame is dropped, so a console pushing frames nobody reads cannot grow memory.
class FrameQueue {
 public:
  static constexpr std::size_t CAPACITY = 512;

  explicit FrameQueue(boost::asio::any_io_executor executor) : _arrived(std::move(executor)) {}

  void push(Frame frame);
  // The producer has stopped for good: once the frames already queued are taken, every wait
  // fails with `error` at once.
  void close(std::exception_ptr error);
  // The oldest frame, or nothing when none arrives before `deadline`.
  boost::asio::awaitable<std::optional<Frame>> next_until(Clock::time_point deadline);

  std::size_t size() const { return _frames.size(); }
  bool empty() const { return _frames.empty(); }

 private:
  std::deque<Frame> _frames;
  Event _arrived;
};

}  // namespace qelvo::console
