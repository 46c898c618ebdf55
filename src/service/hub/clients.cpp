#include "service/hub/clients.hpp"

#include <algorithm>
#include <utility>

#include "service/logging/log_setup.hpp"
#include "service/state/state_document.hpp"

namespace qelvo::service {

namespace {

// Long enough for a loop to unwind from any console wait; loops end at their next suspension.
constexpr auto LOOP_STOP_LIMIT = std::chrono::seconds(10);

}  // namespace

SharedText serialise(Json const& message) {
  // Front-end texts may hold anything the console sent: replace what is not UTF-8.
  return std::make_shared<std::string const>(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Clients::Clients(net::any_io_executor executor, MixerBridge& bridge, HubTiming timing, NowFunction now)
    : _bridge(bridge),
      _timing(timing),
      _now(std::move(now)),
      _tasks(std::move(executor), logger(BACKEND_LOGGER)) {}

Clients::~Clients() { _tasks.cancel_all(); }

Clients::Registration::Registration(Registration&& other) noexcept
    : _hub(std::exchange(other._hub, nullptr)), _socket(std::exchange(other._socket, nullptr)) {}

Clients::Registration& Clients::Registration::operator=(Registration&& other) noexcept {
  if (this != &other) {
    if (_hub != nullptr) _hub->remove(_socket);
    _hub = std::exchange(other._hub, nullptr);
    _socket = std::exchange(other._socket, nullptr);
  }
  return *this;
}

Clients::Registration::~Registration() {
  if (_hub != nullptr) _hub->remove(_socket);
}

Clients::Registration Clients::admit(ClientSocket& socket) {
  _items.push_back(&socket);
  return Registration(this, &socket);
}

void Clients::remove(ClientSocket* socket) { std::erase(_items, socket); }

std::int64_t Clients::begin_control(bool live, bool final) {
  ++_control_revision;
  if (live) {
    auto const until = _now() + (final ? _timing.final_deferral : _timing.live_deferral);
    _state_defer_until = std::max(_state_defer_until, until);
  }
  return _control_revision;
}

void Clients::broadcast(Json const& message) { broadcast(serialise(message)); }

void Clients::broadcast(SharedText const& text) {
  // send() only queues, so nothing here waits on a socket and `_items` cannot change meanwhile.
  std::vector<ClientSocket*> failed;
  for (auto* socket : _items) {
    if (!socket->send_in_turn(text)) failed.push_back(socket);
  }
  for (auto* socket : failed) remove(socket);
}

void Clients::broadcast_state(Json document, std::int64_t revision) {
  auto const from = _versions.version();
  auto previous = _versions.advance(document);
  auto const version = _versions.version();
  auto message = typed_document("state_update", std::move(document));
  message["control_revision"] = revision;

  SharedText whole;            // for the sockets that did not ask for patches, as always
  SharedText whole_versioned;  // for a patch socket that holds another document
  SharedText patch;
  auto const text_for = [&](ClientSocket const& socket) -> SharedText const& {
    if (!socket.wants_patches) {
      if (!whole) whole = serialise(message);
      return whole;
    }
    if (previous && socket.document_version == from) {
      if (!patch) {
        Json step;
        step["type"] = "state_patch";
        step["control_revision"] = revision;
        step["from"] = from;
        step["version"] = version;
        step["ops"] = Json::diff(*previous, *_versions.current());
        patch = serialise(step);
      }
      return patch;
    }
    if (!whole_versioned) {
      auto copy = message;
      copy["version"] = version;
      whole_versioned = serialise(copy);
    }
    return whole_versioned;
  };

  std::vector<ClientSocket*> failed;
  for (auto* socket : _items) {
    if (!socket->send_in_turn(text_for(*socket))) {
      failed.push_back(socket);
    } else if (socket->wants_patches) {
      socket->document_version = version;
    }
  }
  for (auto* socket : failed) remove(socket);
}

void Clients::set_mixer_online(bool online, std::string message) {
  if (online == _mixer_online) return;
  _mixer_online = online;
  Json status;
  status["type"] = "connection_status";
  status["connected"] = online;
  status["message"] = std::move(message);
  broadcast(status);
}

void Clients::mixer_success() {
  _mixer_failures = 0;
  set_mixer_online(true);
}

bool Clients::mixer_failure(std::string message) {
  ++_mixer_failures;
  if (_mixer_failures < _timing.offline_failure_threshold) return false;
  _last_control_signature.reset();
  set_mixer_online(false, std::move(message));
  return true;
}

void Clients::mixer_host_changed(std::string const& host) {
  _last_control_signature.reset();
  _mixer_failures = 0;
  _mixer_online = false;
  Json status;
  status["type"] = "connection_status";
  status["connected"] = false;
  status["expected"] = true;
  status["message"] = "Endereço alterado para " + host + "; reconectando\u2026";
  broadcast(status);
}

void Clients::start() {
  if (_running) return;
  _running = true;
  _tasks.spawn("meter-loop", [this] { return meter_loop(); });
  _tasks.spawn("state-loop", [this] { return state_loop(); });
  _tasks.spawn("media-loop", [this] { return media_loop(); });
}

net::awaitable<void> Clients::stop() {
  _tasks.cancel_all();
  // Not inside a condition: g++ 12 lays out the frame of such a coroutine inconsistently.
  bool const ended = co_await _tasks.wait_all(LOOP_STOP_LIMIT);
  if (!ended) logger(BACKEND_LOGGER)->warn("Laços do hub não terminaram a tempo");
  _running = false;
}

}  // namespace qelvo::service
