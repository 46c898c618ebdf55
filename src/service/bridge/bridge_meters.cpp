// The bridge's meter read, outside the bridge lock.
#include <boost/asio/this_coro.hpp>

#include "async/event.hpp"
#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

// How many meter reads are running, and the event that tells a waiter the count reached zero.
struct MixerBridge::MeterReads {
  explicit MeterReads(net::any_io_executor executor) : idle(std::move(executor)) {}
  int running = 0;
  Event idle;
};

namespace {

// Counts one read for as long as it lives.
class MeterReadScope {
 public:
  MeterReadScope(std::shared_ptr<void> owner, int& running, Event& idle)
      : _owner(std::move(owner)), _running(running), _idle(idle) {
    ++_running;
  }
  MeterReadScope(MeterReadScope const&) = delete;
  MeterReadScope& operator=(MeterReadScope const&) = delete;
  ~MeterReadScope() {
    if (--_running == 0) _idle.notify();
  }

 private:
  std::shared_ptr<void> _owner;  // keeps the counter alive
  int& _running;
  Event& _idle;
};

}  // namespace

net::awaitable<std::optional<MeterReading>> MixerBridge::meters() {
  if (!_connected) co_return std::nullopt;
  if (!_meter_reads) _meter_reads = std::make_shared<MeterReads>(co_await net::this_coro::executor);
  MeterReadScope const scope(_meter_reads, _meter_reads->running, _meter_reads->idle);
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

net::awaitable<void> MixerBridge::meter_reads_finished() {
  auto reads = _meter_reads;
  if (!reads) co_return;
  while (reads->running > 0) co_await reads->idle.wait();
}

}  // namespace qelvo::service
