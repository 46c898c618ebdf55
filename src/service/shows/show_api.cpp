#include "service/shows/show_api.hpp"

#include <memory>
#include <utility>

#include "async/async_mutex.hpp"
#include "async/blocking.hpp"
#include "errors.hpp"
#include "service/http/access_refusal.hpp"
#include "service/http/json_response.hpp"
#include "service/json/json_values.hpp"
#include "service/shows/show_changes.hpp"
#include "service/shows/show_console.hpp"
#include "service/shows/show_store.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

constexpr std::string_view SHOW_NOT_FOUND = "Show não encontrado";
constexpr std::string_view RESTORE_RUNNING = "Uma restauração já está em andamento; aguarde o fim dela";
constexpr std::string_view DIFFERENT_MODELS = "Os dois shows são de modelos de mesa diferentes";

// Work for the pool, made outside coroutines and held in a named variable while awaited (see
// run_blocking): each job owns copies.
std::function<std::vector<Json>()> listing(ShowStore store) {
  return [store = std::move(store)] { return store.list(); };
}
std::function<std::optional<ShowFile>()> loading(ShowStore store, std::string id) {
  return [store = std::move(store), id = std::move(id)] { return store.load(id); };
}
std::function<std::string()> adding(ShowStore store, ShowFile show) {
  return [store = std::move(store), show = std::move(show)] { return store.add(show); };
}
std::function<bool()> replacing(ShowStore store, std::string id, ShowFile show) {
  return [store = std::move(store), id = std::move(id), show = std::move(show)] { return store.replace(id, show); };
}
std::function<bool()> removing(ShowStore store, std::string id) {
  return [store = std::move(store), id = std::move(id)] { return store.remove(id); };
}
std::function<std::string()> reading_file(std::filesystem::path path) {
  return [path = std::move(path)] { return json_file_text(read_json(path, nullptr)); };
}

// The request body as JSON: null when empty; nothing when it is not JSON.
std::optional<Json> optional_body(std::string const& body) {
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return Json(nullptr);
  auto parsed = parse_json(body);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// A show's name as a download's file name: letters, digits, '-' and '_' of ASCII only.
std::string download_name(std::string const& name) {
  std::string safe;
  for (unsigned char const c : name) {
    bool const plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (plain) safe.push_back(static_cast<char>(c));
    else if (!safe.empty() && safe.back() != '-') safe.push_back('-');
  }
  while (!safe.empty() && safe.back() == '-') safe.pop_back();
  if (safe.empty()) safe = "show";
  return safe + ".qelvo-show.json";
}

HttpResponse show_answer(std::string const& id, ShowFile const& show) {
  Json body = Json::object();
  body["ok"] = true;
  body["show"] = show_summary(id, show);
  return json_response(body);
}

HttpResponse ok_answer(char const* member, Json value) {
  Json body = Json::object();
  body["ok"] = true;
  body[member] = std::move(value);
  return json_response(body);
}

net::awaitable<console::MixerModel const*> identified_model(console::ZuvennMixer& mixer) {
  auto const identity = co_await mixer.get_identity();
  co_return &mixer.configure_model(identity.model);
}

class ShowApi {
 public:
  ShowApi(net::any_io_executor executor, net::thread_pool& pool, MixerBridge& bridge, ShowRestore& restore,
          ShowApiSettings settings)
      : _pool(pool),
        _bridge(bridge),
        _restore(restore),
        _settings(std::move(settings)),
        _store(_settings.folder),
        _changes(std::move(executor)) {}

  net::awaitable<HttpResponse> list(HttpRequest) {
    auto job = listing(_store);
    co_return ok_answer("shows", co_await run_blocking(_pool, std::move(job)));
  }

  net::awaitable<HttpResponse> save(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto const name = data->find("name");
    auto const show_name_text = show_name(name == data->end() ? nullptr : &*name);
    std::optional<std::string> id;
    if (auto const given = data->find("id"); given != data->end() && !given->is_null()) {
      id = given->is_string() ? given->get<std::string>() : std::string();
    }
    auto held = co_await _changes.lock();
    if (id && !co_await load(*id)) co_return error_response(404, SHOW_NOT_FOUND);
    std::optional<ConsoleShowState> state;
    try {
      state = co_await read_show_state(_bridge);
    } catch (LinkError const&) {
    }
    if (!state) co_return error_response(503, CONSOLE_UNREACHABLE);
    auto show = show_from_console(show_name_text, *state->model, state->values, state->names, utc_timestamp_now(),
                                  _settings.program_version);
    if (id) {
      auto job = replacing(_store, *id, show);
      if (!co_await run_blocking(_pool, std::move(job))) co_return error_response(404, SHOW_NOT_FOUND);
    } else {
      auto job = adding(_store, show);
      id = co_await run_blocking(_pool, std::move(job));
    }
    co_return show_answer(*id, show);
  }

  net::awaitable<HttpResponse> rename(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto const id = request.path_parameters.at("id");
    auto const name = data->find("name");
    auto new_name = show_name(name == data->end() ? nullptr : &*name);
    auto held = co_await _changes.lock();
    auto show = co_await load(id);
    if (!show) co_return error_response(404, SHOW_NOT_FOUND);
    show->name = std::move(new_name);
    auto job = replacing(_store, id, *show);
    if (!co_await run_blocking(_pool, std::move(job))) co_return error_response(404, SHOW_NOT_FOUND);
    co_return show_answer(id, *show);
  }

  net::awaitable<HttpResponse> remove(HttpRequest request) {
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto held = co_await _changes.lock();
    auto job = removing(_store, request.path_parameters.at("id"));
    if (!co_await run_blocking(_pool, std::move(job))) co_return error_response(404, SHOW_NOT_FOUND);
    Json body = Json::object();
    body["ok"] = true;
    co_return json_response(body);
  }

  net::awaitable<HttpResponse> download(HttpRequest request) {
    auto const id = request.path_parameters.at("id");
    auto show = co_await load(id);
    if (!show) co_return error_response(404, SHOW_NOT_FOUND);
    auto const path = _store.file(id);
    if (!path) co_return error_response(404, SHOW_NOT_FOUND);
    auto job = reading_file(*path);
    HttpResponse response;
    response.body = co_await run_blocking(_pool, std::move(job));
    response.headers.emplace_back("Content-Disposition",
                                  "attachment; filename=\"" + download_name(show->name) + "\"");
    co_return response;
  }

  net::awaitable<HttpResponse> import(HttpRequest request) {
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    auto const document = parse_json(request.body);
    if (document.is_discarded()) co_return error_response(400, NOT_A_SHOW);
    auto show = parse_show(document);  // its refusal answers 400 with the reason
    auto held = co_await _changes.lock();
    auto job = adding(_store, show);
    auto const id = co_await run_blocking(_pool, std::move(job));
    co_return show_answer(id, show);
  }

  net::awaitable<HttpResponse> preview(HttpRequest request) {
    auto const body = optional_body(request.body);
    if (!body) co_return error_response(422, BODY_NOT_OBJECT);
    auto show = co_await load(request.path_parameters.at("id"));
    if (!show) co_return error_response(404, SHOW_NOT_FOUND);
    auto const choices = parse_choices(*body, *show->model);
    std::optional<ConsoleShowState> state;
    try {
      state = co_await read_show_state(_bridge);
    } catch (LinkError const&) {
    }
    if (!state) co_return error_response(503, CONSOLE_UNREACHABLE);
    require_same_model(*show, *state->model);
    auto const plan = plan_restore(*show, state->values, state->names, choices);
    co_return ok_answer("preview", describe_changes(*show->model, state->values, state->names, plan));
  }

  net::awaitable<HttpResponse> compare(HttpRequest request) {
    auto data = object_body(request.body);
    if (!data) co_return error_response(422, BODY_NOT_OBJECT);
    // Named first: g++ 12 frees a conditional's temporary twice inside a co_await expression.
    std::string from_id = data->contains("from") ? json_text((*data)["from"]) : std::string();
    std::string to_id = data->contains("to") ? json_text((*data)["to"]) : std::string();
    auto const from = co_await load(std::move(from_id));
    auto const to = co_await load(std::move(to_id));
    if (!from || !to) co_return error_response(404, SHOW_NOT_FOUND);
    if (!(*from->model == *to->model)) co_return error_response(400, DIFFERENT_MODELS);
    auto const plan = plan_restore(*to, from->parameters, from->object_names, ShowChoices{});
    co_return ok_answer("comparison", describe_changes(*to->model, from->parameters, from->object_names, plan));
  }

  net::awaitable<HttpResponse> restore(HttpRequest request) {
    auto const body = optional_body(request.body);
    if (!body) co_return error_response(422, BODY_NOT_OBJECT);
    if (auto refused = co_await access_refusal(request)) co_return std::move(*refused);
    if (_restore.running()) co_return error_response(409, RESTORE_RUNNING);
    auto show = co_await load(request.path_parameters.at("id"));
    if (!show) co_return error_response(404, SHOW_NOT_FOUND);
    auto choices = parse_choices(*body, *show->model);
    // Another model is refused here, before anything starts; the restore checks again.
    console::MixerModel const* model = nullptr;
    try {
      MixerBridge::Operation<console::MixerModel const*> identify = &identified_model;
      model = co_await _bridge.invoke(std::move(identify));
    } catch (LinkError const&) {
    }
    if (!model) co_return error_response(503, CONSOLE_UNREACHABLE);
    require_same_model(*show, *model);
    if (!_restore.start(std::move(*show), std::move(choices))) co_return error_response(409, RESTORE_RUNNING);
    co_return ok_answer("restore", progress_json(_restore.progress()));
  }

  net::awaitable<HttpResponse> restore_progress(HttpRequest) {
    auto body = progress_json(_restore.progress());
    body["ok"] = true;
    co_return json_response(body);
  }

 private:
  // The show `id`, or nothing for an id the store never made or a show that is not there.
  net::awaitable<std::optional<ShowFile>> load(std::string id) {
    if (!valid_show_id(id)) co_return std::nullopt;
    auto job = loading(_store, std::move(id));
    co_return co_await run_blocking(_pool, std::move(job));
  }

  net::awaitable<std::optional<HttpResponse>> access_refusal(HttpRequest const& request) {
    co_return co_await service::access_refusal(_settings.check_access_pin, request);
  }

  net::thread_pool& _pool;
  MixerBridge& _bridge;
  ShowRestore& _restore;
  ShowApiSettings _settings;
  ShowStore _store;
  // Held from reading a show file to writing it; only changing requests take it.
  AsyncMutex _changes;
};

}  // namespace

void register_show_routes(Router& router, net::any_io_executor executor, net::thread_pool& pool, MixerBridge& bridge,
                          ShowRestore& restore, ShowApiSettings settings) {
  auto api = std::make_shared<ShowApi>(std::move(executor), pool, bridge, restore, std::move(settings));
  auto route = [api](auto member) {
    return [api, member](HttpRequest request) { return ((*api).*member)(std::move(request)); };
  };
  // Routes with fixed names come before those that take an id.
  router.add({"GET"}, "/api/shows", route(&ShowApi::list));
  router.add({"POST"}, "/api/shows", route(&ShowApi::save));
  router.add({"GET"}, "/api/shows/restauracao", route(&ShowApi::restore_progress));
  router.add({"POST"}, "/api/shows/importar", route(&ShowApi::import));
  router.add({"POST"}, "/api/shows/comparar", route(&ShowApi::compare));
  router.add({"PUT"}, "/api/shows/{id}", route(&ShowApi::rename));
  router.add({"DELETE"}, "/api/shows/{id}", route(&ShowApi::remove));
  router.add({"GET"}, "/api/shows/{id}/arquivo", route(&ShowApi::download));
  router.add({"POST"}, "/api/shows/{id}/previa", route(&ShowApi::preview));
  router.add({"POST"}, "/api/shows/{id}/restaurar", route(&ShowApi::restore));
}

}  // namespace qelvo::service
