#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

namespace qelvo::service {

// How the service names itself: in its health answer and in its WebSocket handshake's Server header.
inline constexpr char const* SERVICE_NAME = "qelvo-mixer";

// A request as the handlers see it, free of the server library's types.
struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // as sent: path and query
  std::string path;    // percent-decoded, without the query
  std::string query;   // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::map<std::string, std::string, std::less<>> path_parameters;  // from "{name}" segments of the route
  std::string remote_address;
  std::string local_address;

  // The first value of a query parameter, decoded ("+" is a blank); a query with a malformed
  // escape has none.
  std::optional<std::string> query_parameter(std::string_view name) const;
  // A header by name, ignoring case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the answer's body is this file, streamed from disk.
  std::optional<std::filesystem::path> file;
};

using HttpHandler = std::function<boost::asio::awaitable<HttpResponse>(HttpRequest)>;

// A request target's path, percent-decoded, and its query as sent. A target that is not a valid
// origin form (a malformed escape) keeps its path as written.
struct TargetParts {
  std::string path;
  std::string query;
};
TargetParts split_target(std::string_view target);

}  // namespace qelvo::service
