#pragma once
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <exception>
#include <vector>

#include "async/clock.hpp"
#include "async/tokens.hpp"

namespace qelvo {

// A wait that another task ends, for coroutines on one executor (a condition variable without
// the mutex: waiters re-check their condition after every wake). notify() wakes every current
// waiter; close(error) wakes them too and makes every wait from then on throw `error`.
// The event must outlive its waiters.
class Event {
 public:
  explicit Event(net::any_io_executor executor) : _executor(std::move(executor)) {}
  Event(Event const&) = delete;
  Event& operator=(Event const&) = delete;

  // Returns after the next notify(). A cancelled wait throws system_error(operation_aborted).
  net::awaitable<void> wait();
  // As wait(), but returns false when `deadline` comes first.
  net::awaitable<bool> wait_until(Clock::time_point deadline);

  void notify();
  // Wakes every waiter with `error`, and every later wait fails with it at once.
  void close(std::exception_ptr error);
  bool closed() const { return static_cast<bool>(_error); }
  std::exception_ptr error() const { return _error; }

 private:
  struct Waiter;

  net::any_io_executor _executor;
  std::vector<Waiter*> _waiters;
  std::exception_ptr _error;
};

}  // namespace qelvo
