/*
 * Runs the state loop: `run` repeats turns and pauses between them, and `turn` carries out the
 * steps that `decide_state_turn` picks until it has values to broadcast or nothing to do. The view
 * gathers what each step learned, so the next decision builds on it. The revision noted at the
 * start of a turn guards the broadcast at its end.
 */
#include "service/hub/state_loop.hpp"

#include <exception>
#include <string>

#include "async/timeout.hpp"

namespace qelvo::service {

net::awaitable<void> StateLoop::run() {
  for (;;) {
    auto end = StateTurnEnd::failed;
    // The failure is carried out of the handler because `co_await` is not allowed inside a catch
    // block.
    std::optional<std::string> failure;
    try {
      end = co_await turn();
    } catch (std::exception const& error) {
      failure = error.what();
    }
    if (failure) {
      // Cancellation also arrives as an exception, so it is ruled out before the failure is
      // counted against the console.
      if (co_await cancelled()) co_return;
      if (_parts.status.failure(*failure)) end = StateTurnEnd::failed_offline;
    }
    if (auto const pause = state_turn_pause(end, _timing); pause > Duration::zero()) co_await sleep_for(pause);
  }
}

StateTurnView StateLoop::gates() const {
  StateTurnView view;
  view.sockets_admitted = !_parts.sockets.empty();
  view.bridge_busy = _parts.bridge.is_busy();
  view.deferred = _parts.revision.deferring();
  return view;
}

net::awaitable<StateTurnEnd> StateLoop::turn() {
  auto& bridge = _parts.bridge;
  auto view = gates();
  // Noted before anything is read, so that a later change of revision shows up in the check before
  // the broadcast.
  auto const revision = _parts.revision.current();
  std::optional<console::ParameterMap> values;
  while (!values) {
    switch (decide_state_turn(view)) {
      case StateTurnStep::rest:
        co_return StateTurnEnd::done;
      case StateTurnStep::take_changes: {
        auto const changes = bridge.consume_state_changes();
        view.changes_taken = true;
        view.state_changed = changes.state;
        view.scene_changed = changes.scene;
        view.synced = bridge.state_synced();
        // With no earlier contact the probe is due at once.
        view.liveness_due = !_liveness_time || _now() - *_liveness_time >= _timing.liveness_period;
        break;
      }
      case StateTurnStep::probe_scene: {
        // The cached scene is captured before the read, so the answer is compared with what was
        // known beforehand.
        StateTurnView::Probe probe{bridge.cached_scene()};
        probe.current = co_await bridge.liveness_scene();
        _liveness_time = _now();
        _parts.status.success();
        view.probe = probe;
        break;
      }
      case StateTurnStep::read_all:
        values = co_await bridge.full_state();
        if (!view.probe) {  // the probe already counted as reaching the console
          _liveness_time = _now();
          _parts.status.success();
        }
        break;
      case StateTurnStep::use_cache:
        values = bridge.cached_state();
        break;
    }
  }

  // A state broadcast that would still be going out at the meters' beat waits until the meters
  // have gone out, so that they keep their beat.
  if (auto const until_beat = _parts.meters.beat() - Clock::now();
      until_beat > Duration::zero() && until_beat < _timing.meter_read_lead()) {
    // With a lead of 20 ms and the beat 15 ms away, this sleeps 25 ms and resumes 10 ms after the
    // beat. A beat 30 ms away causes no wait.
    co_await sleep_for(until_beat + _timing.meter_read_lead() / 2);
  }

  // A command arrived while we read: these values may predate it.
  if (_parts.revision.current() != revision) co_return StateTurnEnd::restart;

  _parts.states.broadcast_if_changed(*values, bridge.model(), revision);
  co_return StateTurnEnd::done;
}

}  // namespace qelvo::service
