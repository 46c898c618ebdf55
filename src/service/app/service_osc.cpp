// The OSC door's settings: GET and POST /api/osc, and starting the door with them.
#include <exception>

#include "service/app/service.hpp"
#include "service/http/json_response.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {

bool Service::start_osc(OscSettings const& settings, std::string* failure) {
  if (!settings.port) return true;
  auto allowed = OscAllowList::parse(settings.allowed);
  if (!allowed.list) return false;  // settings are checked before they get here
  try {
    _osc.start(_options.listen_address, *settings.port, std::move(*allowed.list));
    return true;
  } catch (std::exception const& error) {
    logger(BACKEND_LOGGER)->error("OSC: não foi possível abrir a porta UDP {}: {}", *settings.port, error.what());
    if (failure) *failure = error.what();
    return false;
  }
}

Json Service::osc_view() const {
  Json body = Json::object();
  body["enabled"] = _osc_settings.port.has_value();
  body["port"] = _osc_settings.port ? Json(*_osc_settings.port) : Json(nullptr);
  body["listening"] = _osc.running();
  body["listening_port"] = _osc.running() ? Json(_osc.port()) : Json(nullptr);
  body["allowed"] = _osc_settings.allowed;
  body["subscribers"] = _osc.subscribers().items().size();
  body["port_from_environment"] = _osc_port_from_environment;
  return body;
}

net::awaitable<HttpResponse> Service::get_osc(HttpRequest) { co_return json_response(osc_view()); }

net::awaitable<HttpResponse> Service::post_osc(HttpRequest request) {
  auto const payload = object_body(request.body);
  if (!payload) co_return error_response(422, BODY_NOT_OBJECT);
  auto held = co_await _config_lock.lock();
  if (auto refusal = co_await refuse_settings_change(request, *payload)) co_return std::move(*refusal);

  auto change = change_osc_settings(_osc_settings, *payload);
  if (!change.settings) co_return error_response(400, change.error);
  auto const& wanted = *change.settings;

  if (wanted.port != _osc_settings.port || (!_osc.running() && wanted.port)) {
    co_await _osc.stop();
    std::string failure;
    if (!start_osc(wanted, &failure)) {
      start_osc(_osc_settings);  // back to what ran before
      co_return error_response(409, "Não foi possível abrir a porta OSC " + std::to_string(*wanted.port) + ": " + failure);
    }
  } else if (auto allowed = OscAllowList::parse(wanted.allowed).list; allowed && _osc.running()) {
    _osc.set_allowed(std::move(*allowed));
  }
  _osc_settings = wanted;
  _saved_osc_settings = wanted;
  _osc_port_from_environment = false;
  co_await save_config();
  co_return json_response(osc_view());
}

}  // namespace qelvo::service
