#pragma once
// Internal to the client: the state the receiver task and the operations share. It lives in
// a shared_ptr so a receiver still winding down never outlives what it writes to.
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/steady_timer.hpp>

#include <optional>
#include <string>
#include <unordered_map>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

struct WriteGuard {
  ParameterValue expected;
  Clock::time_point expiry;
};

struct ZuvennMixer::Shared {
  NowFunction now;
  ParameterMap cache;
  std::unordered_map<ParameterNumber, WriteGuard> guards;
  bool state_dirty = false;
  bool scene_dirty = false;
  bool state_synced = false;
  bool object_names_requested = false;
  std::optional<std::string> receiver_error;
  ObjectNames object_names;
  std::optional<PlayerDetail> media_detail;
  // Set while we close the link ourselves, so the receiver's ending records no error.
  bool closing = false;
};

struct ZuvennMixer::ReceiverTask {
  explicit ReceiverTask(boost::asio::any_io_executor executor) : finished(std::move(executor)) {
    finished.expires_at(Clock::time_point::max());
  }
  boost::asio::cancellation_signal cancel;
  bool done = false;
  boost::asio::steady_timer finished;  // cancelled when the task ends
};

}  // namespace qelvo::console
