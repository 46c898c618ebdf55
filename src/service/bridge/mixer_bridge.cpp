#include "service/bridge/mixer_bridge.hpp"

#include "console/parameters/link_words.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {

MixerBridge::MixerFactory MixerBridge::default_factory(net::any_io_executor executor) {
  return [executor](std::string const& address) { return std::make_unique<Mixer>(executor, address); };
}

MixerBridge::MixerBridge(net::any_io_executor executor, std::string const& host, MixerFactory factory)
    : _executor(executor),
      _factory(factory ? std::move(factory) : default_factory(executor)),
      _mixer(_factory(host)),
      _lock(std::move(executor)) {}

net::awaitable<void> MixerBridge::ensure_connected() {
  if (_connected) co_return;
  std::exception_ptr failure;
  try {
    co_await _mixer->connect();
    _connected = true;
    ++_link_epoch;
    logger(BACKEND_LOGGER)->info("Conectado à mesa em {}", _mixer->host());
    co_return;
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->debug("Falha ao conectar à mesa em {}: {}", _mixer->host(), error.what());
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  _connected = false;
  std::rethrow_exception(failure);
}

net::awaitable<void> MixerBridge::close_client() {
  try {
    co_await _mixer->close();
  } catch (...) {
    // Closing is best effort: the link is abandoned either way.
  }
  _connected = false;
  ++_link_epoch;
}

net::awaitable<void> MixerBridge::let_commands_in(PriorityMutex::Guard& held, std::uint64_t link_epoch) {
  if (_lock.urgent_waiters() == 0) co_return;
  held.unlock();
  // In the urgent line: after the commands that wait now, before anything else.
  held = co_await _lock.lock(Rank::urgent);
  if (link_epoch != _link_epoch) throw NotConnectedError();
}

net::awaitable<void> MixerBridge::drop_link(std::uint64_t link_epoch) {
  auto held = co_await _lock.lock();
  if (link_epoch == _link_epoch) co_await close_client();
}

MixerBridge::LinkMasks MixerBridge::link_masks(Mixer const& mixer) const {
  auto const& model = mixer.model();
  LinkMasks masks{input_links, aux_links, master_link};
  if (auto const input = mixer.cached_value(static_cast<console::ParameterNumber>(model.input_link_parameter()))) {
    masks.input = *input;
  }
  if (auto const output = mixer.cached_value(static_cast<console::ParameterNumber>(model.output_link_parameter()))) {
    masks.aux = console::aux_link_mask(model, *output);
    masks.master = console::master_linked(model, *output);
  }
  return masks;
}

StateChanges MixerBridge::consume_state_changes() {
  auto const [state, scene] = _mixer->consume_state_changes();
  return {state, scene};
}

std::optional<int> MixerBridge::cached_scene() const {
  auto const scene = _mixer->cached_value(ACTIVE_SCENE_PARAMETER);
  if (!scene) return std::nullopt;
  return static_cast<int>(*scene);
}

net::awaitable<void> MixerBridge::close() {
  auto held = co_await _lock.lock();
  co_await close_client();
}

net::awaitable<void> MixerBridge::reconfigure(std::string host) {
  auto held = co_await _lock.lock();
  co_await close_client();
  co_await outside_reads_finished();
  _mixer = _factory(host);
  ++_generation;
  logger(BACKEND_LOGGER)->info("Endereço da mesa alterado para {}", host);
}

net::awaitable<int> MixerBridge::liveness_scene() {
  Operation<console::ParameterMap> read_scene = [](Mixer& mixer) {
    return mixer.read_parameter_values({ACTIVE_SCENE_PARAMETER}, 1);
  };
  auto const values = co_await invoke(std::move(read_scene));
  co_return static_cast<int>(values.at(ACTIVE_SCENE_PARAMETER));
}

net::awaitable<console::ObjectNames> MixerBridge::object_names() {
  return invoke<console::ObjectNames>([](Mixer& mixer) { return mixer.get_object_names(); });
}

}  // namespace qelvo::service
