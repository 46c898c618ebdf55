#include "service/app/service.hpp"

#include <exception>
#include <utility>

#include "async/blocking.hpp"
#include "service/http/json_response.hpp"
#include "service/logging/log_setup.hpp"
#include "service/musicians/musician_api.hpp"
#include "service/musicians/profile_store.hpp"
#include "service/shows/show_api.hpp"
#include "service/shows/show_store.hpp"
#include "service/storage/json_files.hpp"
#include "service/storage/paths.hpp"
#include "service/updates/update_api.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view WRONG_CURRENT_PIN = "PIN atual incorreto";
constexpr std::string_view INVALID_ADDRESS = "Informe um endereço IPv4 válido para a mesa";
constexpr std::string_view INVALID_PIN = "O PIN deve ter de 4 a 12 dígitos";

// A member as text; absent when missing or null.
std::optional<std::string> member_text(Json const& object, char const* name) {
  auto const found = object.find(name);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// Work for the pool, made outside coroutines (see run_blocking).
std::function<std::string()> make_pin_hashing(std::string pin, int iterations) {
  return [pin = std::move(pin), iterations] { return hash_pin(pin, iterations); };
}

std::optional<std::string> environment_variable(char const* name) {
  auto const* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::function<void()> make_config_writing(Json document) {
  return [document = std::move(document)] {
    atomic_write_json(application_data_dir() / CONFIG_FILE_NAME, document, true);
  };
}

}  // namespace

Service::Service(net::any_io_executor executor, ServiceOptions options)
    : Service(executor, options, options.resource_dir.empty() ? resource_dir() : options.resource_dir,
              load_service_config(application_data_dir(),
                                  options.resource_dir.empty() ? resource_dir() : options.resource_dir)) {}

Service::Service(net::any_io_executor executor, ServiceOptions options, fs::path resources, ServiceConfig config)
    : _executor(executor),
      _options(std::move(options)),
      _version(application_version()),
      _access_pin(std::move(config.access_pin)),
      _pin_checks(executor, CONCURRENT_PIN_CHECKS),
      _access_pins(_pin_checks, _options.pin_attempts, _options.clock),
      _musician_pins(_pin_checks, _options.pin_attempts, _options.clock),
      _updates(executor, UpdateSettings{.base_url = _options.update_base_url.value_or(configured_update_base_url()),
                                        .current_version = _version}),
      _bridge(executor, config.mixer_host,
              _options.mixer_factory ? _options.mixer_factory : MixerBridge::default_factory(executor)),
      _clients(executor, _bridge, _options.hub_timing),
      // The names a restore changed reach the front-ends only with a full sync.
      _show_restore(executor, _bridge, [this] { _clients.broadcast(Json{{"type", "refresh_hint"}}); }),
      _discovery(_bridge, _options.discovery),
      _control_socket(_clients,
                      {[this] { return auth_required(); },
                       [this](std::string peer, std::optional<std::string> pin) -> net::awaitable<bool> {
                         auto const verdict = co_await check_access_pin(std::move(peer), "/ws", std::move(pin));
                         co_return verdict.right();
                       },
                       [this](std::string peer, std::string id, std::string pin) {
                         return musician_profile(std::move(peer), std::move(id), std::move(pin));
                       }}),
      _static_files(resources / "static"),
      _config_lock(executor),
      _osc(executor, _clients, _bridge, _options.osc_timing, [this] { return _control_socket.hold_writes(); }),
      _osc_settings(resolve_osc_settings(config.saved, environment_variable(OSC_PORT_VARIABLE))),
      _saved_osc_settings(resolve_osc_settings(config.saved, std::nullopt)),
      _osc_port_from_environment(environment_variable(OSC_PORT_VARIABLE).has_value()),
      _server(executor, _router, _options.http_limits) {
  _options.resource_dir = std::move(resources);
  // Left by writes that a crash or a kill interrupted; nothing else writes there yet.
  for (auto const& folder : {application_data_dir(), application_data_dir() / SHOWS_FOLDER}) {
    for (auto const& stale : remove_stale_temporaries(folder)) {
      logger(BACKEND_LOGGER)->info("Arquivo temporário abandonado removido: {}", stale.string());
    }
  }
  add_routes();
  add_host_change_listener([this](std::string host) -> net::awaitable<void> {
    _clients.mixer_host_changed(host);
    co_return;
  });
}

Service::~Service() = default;

void Service::add_routes() {
  auto route = [this](auto member) {
    return [this, member](HttpRequest request) { return (this->*member)(std::move(request)); };
  };
  register_musician_routes(_router, _executor, _pool,
                           {_options.resource_dir, _options.pin_hash_iterations,
                            [this](std::string peer, std::string route, std::optional<std::string> pin) {
                              return check_access_pin(std::move(peer), std::move(route), std::move(pin));
                            },
                            &_musician_pins, [this] { return _bridge.host(); }, [this] { return port(); }});
  register_update_routes(_router, _updates,
                         {[this](std::string peer, std::string route, std::optional<std::string> pin) {
                           return check_access_pin(std::move(peer), std::move(route), std::move(pin));
                         }});
  register_show_routes(_router, _executor, _pool, _bridge, _show_restore,
                       {application_data_dir() / SHOWS_FOLDER, _version,
                        [this](std::string peer, std::string route, std::optional<std::string> pin) {
                          return check_access_pin(std::move(peer), std::move(route), std::move(pin));
                        }});
  _router.add_websocket("/ws", _control_socket.handler());
  _router.add({"GET"}, "/api/health", route(&Service::health));
  _router.add({"GET"}, "/api/config", route(&Service::get_config));
  _router.add({"GET"}, "/api/discover", route(&Service::discover));
  _router.add({"POST"}, "/api/config", route(&Service::post_config));
  _router.add({"GET"}, "/api/osc", route(&Service::get_osc));
  _router.add({"POST"}, "/api/osc", route(&Service::post_osc));
  if (_static_files.present()) {
    _router.add({"GET"}, "/assets/{file...}", [this](HttpRequest request) -> net::awaitable<HttpResponse> {
      co_return _static_files.asset(request.path_parameters.at("file"));
    });
  }
  _router.add({"GET"}, "/{page...}", [this](HttpRequest request) -> net::awaitable<HttpResponse> {
    co_return _static_files.page(request.path);
  });
}

void Service::start() {
  _server.listen(_options.listen_address, _options.port);
  _server.start();
  _clients.start();
  start_osc(_osc_settings);
}

net::awaitable<void> Service::stop() {
  // The loops and a restore end before the console link closes; open sockets get their closing handshake.
  co_await _show_restore.stop();
  co_await _osc.stop();
  co_await _clients.stop();
  _updates.stop();  // a download in progress ends instead of holding the server's stop
  _control_socket.close_all();
  co_await _server.stop();
  co_await _bridge.close();
}

std::uint16_t Service::port() const { return _server.port(); }

net::awaitable<bool> Service::verify_access_pin(std::optional<std::string> candidate) {
  co_return co_await service::verify_access_pin(_access_pin, std::move(candidate), _pool);
}

net::awaitable<PinVerdict> Service::check_access_pin(std::string peer, std::string route,
                                                     std::optional<std::string> candidate) {
  if (!auth_required()) co_return PinVerdict{PinResult::right, std::nullopt};
  PinGuard::Check check = [this, candidate = std::move(candidate)]() -> net::awaitable<PinResult> {
    if (!candidate) co_return PinResult::undecided;  // nothing given is no guess
    co_return co_await verify_access_pin(candidate) ? PinResult::right : PinResult::wrong;
  };
  co_return co_await _access_pins.attempt(std::move(peer), std::move(route), std::move(check));
}

net::awaitable<std::optional<Json>> Service::musician_profile(std::string peer, std::string id, std::string pin) {
  ProfileStore store(_options.resource_dir, _options.pin_hash_iterations);
  auto guarded = co_await login_musician(_musician_pins, std::move(peer), "/ws", std::move(store), _pool,
                                         std::move(id), std::move(pin));
  if (guarded.locked_out || guarded.login.status != MusicianLogin::Status::accepted) co_return std::nullopt;
  co_return std::move(guarded.login.profile);
}

void Service::add_host_change_listener(HostChangeListener listener) {
  _host_change_listeners.push_back(std::move(listener));
}

net::awaitable<HttpResponse> Service::health(HttpRequest) {
  Json body = Json::object();
  body["ok"] = true;
  body["service"] = SERVICE_NAME;
  body["version"] = _version;
  body["connected"] = _bridge.connected();
  co_return json_response(body);
}

net::awaitable<HttpResponse> Service::get_config(HttpRequest) {
  Json body = Json::object();
  body["mixer_host"] = _bridge.host();
  body["auth_required"] = auth_required();
  co_return json_response(body);
}

net::awaitable<HttpResponse> Service::discover(HttpRequest) {
  co_return json_response(co_await _discovery.discover());
}

net::awaitable<HttpResponse> Service::post_config(HttpRequest request) {
  auto const payload = object_body(request.body);
  if (!payload) co_return error_response(422, BODY_NOT_OBJECT);
  auto held = co_await _config_lock.lock();

  if (auto refusal = co_await refuse_settings_change(request, *payload)) co_return std::move(*refusal);

  auto const address = trim(member_text(*payload, "mixer_host").value_or(_bridge.host()));
  if (!is_ipv4_address(address)) co_return error_response(400, INVALID_ADDRESS);

  // The PIN to configure: a new one in clear, the current hash, or none (empty).
  std::optional<std::string> new_clear_pin;
  if (auto const given = member_text(*payload, "pin")) {
    new_clear_pin = trim(*given);
  } else if (_access_pin.form() == AccessPin::Form::clear) {
    new_clear_pin = trim(_access_pin.text());  // a PIN from the environment must pass the same test
  }
  if (new_clear_pin && !new_clear_pin->empty() && !is_valid_pin(*new_clear_pin)) {
    co_return error_response(400, INVALID_PIN);
  }

  bool const host_changed = address != _bridge.host();
  if (host_changed) {
    co_await _bridge.reconfigure(address);
    for (auto const& listener : _host_change_listeners) co_await listener(address);
  }

  if (new_clear_pin) {
    if (new_clear_pin->empty()) {
      _access_pin = AccessPin();
    } else {
      auto hashing = make_pin_hashing(std::move(*new_clear_pin), _options.pin_hash_iterations);
      _access_pin = AccessPin::from_hash(co_await run_blocking(_pool, std::move(hashing)));
    }
  }

  co_await save_config();

  Json body = Json::object();
  body["ok"] = true;
  body["mixer_host"] = address;
  body["auth_required"] = auth_required();
  body["host_changed"] = host_changed;
  co_return json_response(body);
}

net::awaitable<std::optional<HttpResponse>> Service::refuse_settings_change(HttpRequest const& request,
                                                                           Json const& payload) {
  if (!auth_required()) co_return std::nullopt;
  auto route = request.method + " " + request.path;
  auto candidate = member_text(payload, "current_pin").value_or("");
  auto const verdict = co_await check_access_pin(request.remote_address, std::move(route), std::move(candidate));
  if (verdict.locked_out) co_return error_response(429, too_many_attempts(*verdict.locked_out));
  if (!verdict.right()) co_return error_response(401, WRONG_CURRENT_PIN);
  co_return std::nullopt;
}

net::awaitable<void> Service::save_config() {
  auto document = config_document(_bridge.host(), _access_pin.text());
  // The file keeps its three keys for whoever never touched OSC.
  if (_saved_osc_settings != OscSettings{}) put_osc_settings(document, _saved_osc_settings);
  auto writing = make_config_writing(std::move(document));
  co_await run_blocking(_pool, std::move(writing));
}

}  // namespace qelvo::service
