#pragma once
// Internal to the client: the state the receiver task and the operations share. It lives in
// a shared_ptr so a receiver still winding down never outlives what it writes to.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "async/event.hpp"
#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

struct WriteGuard {
  ParameterValue expected;
  Clock::time_point expiry;
};

struct ZuvennMixer::Shared {
  explicit Shared(boost::asio::any_io_executor executor) : media_status_arrived(std::move(executor)) {}

  NowFunction now;
  ParameterMap cache;
  std::unordered_map<ParameterNumber, WriteGuard> guards;
  bool state_dirty = false;
  bool scene_dirty = false;
  // Grows with every change to the console's state that the client sent or was told of.
  std::uint64_t changes = 0;
  bool state_synced = false;
  // Scene recalls sent or reported: a full read that saw one is not in sync.
  std::uint64_t recalls = 0;
  // Links opened so far (waits outside the locks tell their link from a later one).
  std::uint64_t connections = 0;
  // Every frame the receiver took from the link.
  std::uint64_t frames_received = 0;
  bool object_names_requested = false;
  ObjectNames object_names;
  std::optional<PlayerDetail> media_detail;
  // The last status report of the media unit, how many came, and the wake of their waiters.
  std::optional<MediaStatus> media_status;
  std::uint64_t media_statuses = 0;
  Event media_status_arrived;
  // Set while we close the link ourselves, so the receiver's ending records no error.
  bool closing = false;
};

}  // namespace qelvo::console
