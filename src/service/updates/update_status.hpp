#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "service/storage/json_files.hpp"

namespace qelvo::service {

// What the manager knows about itself.
struct UpdateIdentity {
  bool configured = false;
  std::string platform;
  std::string architecture;
  std::string current_version;
};

// What the checks have learnt; nothing of it outlives the service.
struct UpdateState {
  std::optional<std::chrono::system_clock::time_point> last_checked_at;  // absent before the first check
  std::optional<Json> release;  // the last release object, absent when none is known
  std::string last_error;       // empty when the last check did not fail
};

// The answer of GET /api/update/status, members in their fixed order.
Json update_status(UpdateIdentity const& identity, UpdateState const& state);

// ISO 8601 in UTC with "+00:00", microseconds only when not zero: 2025-03-14T12:00:05.250000+00:00.
std::string _utc_iso_time(std::chrono::system_clock::time_point when);

}  // namespace qelvo::service
