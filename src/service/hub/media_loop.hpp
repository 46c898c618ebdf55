#pragma once
#include <boost/asio/awaitable.hpp>

#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/hub_timing.hpp"
#include "service/hub/socket_registry.hpp"

namespace qelvo::service {

// The media loop: the media unit's status for every socket, each media period, until cancelled.
// The hub that owns the three arguments outlives it.
boost::asio::awaitable<void> media_loop(MixerBridge& bridge, SocketRegistry& sockets, HubTiming const& timing);

}  // namespace qelvo::service
