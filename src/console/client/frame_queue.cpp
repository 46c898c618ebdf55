#include "console/client/frame_queue.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace qelvo::console {

namespace net = boost::asio;

FrameQueue::FrameQueue(net::any_io_executor executor) : _arrived(std::move(executor)) {}

void FrameQueue::push(Frame frame) {
  if (_frames.size() == CAPACITY) _frames.pop_front();
  _frames.push_back(std::move(frame));
  _arrived.cancel();
}

net::awaitable<std::optional<Frame>> FrameQueue::next_for(std::chrono::steady_clock::duration limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (_frames.empty()) {
    if (std::chrono::steady_clock::now() >= deadline) co_return std::nullopt;
    _arrived.expires_at(deadline);
    // Woken early by push() (or by another waiter re-arming the timer): look again.
    co_await _arrived.async_wait(net::as_tuple(net::use_awaitable));
  }
  Frame frame = std::move(_frames.front());
  _frames.pop_front();
  co_return frame;
}

}  // namespace qelvo::console
