/*
 * Turns a coroutine call for a path into one blocking HTTPS transfer on a worker thread, and hands
 * back a parsed JSON object or throws a RemoteApiError. The public calls only shape the path or
 * the body; both then go through request, which packs its own copies into a job that runs
 * exchange_now. The settings are built once in the constructor and shared read-only by those jobs,
 * so requests take no lock here.
 */
#include "service/updates/remote_api.hpp"

#include <functional>
#include <utility>

#include "async/blocking.hpp"
#include "service/logging/log_setup.hpp"
#include "service/json/json_values.hpp"
#include "service/storage/paths.hpp"
#include "service/updates/http_transfer.hpp"

namespace qelvo::service {

namespace net = boost::asio;

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Works byte by byte, so a UTF-8 letter becomes one escape for each of its bytes: "ã" (C3 A3)
// gives "%C3%A3".
void append_form_encoded(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  for (char const character : text) {
    // Where char is signed, a byte such as 0xC3 would be negative and the shift below would index
    // before the start of HEX.
    auto const c = static_cast<unsigned char>(character);
    if (unreserved(c)) {
      out.push_back(character);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
}

std::string refused_message(int status) { return "Servidor recusou a solicitação (" + std::to_string(status) + ")"; }

}  // namespace

std::string encode_form(FormParameters const& parameters) {
  std::string out;
  for (auto const& [name, value] : parameters) {
    // Each pair writes at least its "=", so `out` is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    append_form_encoded(out, name);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

std::string _error_body_message(int status, std::string_view body) {
  if (body.starts_with(BYTE_ORDER_MARK)) return refused_message(status);
  auto const parsed = parse_json(body);
  if (parsed.is_discarded() || !parsed.is_object()) return refused_message(status);
  if (auto const errors = parsed.find("errors"); errors != parsed.end() && errors->is_object()) {
    for (auto const& [field, messages] : errors->items()) {
      // The first field with a non-empty array wins and other shapes are skipped: {"a": [], "b":
      // ["x", "y"]} gives "x". When no field qualifies, `message` is tried next.
      if (messages.is_array() && !messages.empty()) return json_text(messages.front());
    }
  }
  if (auto const message = parsed.find("message"); message != parsed.end()) {
    auto text = trim(json_text(*message));
    if (!text.empty()) return text;
  }
  return refused_message(status);
}

namespace {

struct Exchange {
  std::string method;
  std::string path;  // with its query
  // Absent for a GET, set for a POST.
  std::optional<std::string> body;
};

// The blocking half of a request, on a worker thread.
Json exchange_now(std::string const& base_url, RemoteApiOptions const& options,
                  std::shared_ptr<TrustedTls const> const& tls, Exchange const& exchange) {
  TransferRequest request;
  request.method = exchange.method;
  request.url = base_url + exchange.path;
  request.headers = {"Accept: application/json", "Content-Type: application/json"};
  request.body = exchange.body;
  request.timeout = options.timeout;
  request.tls = tls;
  request.stop = options.stop;

  std::string answer;
  bool too_large = false;
  auto const outcome = perform_transfer(request, [&](std::string_view piece) {
    // Checked before appending, so `answer` never grows past the limit; an answer of exactly that
    // size still passes.
    if (answer.size() + piece.size() > MAX_ANSWER_BYTES) {
      too_large = true;
      return false;
    }
    answer.append(piece);
    return true;
  });

  // An error status wins over a body that is too large or broken, so the caller can still read the
  // status from the exception.
  if (outcome.status >= 400 && outcome.status <= 599) {
    auto const status = static_cast<int>(outcome.status);
    // An error body that could not be read whole says nothing more than the status.
    throw RemoteApiError(outcome.completed ? _error_body_message(status, answer) : refused_message(status), status);
  }
  // Tested ahead of `completed`, so that an answer cut off for its size is reported as invalid and
  // not as an unreachable server.
  if (too_large) throw RemoteApiError(options.invalid_response_message);
  if (!outcome.completed) {
    logger(REMOTE_API_LOGGER)
        ->warn("Falha HTTPS em {} {}{}: {}", exchange.method, base_url, exchange.path, outcome.error);
    throw RemoteApiError(options.unreachable_message);
  }
  if (answer.starts_with(BYTE_ORDER_MARK)) throw RemoteApiError(options.invalid_response_message);
  auto parsed = parse_json(answer);
  // Callers look members up directly in the result, so an array, a number or a bare string counts
  // as an invalid response too.
  if (parsed.is_discarded() || !parsed.is_object()) throw RemoteApiError(options.invalid_response_message);
  return parsed;
}

}  // namespace

JsonApiClient::JsonApiClient(net::thread_pool& workers, std::string base_url, RemoteApiOptions options)
    : _workers(&workers) {
  while (base_url.ends_with('/')) base_url.pop_back();
  // With the trailing slashes gone, a path that starts with "/" joins with a single one. The CA
  // bundle is read here, once for each client.
  _settings = std::make_shared<Settings const>(Settings{std::move(base_url), std::move(options), trusted_ssl_context()});
}

net::awaitable<Json> JsonApiClient::get(std::string path, FormParameters parameters) const {
  // The "?" is added without looking, so a `path` given together with parameters must not hold a
  // query already.
  if (!parameters.empty()) path += "?" + encode_form(parameters);
  co_return co_await request("GET", std::move(path), std::nullopt);
}

net::awaitable<Json> JsonApiClient::post(std::string path, Json payload) const {
  auto body = payload.dump(-1, ' ', true);
  co_return co_await request("POST", std::move(path), std::move(body));
}

net::awaitable<Json> JsonApiClient::request(std::string method, std::string path,
                                            std::optional<std::string> body) const {
  // Named before the co_await and owning its copies (see run_blocking).
  std::function<Json()> job = [settings = _settings, exchange = Exchange{std::move(method), std::move(path),
                                                                         std::move(body)}] {
    // The captured share of the settings keeps the base URL, options and TLS roots alive even if
    // the client goes first.
    return exchange_now(settings->base_url, settings->options, settings->tls, exchange);
  };
  co_return co_await run_blocking(*_workers, std::move(job));
}

}  // namespace qelvo::service
