/*
 * Wires the hub's parts together and runs its three loops as tasks of one group; stop cancels and
 * awaits them, while the destructor can only cancel.
 */
#include "service/hub/clients.hpp"

#include <utility>

#include "service/logging/log_setup.hpp"

namespace qelvo::service {

// Members are built in the order the class declares them, so _state_loop comes after the parts it
// is given, and only it may move now.
Clients::Clients(net::any_io_executor executor, MixerBridge& bridge, HubTiming timing, NowFunction now)
    : _bridge(bridge),
      _timing(timing),
      _revision(_timing, now),
      _tasks(std::move(executor), logger(BACKEND_LOGGER)),
      _state_loop({_bridge, _sockets, _status, _revision, _states, _meter_loop}, _timing, std::move(now)) {}

Clients::~Clients() { _tasks.cancel_all(); }

void Clients::start() {
  // A second call would otherwise run each loop twice.
  if (_running) return;
  _running = true;
  _tasks.spawn("meter-loop", [this] { return meter_loop(); });
  _tasks.spawn("state-loop", [this] { return state_loop(); });
  _tasks.spawn("media-loop", [this] { return media_loop(); });
}

net::awaitable<void> Clients::stop() {
  _tasks.cancel_all();
  // Not inside a condition: g++ 12 lays out the frame of such a coroutine inconsistently.
  bool const ended = co_await _tasks.wait_all(_timing.loop_stop_limit);
  if (!ended) logger(BACKEND_LOGGER)->warn("Laços do hub não terminaram a tempo");
  _running = false;
}

}  // namespace qelvo::service
