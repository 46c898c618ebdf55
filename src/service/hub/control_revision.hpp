#pragma once
#include <cstdint>
#include <utility>

#include "async/clock.hpp"
#include "service/hub/hub_timing.hpp"

namespace qelvo::service {

// The control revision that orders state against the users' own moves, and the deferral of
// state broadcasts while a live gesture goes on.
class ControlRevision {
 public:
  ControlRevision(HubTiming const& timing, NowFunction now) : _timing(timing), _now(std::move(now)) {}

  // Takes the next revision; a live move holds state broadcasts back.
  std::int64_t begin(bool live = false, bool final = false);
  std::int64_t current() const { return _revision; }
  Clock::time_point defer_until() const { return _defer_until; }
  // Whether a live gesture holds state broadcasts back now.
  bool deferring() const { return _now() < _defer_until; }
  Clock::time_point now() const { return _now(); }

 private:
  HubTiming const& _timing;
  NowFunction _now;
  std::int64_t _revision = 0;
  Clock::time_point _defer_until{};
};

}  // namespace qelvo::service
