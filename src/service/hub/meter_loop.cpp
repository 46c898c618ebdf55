#include "service/hub/meter_loop.hpp"

#include <exception>
#include <optional>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "async/timeout.hpp"
#include "service/hub/meters_message.hpp"

namespace qelvo::service {

net::awaitable<void> MeterLoop::run() {
  net::steady_timer timer(co_await net::this_coro::executor);
  // Each reading is asked for a little ahead of its beat and sent on the beat, so the time the
  // console takes to answer does not show in the intervals between the front-ends' meters.
  auto const lead = _timing.meter_read_lead();
  auto beat = Clock::now() + lead;
  for (;;) {
    _beat = beat;
    timer.expires_at(beat - lead);
    co_await timer.async_wait(use_awaitable);
    if (!_sockets.empty()) {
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
        _sockets.broadcast(*message);
      }
    }
    beat += _timing.meter_period;
    // After an overrun the next read waits a full period: missed beats are not made up.
    if (auto const now = Clock::now(); beat - lead <= now) beat = now + _timing.meter_period + lead;
  }
}

}  // namespace qelvo::service
