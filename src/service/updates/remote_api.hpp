#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "service/storage/json_files.hpp"
#include "service/updates/http_transfer.hpp"
#include "service/updates/trusted_tls.hpp"

namespace qelvo::service {

// Every network, HTTP and format failure of the release service's client. The message is shown
// to the user as it is; the status is there when the server answered with an error status.
class RemoteApiError : public std::runtime_error {
 public:
  RemoteApiError(std::string const& message, std::optional<int> status_code = std::nullopt)
      : std::runtime_error(message), _status_code(status_code) {}
  std::optional<int> status_code() const { return _status_code; }

 private:
  std::optional<int> _status_code;
};

inline constexpr char const* DEFAULT_UNREACHABLE_MESSAGE = "Não foi possível contactar o servidor do Qelvo Mixer";
inline constexpr char const* DEFAULT_INVALID_RESPONSE_MESSAGE = "Resposta inválida do servidor do Qelvo Mixer";
// Answers beyond this size are not JSON this client expects; they are refused, never held whole.
inline constexpr std::size_t MAX_ANSWER_BYTES = 8 * 1024 * 1024;

struct RemoteApiOptions {
  std::chrono::milliseconds timeout = DEFAULT_TRANSFER_TIMEOUT;  // each connection or read wait
  std::string unreachable_message = DEFAULT_UNREACHABLE_MESSAGE;
  std::string invalid_response_message = DEFAULT_INVALID_RESPONSE_MESSAGE;
  // Ends a request in flight when the owner shuts down.
  std::stop_token stop;
};

// Query parameters in the order given.
using FormParameters = std::vector<std::pair<std::string, std::string>>;

// "name=value" pairs joined by "&": unreserved characters as they are, blanks as "+", every
// other byte percent-encoded.
std::string encode_form(FormParameters const& parameters);

// The user's text for an HTTP error status: the first message of the body's `errors` object,
// else its trimmed `message`, else "Servidor recusou a solicitação (<status>)".
std::string _error_body_message(int status, std::string_view body);

// The HTTPS JSON client of the release service: JSON in, JSON objects out, the shipped CA bundle,
// fixed headers, and every failure as a RemoteApiError. Requests run on `workers`, never on the
// event loop. Nothing changes after construction, so tasks share one client.
class JsonApiClient {
 public:
  JsonApiClient(boost::asio::thread_pool& workers, std::string base_url, RemoteApiOptions options = {});

  // GET base URL + path, with `parameters` (when not empty) as its query.
  boost::asio::awaitable<Json> get(std::string path, FormParameters parameters = {}) const;
  // POST base URL + path with `payload` as compact JSON, non-ASCII as \u escapes.
  boost::asio::awaitable<Json> post(std::string path, Json payload) const;

  std::string const& base_url() const { return _settings->base_url; }
  // The TLS context built at construction, for other transfers that must trust the same roots.
  std::shared_ptr<TrustedTls const> const& tls() const { return _settings->tls; }

 private:
  struct Settings {
    std::string base_url;
    RemoteApiOptions options;
    std::shared_ptr<TrustedTls const> tls;
  };
  boost::asio::awaitable<Json> request(std::string method, std::string path, std::optional<std::string> body) const;

  boost::asio::thread_pool* _workers;
  std::shared_ptr<Settings const> _settings;
};

}  // namespace qelvo::service
