// Reads outside the bridge lock: meters, and the count that lets reconfigure wait for them.
#include <boost/asio/this_coro.hpp>

#include "service/bridge/mixer_bridge.hpp"
#include "service/bridge/outside_reads.hpp"

namespace qelvo::service {

MixerBridge::OutsideReadScope MixerBridge::outside_read_scope() {
  if (!_outside_reads) _outside_reads = std::make_shared<OutsideReads>(_executor);
  return OutsideReadScope(_outside_reads);
}

net::awaitable<std::optional<MeterReading>> MixerBridge::meters() {
  if (!_connected) co_return std::nullopt;
  auto const scope = outside_read_scope();
  auto const generation = _generation;
  Mixer& mixer = *_mixer;
  MeterReading reading;
  try {
    reading.snapshot = co_await mixer.read_meters();
  } catch (TimeoutError const&) {
    co_return std::nullopt;
  }
  if (generation != _generation || !_connected) co_return std::nullopt;
  reading.model = &mixer.model();
  co_return reading;
}

net::awaitable<void> MixerBridge::outside_reads_finished() {
  auto reads = _outside_reads;
  if (!reads) co_return;
  while (reads->running > 0) co_await reads->idle.wait();
}

}  // namespace qelvo::service
