#include "service/bridge/mixer_bridge.hpp"

#include "service/logging/log_setup.hpp"

namespace qelvo::service {

MixerBridge::MixerFactory MixerBridge::default_factory(net::any_io_executor executor) {
  return [executor](std::string const& address) { return std::make_unique<Mixer>(executor, address); };
}

MixerBridge::MixerBridge(net::any_io_executor executor, std::string const& host, MixerFactory factory)
    : _factory(factory ? std::move(factory) : default_factory(executor)),
      _mixer(_factory(host)),
      _lock(std::move(executor)) {}

net::awaitable<void> MixerBridge::ensure_connected() {
  if (_connected) co_return;
  std::exception_ptr failure;
  try {
    co_await _mixer->connect();
    _connected = true;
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
}

net::awaitable<void> MixerBridge::close() {
  auto held = co_await _lock.lock();
  co_await close_client();
}

net::awaitable<void> MixerBridge::reconfigure(std::string host) {
  auto held = co_await _lock.lock();
  co_await close_client();
  co_await meter_reads_finished();
  _mixer = _factory(host);
  ++_generation;
  logger(BACKEND_LOGGER)->info("Endereço da mesa alterado para {}", host);
}

net::awaitable<console::ParameterMap> MixerBridge::full_state() {
  return invoke<console::ParameterMap>([](Mixer& mixer) { return mixer.read_full_state(); });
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
