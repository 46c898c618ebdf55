#include "service/hub/state_turn.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using Step = StateTurnStep;
using Probe = StateTurnView::Probe;

// A turn that may go ahead and has taken the client's changes: synced, nothing changed, no
// probe due. Each case changes what it names.
StateTurnView taken() {
  StateTurnView view;
  view.sockets_admitted = true;
  view.changes_taken = true;
  view.synced = true;
  return view;
}

TEST(state_turn, decides_each_step_from_what_the_loop_knows) {
  struct Case {
    std::string_view name;
    StateTurnView view;
    Step step;
  };
  auto with = [](auto change) {
    auto view = taken();
    change(view);
    return view;
  };
  Case const cases[] = {
      {"no socket admitted", with([](auto& v) { v.sockets_admitted = false; v.changes_taken = false; }), Step::rest},
      {"the bridge is busy", with([](auto& v) { v.bridge_busy = true; v.changes_taken = false; }), Step::rest},
      {"a live gesture", with([](auto& v) { v.deferred = true; v.changes_taken = false; }), Step::rest},
      // The gates win even over changes already known: they are left for a later turn.
      {"busy with a scene change", with([](auto& v) { v.bridge_busy = true; v.scene_changed = true; }), Step::rest},
      {"free: take the changes", with([](auto& v) { v.changes_taken = false; }), Step::take_changes},
      {"a scene change", with([](auto& v) { v.scene_changed = true; }), Step::read_all},
      {"not synced", with([](auto& v) { v.synced = false; }), Step::read_all},
      {"a scene change beats the cache", with([](auto& v) { v.scene_changed = v.state_changed = true; }), Step::read_all},
      {"a changed state", with([](auto& v) { v.state_changed = true; }), Step::use_cache},
      {"a changed state beats the probe", with([](auto& v) { v.state_changed = v.liveness_due = true; }),
       Step::use_cache},
      {"the probe is due", with([](auto& v) { v.liveness_due = true; }), Step::probe_scene},
      {"nothing to do", taken(), Step::rest},
      {"the probe found another scene", with([](auto& v) { v.probe = Probe{2, 3}; }), Step::read_all},
      {"the probe found the same scene", with([](auto& v) { v.probe = Probe{3, 3}; }), Step::rest},
      // Without a cached scene there is nothing to compare: no read on a probe alone.
      {"the probe had nothing to compare", with([](auto& v) { v.probe = Probe{std::nullopt, 3}; }), Step::rest},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_state_turn(c.view), c.step);
  }
}

TEST(state_turn, pauses_by_how_the_turn_ended) {
  HubTiming timing;
  timing.state_period = 120ms;
  timing.failure_pause = 1s;
  struct Case {
    StateTurnEnd end;
    Duration pause;
  };
  Case const cases[] = {
      {StateTurnEnd::done, 120ms},
      {StateTurnEnd::restart, Duration::zero()},  // values that predate a command: read again at once
      {StateTurnEnd::failed, 120ms},
      {StateTurnEnd::failed_offline, 1120ms},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    EXPECT_EQ(state_turn_pause(c.end, timing), c.pause);
  }
}

}  // namespace
}  // namespace qelvo::service
