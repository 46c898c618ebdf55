// The bridge's full read: identity, full state, names, device and scenes in one operation.
#include <utility>

#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

namespace {

net::awaitable<ConsoleState> read_console_state(console::ZuvennMixer& mixer) {
  ConsoleState state;
  state.host = mixer.host();
  state.identity = co_await mixer.get_identity();
  state.model = &mixer.configure_model(state.identity.model);
  state.values = co_await mixer.read_full_state();
  co_await mixer.get_object_names();
  state.device_fields = co_await mixer.get_device_info();
  state.network_fields = co_await mixer.get_network_info();
  state.scene_names = co_await mixer.get_scene_names();
  // Taken last, so names the console pushed during the read are in too.
  state.object_names = mixer.object_names();
  co_return state;
}

}  // namespace

net::awaitable<ConsoleState> MixerBridge::console_state(std::function<void()> on_start) {
  Operation<ConsoleState> read = [on_start = std::move(on_start)](Mixer& mixer) {
    if (on_start) on_start();
    return read_console_state(mixer);
  };
  co_return co_await invoke(std::move(read));
}

}  // namespace qelvo::service
