#include "async/priority_mutex.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

#include "async/clock.hpp"

namespace qelvo {

// Each waiter sleeps on a timer of its own; the hand-over is a cancel of that timer, told apart
// from the caller's cancellation by `granted`.
struct PriorityMutex::Waiter {
  net::steady_timer timer;
  bool granted = false;
  bool taken = false;  // its Guard exists
};

net::awaitable<PriorityMutex::Guard> PriorityMutex::lock(Rank rank) {
  if (auto guard = try_lock()) co_return std::move(*guard);
  Waiter waiter{net::steady_timer(_executor, Clock::time_point::max())};
  auto& line = rank == Rank::urgent ? _urgent : _normal;
  line.push_back(&waiter);
  // Leaves the line on every exit; a hand-over that never reached its Guard (the frame destroyed
  // meanwhile) is passed on, so the lock is not lost.
  struct Leave {
    PriorityMutex& mutex;
    std::deque<Waiter*>& line;
    Waiter& waiter;
    ~Leave() {
      if (!waiter.granted) std::erase(line, &waiter);
      else if (!waiter.taken) mutex.unlock();
    }
  } const leave{*this, line, waiter};
  co_await waiter.timer.async_wait(as_result);  // woken by the hand-over or a cancel alike
  if (!waiter.granted) throw boost::system::system_error(net::error::operation_aborted);
  waiter.taken = true;
  co_return Guard{this};
}

std::optional<PriorityMutex::Guard> PriorityMutex::try_lock() {
  if (_locked || !_urgent.empty() || !_normal.empty()) return std::nullopt;
  _locked = true;
  return Guard{this};
}

void PriorityMutex::unlock() noexcept {
  auto& line = _urgent.empty() ? _normal : _urgent;
  if (line.empty()) {
    _locked = false;
    return;
  }
  // Stays locked: the next waiter owns it from now on.
  Waiter* next = line.front();
  line.pop_front();
  next->granted = true;
  next->timer.cancel();
}

}  // namespace qelvo
