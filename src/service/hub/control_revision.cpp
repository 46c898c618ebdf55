#include "service/hub/control_revision.hpp"

#include <algorithm>

namespace qelvo::service {

std::int64_t ControlRevision::begin(bool live, bool final) {
  ++_revision;
  if (live) {
    auto const until = _now() + (final ? _timing.final_deferral : _timing.live_deferral);
    _defer_until = std::max(_defer_until, until);
  }
  return _revision;
}

}  // namespace qelvo::service
