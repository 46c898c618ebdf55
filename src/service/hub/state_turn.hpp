#pragma once
#include <optional>

#include "async/clock.hpp"
#include "service/hub/hub_timing.hpp"

namespace qelvo::service {

// What the state loop knows at one step of a turn. The loop fills it in as the decision asks:
// the gates first, the client's changes only once the turn goes ahead (taking them resets
// them), the probe's answer only after the probe.
struct StateTurnView {
  bool sockets_admitted = false;
  bool bridge_busy = false;  // a console operation holds the bridge lock
  bool deferred = false;     // a live gesture holds state broadcasts back
  // Taken from the client:
  bool changes_taken = false;
  bool state_changed = false;
  bool scene_changed = false;
  bool synced = false;        // the client's cache holds the whole state
  bool liveness_due = false;  // the active scene was not probed for a liveness period
  // The liveness probe's answer: the active scene the cache held before it (none when it held
  // none), and the one the console reported.
  struct Probe {
    std::optional<int> previous;
    int current = 0;
  };
  std::optional<Probe> probe;
};

enum class StateTurnStep {
  rest,          // nothing to send this turn
  take_changes,  // take the client's changes and decide again
  probe_scene,   // read the active scene alone, then decide again
  read_all,      // a full read of the state, then broadcast it if it changed
  use_cache,     // broadcast the cache if it changed; no console traffic
};

// The next step of a state-loop turn.
StateTurnStep decide_state_turn(StateTurnView const& view);

// How a state-loop turn ended, and the pause before the next one.
enum class StateTurnEnd {
  done,            // the next turn after the loop period
  restart,         // a command arrived while reading: the next turn at once
  failed,          // a console failure: the loop period
  failed_offline,  // a failure that confirms the console offline: an extra pause as well
};
Duration state_turn_pause(StateTurnEnd end, HubTiming const& timing);

}  // namespace qelvo::service
