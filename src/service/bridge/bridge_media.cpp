// The bridge's media reads: the status report and the USB library.
#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

net::awaitable<std::optional<console::MediaStatus>> MixerBridge::media_status() {
  Operation<std::optional<console::MediaStatus>> read =
      [](Mixer& mixer) -> net::awaitable<std::optional<console::MediaStatus>> {
    try {
      co_return co_await mixer.read_media_status();
    } catch (NoMediaStatusError const&) {
      // The console answered: its source only reports a state we do not show. Keep the link.
      co_return std::nullopt;
    }
  };
  co_return co_await invoke(std::move(read));
}

net::awaitable<std::vector<console::MediaEntry>> MixerBridge::media_library() {
  return invoke<std::vector<console::MediaEntry>>([](Mixer& mixer) { return mixer.read_media_library(); });
}

}  // namespace qelvo::service
