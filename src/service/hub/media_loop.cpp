#include "service/hub/media_loop.hpp"

#include <exception>

#include "async/timeout.hpp"
#include "service/hub/media_messages.hpp"

namespace qelvo::service {

net::awaitable<void> media_loop(MixerBridge& bridge, SocketRegistry& sockets, HubTiming const& timing) {
  for (;;) {
    // Never queued behind another console operation, and never on a console without the unit.
    if (!sockets.empty() && !bridge.is_busy() && !bridge.model().is_32()) {
      bool failed = false;
      try {
        if (auto status = co_await bridge.media_status()) sockets.broadcast(media_status_message(*status));
      } catch (std::exception const&) {
        failed = true;  // dropped without a message, and not a console failure
      }
      if (failed && co_await cancelled()) co_return;
    }
    co_await sleep_for(timing.media_period);
  }
}

}  // namespace qelvo::service
