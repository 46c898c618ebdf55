#include "service/hub/state_turn.hpp"

namespace qelvo::service {

StateTurnStep decide_state_turn(StateTurnView const& view) {
  // Never queued behind a console operation, and never while a gesture is under way.
  if (!view.sockets_admitted || view.bridge_busy || view.deferred) return StateTurnStep::rest;
  if (!view.changes_taken) return StateTurnStep::take_changes;
  if (view.probe) {
    // A scene the console changed without telling us (its frame lost).
    bool const moved = view.probe->previous && view.probe->current != *view.probe->previous;
    return moved ? StateTurnStep::read_all : StateTurnStep::rest;
  }
  if (view.scene_changed || !view.synced) return StateTurnStep::read_all;
  if (view.state_changed) return StateTurnStep::use_cache;
  if (view.liveness_due) return StateTurnStep::probe_scene;
  return StateTurnStep::rest;
}

Duration state_turn_pause(StateTurnEnd end, HubTiming const& timing) {
  switch (end) {
    case StateTurnEnd::restart:
      return Duration::zero();
    case StateTurnEnd::failed_offline:
      return timing.failure_pause + timing.state_period;
    case StateTurnEnd::done:
    case StateTurnEnd::failed:
      break;
  }
  return timing.state_period;
}

}  // namespace qelvo::service
