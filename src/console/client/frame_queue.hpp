#pragma once
#include <boost/asio/awaitable.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>

#include "console/protocol/frame.hpp"

namespace qelvo::console {

// Frames from the receiver waiting for the exchange that takes them. Bounded: when full,
// the oldest frame is dropped, so a console pushing frames nobody reads cannot grow memory.
class FrameQueue {
 public:
  static constexpr std::size_t CAPACITY = 512;

  explicit FrameQueue(boost::asio::any_io_executor executor);

  void push(Frame frame);
  // The oldest frame, or nothing when none arrives within `limit`.
  boost::asio::awaitable<std::optional<Frame>> next_for(std::chrono::steady_clock::duration limit);

  std::size_t size() const { return _frames.size(); }
  bool empty() const { return _frames.empty(); }

 private:
  std::deque<Frame> _frames;
  // Used as a condition variable: push() cancels the wait of whoever is waiting.
  boost::asio::steady_timer _arrived;
};

}  // namespace qelvo::console
