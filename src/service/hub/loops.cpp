// The hub's background loops: meters, state, media.
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "async/timeout.hpp"
#include "service/hub/clients.hpp"
#include "service/hub/media_messages.hpp"
#include "service/hub/meters_message.hpp"
#include "service/state/state_document.hpp"

namespace qelvo::service {

net::awaitable<void> Clients::meter_loop() {
  net::steady_timer timer(co_await net::this_coro::executor);
  // Each reading is asked for a little ahead of its beat and sent on the beat, so the time the
  // console takes to answer does not show in the intervals between the front-ends' meters.
  auto const lead = _timing.meter_read_lead();
  auto beat = Clock::now() + lead;
  for (;;) {
    _meter_beat = beat;
    timer.expires_at(beat - lead);
    co_await timer.async_wait(use_awaitable);
    if (!_items.empty()) {
      std::optional<Json> message;
      bool failed = false;
      try {
        if (auto reading = co_await _bridge.meters()) message = meters_message(*reading);
      } catch (std::exception const&) {
        failed = true;  // meters never count against the console
      }
      if (failed && co_await cancelled()) co_return;
      if (message) {
        if (Clock::now() < beat) {
          timer.expires_at(beat);
          co_await timer.async_wait(use_awaitable);
        }
        broadcast(*message);
      }
    }
    beat += _timing.meter_period;
    // After an overrun the next read waits a full period: missed beats are not made up.
    if (auto const now = Clock::now(); beat - lead <= now) beat = now + _timing.meter_period + lead;
  }
}

net::awaitable<void> Clients::state_loop() {
  for (;;) {
    bool pause = true;
    std::optional<std::string> failure;
    try {
      pause = co_await state_turn();
    } catch (std::exception const& error) {
      failure = error.what();
    }
    if (failure) {
      if (co_await cancelled()) co_return;
      if (mixer_failure(*failure)) co_await sleep_for(_timing.failure_pause);
    }
    if (pause) co_await sleep_for(_timing.state_period);
  }
}

// Returns false when the turn should start again at once.
net::awaitable<bool> Clients::state_turn() {
  if (_items.empty()) co_return true;
  if (_bridge.is_busy() || _now() < _state_defer_until) co_return true;

  auto const revision = _control_revision;
  auto const [dirty, scene_changed] = _bridge.mixer().consume_state_changes();
  std::optional<console::ParameterMap> values;
  if (scene_changed || !_bridge.mixer().state_synced()) {
    values = co_await _bridge.full_state();
    _liveness_time = _now();
    mixer_success();
  } else if (dirty) {
    values = _bridge.mixer().parameter_cache();
  } else if (!_liveness_time || _now() - *_liveness_time >= _timing.liveness_period) {
    std::optional<int> previous;
    {
      auto const cache = _bridge.mixer().parameter_cache();
      if (auto const found = cache.find(MixerBridge::ACTIVE_SCENE_PARAMETER); found != cache.end()) {
        previous = found->second;
      }
    }
    auto const current = co_await _bridge.liveness_scene();
    _liveness_time = _now();
    mixer_success();
    if (!previous || current == *previous) co_return true;
    values = co_await _bridge.full_state();
  } else {
    co_return true;
  }

  // A state broadcast that would still be going out at the meters' beat waits until the meters
  // have gone out, so that they keep their beat.
  if (auto const until_beat = _meter_beat - Clock::now();
      until_beat > Duration::zero() && until_beat < _timing.meter_read_lead()) {
    co_await sleep_for(until_beat + _timing.meter_read_lead() / 2);
  }

  // A command arrived while we read: these values may predate it.
  if (_control_revision != revision) co_return false;

  auto const& model = _bridge.mixer().model();
  auto signature = console::state_signature(*values, model);
  if (!_last_control_signature || *_last_control_signature != signature) {
    broadcast_state(decode_state(*values, model), revision);
  }
  _last_control_signature = std::move(signature);
  co_return true;
}

net::awaitable<void> Clients::media_loop() {
  for (;;) {
    // Never queued behind another console operation, and never on a console without the unit.
    if (!_items.empty() && !_bridge.is_busy() && !_bridge.mixer().model().is_32()) {
      bool failed = false;
      try {
        if (auto status = co_await _bridge.media_status()) broadcast(media_status_message(*status));
      } catch (std::exception const&) {
        failed = true;  // dropped without a message, and not a console failure
      }
      if (failed && co_await cancelled()) co_return;
    }
    co_await sleep_for(_timing.media_period);
  }
}

}  // namespace qelvo::service
