// The bridge's `meters` message: a meter read outside the bridge lock.
#include <algorithm>
#include <exception>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

// How many meter reads are running, and a timer whose cancel wakes whoever waits for none.
struct MixerBridge::MeterReads {
  explicit MeterReads(net::any_io_executor executor) : idle(std::move(executor), Clock::time_point::max()) {}
  int running = 0;
  net::steady_timer idle;
};

namespace {

// Counts one read for as long as it lives.
class MeterReadScope {
 public:
  explicit MeterReadScope(std::shared_ptr<void> owner, int& running, net::steady_timer& idle)
      : _owner(std::move(owner)), _running(running), _idle(idle) {
    ++_running;
  }
  MeterReadScope(MeterReadScope const&) = delete;
  MeterReadScope& operator=(MeterReadScope const&) = delete;
  ~MeterReadScope() {
    if (--_running == 0) _idle.cancel();
  }

 private:
  std::shared_ptr<void> _owner;  // keeps the counter alive
  int& _running;
  net::steady_timer& _idle;
};

nlohmann::ordered_json meters_message(console::MeterSnapshot const& snapshot, console::MixerModel const& model) {
  auto const level = [&](int channel) -> nlohmann::ordered_json {
    auto const at = static_cast<std::size_t>(channel - 1);
    if (channel < 1 || at >= snapshot.input_levels.size()) return nullptr;
    return snapshot.input_levels[at];
  };
  auto inputs = nlohmann::ordered_json::array();
  auto secondaries = nlohmann::ordered_json::array();
  for (int const channel : model.channel_numbers()) {
    inputs.push_back(level(channel));
    secondaries.push_back(model.starts_stereo_pair(channel) ? level(channel + 1) : nlohmann::ordered_json(nullptr));
  }
  nlohmann::ordered_json message;
  message["type"] = "meters";
  message["inputs"] = std::move(inputs);
  message["input_secondaries"] = std::move(secondaries);
  message["digital"] = snapshot.digital_levels;
  message["fx"] = snapshot.effect_levels;
  message["aux"] = snapshot.auxiliary_levels;
  message["master"] = snapshot.master_levels;
  return message;
}

}  // namespace

net::awaitable<std::optional<nlohmann::ordered_json>> MixerBridge::meters() {
  if (!_connected) co_return std::nullopt;
  if (!_meter_reads) _meter_reads = std::make_shared<MeterReads>(co_await net::this_coro::executor);
  MeterReadScope const scope(_meter_reads, _meter_reads->running, _meter_reads->idle);
  auto const generation = _generation;
  Mixer& mixer = *_mixer;
  std::optional<console::MeterSnapshot> snapshot;
  try {
    snapshot = co_await mixer.read_meters();
  } catch (TimeoutError const&) {
    co_return std::nullopt;
  }
  if (generation != _generation || !_connected) co_return std::nullopt;
  co_return meters_message(*snapshot, mixer.model());
}

net::awaitable<void> MixerBridge::meter_reads_finished() {
  auto reads = _meter_reads;
  if (!reads) co_return;
  while (reads->running > 0) co_await reads->idle.async_wait(as_result);
  reads->idle.expires_at(Clock::time_point::max());
}

}  // namespace qelvo::service
