// The bridge's full read: identity, full state, names, device and scenes in one operation.
#include <utility>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

namespace {

// Commands waiting for the bridge may run at every boundary: between two steps, and between the
// exchanges of the long steps.
net::awaitable<ConsoleState> read_console_state(console::ZuvennMixer& mixer, console::ExchangeBoundary between) {
  ConsoleState state;
  state.host = mixer.host();
  state.identity = co_await mixer.get_identity();
  state.model = &mixer.configure_model(state.identity.model);
  co_await between();
  state.values = co_await mixer.read_full_state(between);
  co_await between();
  co_await mixer.get_object_names();
  co_await between();
  state.device_fields = co_await mixer.get_device_info();
  co_await between();
  state.network_fields = co_await mixer.get_network_info();
  co_await between();
  state.scene_names = co_await mixer.get_scene_names(between);
  // Taken last, so names the console pushed during the read are in too.
  state.object_names = mixer.object_names();
  co_return state;
}

}  // namespace

net::awaitable<ConsoleState> MixerBridge::console_state(std::function<void()> on_start) {
  InterruptibleOperation<ConsoleState> read = [on_start = std::move(on_start)](Mixer& mixer,
                                                                              console::ExchangeBoundary between) {
    if (on_start) on_start();
    return read_console_state(mixer, std::move(between));
  };
  co_return co_await invoke_interruptible(std::move(read));
}

net::awaitable<console::ParameterMap> MixerBridge::full_state() {
  InterruptibleOperation<console::ParameterMap> read = [](Mixer& mixer, console::ExchangeBoundary between) {
    return mixer.read_full_state(std::move(between));
  };
  co_return co_await invoke_interruptible(std::move(read));
}

}  // namespace qelvo::service
