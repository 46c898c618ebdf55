#pragma once
#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/hub_timing.hpp"
#include "service/hub/socket_registry.hpp"

namespace qelvo::service {

// The meter loop: one reading per beat for every socket, none while no socket is admitted.
class MeterLoop {
 public:
  MeterLoop(MixerBridge& bridge, SocketRegistry& sockets, HubTiming const& timing)
      : _bridge(bridge), _sockets(sockets), _timing(timing) {}

  // Runs until cancelled.
  boost::asio::awaitable<void> run();
  // When the next meters go out.
  Clock::time_point beat() const { return _beat; }

 private:
  MixerBridge& _bridge;
  SocketRegistry& _sockets;
  HubTiming const& _timing;
  Clock::time_point _beat{};
};

}  // namespace qelvo::service
