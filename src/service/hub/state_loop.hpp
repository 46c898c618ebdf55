#pragma once
#include <optional>

#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/console_status.hpp"
#include "service/hub/control_revision.hpp"
#include "service/hub/hub_timing.hpp"
#include "service/hub/meter_loop.hpp"
#include "service/hub/socket_registry.hpp"
#include "service/hub/state_broadcast.hpp"
#include "service/hub/state_turn.hpp"

namespace qelvo::service {

// The state loop: broadcasts the console's state when it changed, from the cache the console's
// pushes keep current, with full reads after a scene change or a reconnection and a probe of the
// active scene now and then. Each turn's decision is decide_state_turn(); this carries it out.
class StateLoop {
 public:
  struct Parts {
    MixerBridge& bridge;
    SocketRegistry& sockets;
    ConsoleStatus& status;
    ControlRevision& revision;
    StateBroadcast& states;
    MeterLoop const& meters;  // whose beat a broadcast keeps clear of
  };
  StateLoop(Parts parts, HubTiming const& timing, NowFunction now)
      : _parts(parts), _timing(timing), _now(std::move(now)) {}

  // Runs until cancelled.
  boost::asio::awaitable<void> run();

 private:
  // One turn; its failures are the caller's.
  boost::asio::awaitable<StateTurnEnd> turn();
  StateTurnView gates() const;

  Parts _parts;
  HubTiming const& _timing;
  NowFunction _now;
  // When the loop last reached the console; none before the first probe.
  std::optional<Clock::time_point> _liveness_time;
};

}  // namespace qelvo::service
