#include "console/client/frame_queue.hpp"

namespace qelvo::console {

void FrameQueue::push(Frame frame) {
  if (_frames.size() == CAPACITY) _frames.pop_front();
  _frames.push_back(std::move(frame));
  _arrived.notify();
}

void FrameQueue::close(std::exception_ptr error) { _arrived.close(std::move(error)); }

net::awaitable<std::optional<Frame>> FrameQueue::next_until(Clock::time_point deadline) {
  while (_frames.empty()) {
    // Waiting on a closed event throws its error; frames queued before the close still come first.
    if (!co_await _arrived.wait_until(deadline)) co_return std::nullopt;
  }
  Frame frame = std::move(_frames.front());
  _frames.pop_front();
  co_return frame;
}

}  // namespace qelvo::console
