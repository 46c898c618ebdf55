/*
 * Serves the musician profiles over HTTP and checks musicians' logins. A handler parses the body,
 * checks the access PIN where the route needs it, then moves the blocking store work to the thread
 * pool as a self-contained job and turns the result into JSON. Requests that change the profile
 * file also hold one asynchronous mutex across the whole pool job. Musician logins take a separate
 * path: a PinGuard wraps the check and decides whether the peer may try at all.
 */
#include "service/musicians/musician_api.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "async/async_mutex.hpp"
#include "async/blocking.hpp"
#include "service/config/config.hpp"
#include "service/http/access_refusal.hpp"
#include "service/http/json_response.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

constexpr std::string_view PROFILE_NOT_FOUND = "Perfil de músico não encontrado";
constexpr std::string_view PROFILE_UNAVAILABLE = "Perfil indisponível";
constexpr std::string_view WRONG_PIN = "PIN incorreto";
constexpr char const* EXPORT_DISPOSITION = "attachment; filename=\"qelvo-mixer-musicos.json\"";

// Work for the pool, made outside coroutines and held in a named variable while awaited (see
// run_blocking): each job owns copies.
std::function<std::vector<Json>()> loading(ProfileStore store) {
  return [store = std::move(store)] { return store.load_profiles(); };
}
std::function<Json()> exporting(ProfileStore store) {
  return [store = std::move(store)] { return store.export_profiles(); };
}
std::function<Json()> adding(ProfileStore store, Json data) {
  return [store = std::move(store), data = std::move(data)] { return store.add_profile(data); };
}
std::function<std::optional<Json>()> updating(ProfileStore store, std::string id, Json data) {
  // The lambda is not mutable, so its data is const and update_profile receives a copy, which it
  // may modify.
  return [store = std::move(store), id = std::move(id), data = std::move(data)] {
    return store.update_profile(id, data);
  };
}
std::function<bool()> removing(ProfileStore store, std::string id) {
  return [store = std::move(store), id = std::move(id)] { return store.remove_profile(id); };
}
std::function<std::vector<Json>()> replacing(ProfileStore store, Json document) {
  return [store = std::move(store), document = std::move(document)] { return store.replace_profiles(document); };
}
std::function<MusicianLogin()> logging_in(ProfileStore store, std::string id, std::string pin) {
  return [store = std::move(store), id = std::move(id), pin = std::move(pin)] { return store.login(id, pin); };
}
std::function<std::string()> addressing(std::string console_host, std::uint16_t port, AddressCandidates candidates) {
  return [console_host = std::move(console_host), port, candidates = std::move(candidates)] {
    return _musician_access_url(console_host, port, candidates);
  };
}

// Method and actual path, as in "POST /api/musico/login"; it is the route given to the PIN guard.
std::string route_name(HttpRequest const& request) { return request.method + " " + request.path; }

// Stored profiles pass through public_profile here and in profile_answer before they go into an
// answer.
Json public_list(std::vector<Json> const& profiles) {
  Json list = Json::array();
  for (auto const& profile : profiles) list.push_back(public_profile(profile));
  return list;
}

HttpResponse profile_answer(Json const& profile) {
  Json body = Json::object();
  body["ok"] = true;
  body["profile"] = public_profile(profile);
  return json_response(body);
}

// The musician routes. Handlers read the file afresh on every request; changes hold `_changes`
// from reading to writing, so two requests never interleave their read-change-write.
class MusicianApi {
 public:
  // _store is built from _settings, not from the moved-from parameter, so _settings must stay
  // declared before _store.
  MusicianApi(net::any_io_executor executor, net::thread_pool& pool, MusicianApiSettings settings)
      : _pool(pool),
        _settings(std::move(settings)),
        _store(_settings.resource_dir, _settings.pin_hash_iterations),
        _changes(std::move(executor)) {}

  net::awaitable<HttpResponse> list(HttpRequest) {
    auto job = loading(_store);
    auto const profiles = co_await run_blocking(_pool, std::move(job));
    Json body = Json::object();
    body["profiles"] = public_list(profiles);
    co_return json_response(body);
  }

  net::awaitable<HttpResponse> export_all(HttpRequest request) {
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto job = exporting(_store);
    auto response = json_response(co_await run_blocking(_pool, std::move(job)));
    // Makes a browser save the answer as a file instead of displaying it.
    response.headers.emplace_back("Content-Disposition", EXPORT_DISPOSITION);
    co_return response;
  }

  net::awaitable<HttpResponse> import_all(HttpRequest request) {
    auto document = object_body(request.body);
    // A body that is not an object is answered before the access PIN is looked at, so it never
    // reaches check_access_pin.
    if (!document) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    // Taken only after the PIN check, so a slow check does not hold up other changes. The lock
    // lives until the coroutine ends and therefore covers the awaited pool job.
    auto held = co_await _changes.lock();
    auto job = replacing(_store, std::move(*document));
    auto const profiles = co_await run_blocking(_pool, std::move(job));
    Json body = Json::object();
    body["ok"] = true;
    body["profiles"] = public_list(profiles);
    co_return json_response(body);
  }

  net::awaitable<HttpResponse> access_address(HttpRequest) {
    Json body = Json::object();
    // The two callbacks run here, not on the pool; the job carries only their results. The port is
    // asked for on each request because it is known only once the service is bound.
    auto job = addressing(_settings.console_host(), _settings.service_port(), _settings.address_candidates);
    body["url"] = co_await run_blocking(_pool, std::move(job));
    co_return json_response(body);
  }

  net::awaitable<HttpResponse> create(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto held = co_await _changes.lock();
    auto job = adding(_store, std::move(*data));
    // The answer is built from the profile the store returns, so the client sees the normalized
    // values and not its own input.
    co_return profile_answer(co_await run_blocking(_pool, std::move(job)));
  }

  net::awaitable<HttpResponse> update(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto held = co_await _changes.lock();
    // The route pattern supplies "profile_id"; at() would throw if this handler were registered on
    // a path without it.
    auto job = updating(_store, request.path_parameters.at("profile_id"), std::move(*data));
    auto const profile = co_await run_blocking(_pool, std::move(job));
    // An empty result means that no profile has this id and that nothing was written.
    if (!profile) co_return error_response(404, PROFILE_NOT_FOUND);
    co_return profile_answer(*profile);
  }

  net::awaitable<HttpResponse> remove(HttpRequest request) {
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto held = co_await _changes.lock();
    auto job = removing(_store, request.path_parameters.at("profile_id"));
    if (!co_await run_blocking(_pool, std::move(job))) {
      co_return error_response(404, PROFILE_NOT_FOUND);
    }
    Json body = Json::object();
    body["ok"] = true;
    co_return json_response(body);
  }

  net::awaitable<HttpResponse> login(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    // Going through json_text lets a client send the id or PIN as a number: 1234 is read as
    // "1234". A missing field becomes empty text and fails in the normal login path.
    auto const id = data->contains("id") ? json_text((*data)["id"]) : std::string();
    auto const pin = data->contains("pin") ? trim(json_text((*data)["pin"])) : std::string();
    auto route = route_name(request);
    auto const guarded = co_await login_musician(*_settings.musician_pins, request.remote_address, std::move(route),
                                                 _store, _pool, id, pin);
    // Must be tested before the login status, which still holds its default value when the guard
    // refused the attempt.
    if (guarded.locked_out) co_return error_response(429, too_many_attempts(*guarded.locked_out));
    auto const& result = guarded.login;
    switch (result.status) {
      // Leaves the switch for the success answer below; the other statuses return from inside it.
      case MusicianLogin::Status::accepted: break;
      case MusicianLogin::Status::wrong_pin: co_return error_response(401, WRONG_PIN);
      case MusicianLogin::Status::unavailable: co_return error_response(404, PROFILE_UNAVAILABLE);
    }
    Json body = Json::object();
    body["ok"] = true;
    // Already reduced by public_profile in ProfileStore::login, so it is sent as it is.
    body["profile"] = result.profile;
    co_return json_response(body);
  }

 private:
  // The answer that refuses a request without the right access PIN; nothing when it may go on.
  net::awaitable<std::optional<HttpResponse>> access_refusal(HttpRequest const& request) {
    // The namespace is needed: inside the class, the plain name finds this member and hides the
    // free function.
    co_return co_await service::access_refusal(_settings.check_access_pin, request);
  }

  net::thread_pool& _pool;
  MusicianApiSettings _settings;
  ProfileStore _store;
  // Held from reading the file to writing it; only changing requests take it.
  AsyncMutex _changes;
};

}  // namespace

void register_musician_routes(Router& router, net::any_io_executor executor, net::thread_pool& pool,
                              MusicianApiSettings settings) {
  // Each route's handler shares ownership, so the object lives as long as the router keeps one of
  // them. The pool and the PIN guard are only referred to and must outlive the routes.
  auto api = std::make_shared<MusicianApi>(std::move(executor), pool, std::move(settings));
  auto route = [api](auto member) {
    // The request is moved into the member coroutine's by-value parameter, so it stays valid
    // across every suspension.
    return [api, member](HttpRequest request) { return ((*api).*member)(std::move(request)); };
  };
  // GET routes with fixed names come before "{profile_id}", which takes PUT and DELETE only.
  router.add({"GET"}, "/api/musicos", route(&MusicianApi::list));
  router.add({"GET"}, "/api/musicos/exportar", route(&MusicianApi::export_all));
  router.add({"GET"}, "/api/musicos/acesso", route(&MusicianApi::access_address));
  router.add({"POST"}, "/api/musicos", route(&MusicianApi::create));
  router.add({"POST"}, "/api/musicos/importar", route(&MusicianApi::import_all));
  router.add({"POST"}, "/api/musico/login", route(&MusicianApi::login));
  router.add({"PUT"}, "/api/musicos/{profile_id}", route(&MusicianApi::update));
  router.add({"DELETE"}, "/api/musicos/{profile_id}", route(&MusicianApi::remove));
}

// Checks the PIN without counting failures; the overload that takes a PinGuard adds the lockout
// around this one.
net::awaitable<MusicianLogin> login_musician(ProfileStore store, net::thread_pool& pool, std::string id,
                                             std::string pin) {
  auto job = logging_in(std::move(store), std::move(id), std::move(pin));
  co_return co_await run_blocking(pool, std::move(job));
}

net::awaitable<GuardedLogin> login_musician(PinGuard& guard, std::string peer, std::string route, ProfileStore store,
                                            net::thread_pool& pool, std::string id, std::string pin) {
  GuardedLogin outcome;
  // The check refers to outcome in this coroutine's frame, which stays alive while attempt is
  // awaited, so the guard must not run the check after attempt has finished. The lambda is itself
  // a coroutine: its captures live in the closure, not in its frame, so the guard must also keep
  // the Check object alive until the returned awaitable completes.
  PinGuard::Check check = [&outcome, &pool, store = std::move(store), id = std::move(id),
                           pin = std::move(pin)]() -> net::awaitable<PinResult> {
    // The full login result is kept on the side because the guard's verdict carries no profile.
    outcome.login = co_await login_musician(store, pool, id, pin);
    switch (outcome.login.status) {
      case MusicianLogin::Status::accepted: co_return PinResult::right;
      case MusicianLogin::Status::wrong_pin: co_return PinResult::wrong;
      case MusicianLogin::Status::unavailable: break;
    }
    // For an unknown or disabled profile no PIN was compared, so the attempt is reported as
    // neither right nor wrong.
    co_return PinResult::undecided;
  };
  auto const verdict = co_await guard.attempt(std::move(peer), std::move(route), std::move(check));
  // When this is set, login was not filled in by the check, so callers look at locked_out first.
  outcome.locked_out = verdict.locked_out;
  co_return outcome;
}

}  // namespace qelvo::service
