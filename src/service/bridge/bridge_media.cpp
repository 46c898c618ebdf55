// The bridge's media reads: the status report and the USB library.
#include <boost/asio/this_coro.hpp>

#include "service/bridge/mixer_bridge.hpp"
#include "service/bridge/outside_reads.hpp"

namespace qelvo::service {

net::awaitable<std::optional<console::MediaStatus>> MixerBridge::media_status() {
  Operation<console::MediaStatusRequest> ask = [](Mixer& mixer) { return mixer.request_media_status(); };
  auto const request = co_await invoke(std::move(ask));
  // The wait holds no lock: a source whose state we do not show never answers, and meters and
  // commands must not stand still for it.
  auto const epoch = _link_epoch;
  auto const generation = _generation;
  std::exception_ptr failure;
  {
    auto const scope = outside_read_scope();
    try {
      co_return co_await _mixer->await_media_status(request);
    } catch (NoMediaStatusError const&) {
      // The console answered: its source only reports a state we do not show. Keep the link.
      co_return std::nullopt;
    } catch (ValueError const&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
  }
  auto const state = co_await net::this_coro::cancellation_state;
  if (state.cancelled() == net::cancellation_type::none && generation == _generation) co_await drop_link(epoch);
  std::rethrow_exception(failure);
}

net::awaitable<std::vector<console::MediaEntry>> MixerBridge::media_library() {
  return invoke<std::vector<console::MediaEntry>>([](Mixer& mixer) { return mixer.read_media_library(); });
}

}  // namespace qelvo::service
