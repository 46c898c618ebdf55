#pragma once
#include <chrono>
#include <functional>

namespace qelvo {

using Clock = std::chrono::steady_clock;
using Duration = Clock::duration;
// Code that compares timestamps takes one of these, so tests can move time by hand.
using NowFunction = std::function<Clock::time_point()>;

inline NowFunction steady_now() { return [] { return Clock::now(); }; }

// `now + limit`, held at the end of time instead of overflowing (a limit may be Duration::max()).
inline Clock::time_point deadline_after(Duration limit, Clock::time_point now = Clock::now()) {
  return limit >= Clock::time_point::max() - now ? Clock::time_point::max() : now + limit;
}

// A settable time point for tests; now_function() follows later changes.
class ManualClock {
 public:
  explicit ManualClock(Clock::time_point start = {}) : _now(start) {}
  Clock::time_point now() const { return _now; }
  void set(Clock::time_point at) { _now = at; }
  void advance(Duration by) { _now += by; }
  // The clock must outlive the function.
  NowFunction now_function() const { return [this] { return _now; }; }

 private:
  Clock::time_point _now;
};

}  // namespace qelvo
