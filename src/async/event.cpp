#include "async/event.hpp"

#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace qelvo {

// Each wait has a timer of its own, so waiters with different deadlines never disturb each
// other; a wake is a cancel of that timer, told apart from the caller's cancellation by `woken`.
struct Event::Waiter {
  net::steady_timer timer;
  bool woken = false;
};

net::awaitable<void> Event::wait() { co_await wait_until(Clock::time_point::max()); }

net::awaitable<bool> Event::wait_until(Clock::time_point deadline) {
  if (_error) std::rethrow_exception(_error);
  Waiter waiter{net::steady_timer(_executor, deadline)};
  _waiters.push_back(&waiter);
  // Leaves the list on every exit, a destroyed coroutine frame included.
  struct Leave {
    std::vector<Waiter*>& waiters;
    Waiter* waiter;
    ~Leave() { std::erase(waiters, waiter); }
  } const leave{_waiters, &waiter};
  auto [code] = co_await waiter.timer.async_wait(as_result);
  if (waiter.woken) {
    if (_error) std::rethrow_exception(_error);
    co_return true;
  }
  if (code == net::error::operation_aborted) throw boost::system::system_error(code);
  co_return false;
}

void Event::notify() {
  for (auto* waiter : _waiters) {
    waiter->woken = true;
    waiter->timer.cancel();
  }
}

void Event::close(std::exception_ptr error) {
  _error = std::move(error);
  notify();
}

}  // namespace qelvo
