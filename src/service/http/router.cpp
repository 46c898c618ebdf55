/*
 * Keeps HTTP and WebSocket routes in two ordered tables and finds the handler for a request.
 * Patterns are split into segments once, when added, and matches walks them along the request
 * path. handle then runs the handler and turns its exceptions into answers, while websocket only
 * returns a pointer to the handler. That pointer and a running handler both refer to elements of
 * the tables, so routes have to be added before requests are served: a later push_back may move
 * them.
 */
#include "service/http/router.hpp"

#include <algorithm>
#include <exception>

#include "errors.hpp"
#include "service/http/json_response.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::service {

namespace {

constexpr std::string_view INTERNAL_ERROR = "Erro interno do servidor";
constexpr std::string_view METHOD_NOT_ALLOWED = "Método não permitido";

// "/a/{id}" gives "a" and "{id}". "/" gives one empty segment, so the result is never empty, and
// "/a/" gives "a" and "", which matches only a path with the trailing slash.
std::vector<std::string> split_pattern(std::string const& pattern) {
  std::vector<std::string> segments;
  std::string_view rest = pattern;
  if (rest.starts_with('/')) rest.remove_prefix(1);
  for (;;) {
    auto const slash = rest.find('/');
    segments.emplace_back(rest.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    rest.remove_prefix(slash + 1);
  }
}

// More than two characters are needed, so "{}" is compared as literal text.
bool is_capture(std::string_view segment) { return segment.size() > 2 && segment.front() == '{' && segment.back() == '}'; }
bool is_rest_capture(std::string_view segment) { return is_capture(segment) && segment.ends_with("...}"); }
std::string capture_name(std::string_view segment) {
  segment = segment.substr(1, segment.size() - 2);
  if (segment.ends_with("...")) segment.remove_suffix(3);
  return std::string(segment);
}

bool matches(std::vector<std::string> const& segments, std::string_view path,
             std::map<std::string, std::string, std::less<>>& captures) {
  if (!path.starts_with('/')) return false;
  path.remove_prefix(1);
  // Collected apart, so that a path failing at a later segment leaves the caller's map untouched.
  std::map<std::string, std::string, std::less<>> found;
  for (std::size_t index = 0; index < segments.size(); ++index) {
    auto const& segment = segments[index];
    // Takes all that is left, slashes included: "/files/{path...}" on "/files/a/b" captures "a/b".
    // On "/files/" it captures an empty text, but "/files" has already failed one segment earlier
    // for lack of the slash.
    if (is_rest_capture(segment)) {
      found[capture_name(segment)] = std::string(path);
      captures = std::move(found);
      return true;
    }
    auto const slash = path.find('/');
    auto const part = path.substr(0, slash);
    if (is_capture(segment)) {
      if (part.empty()) return false;
      found[capture_name(segment)] = std::string(part);
    } else if (part != segment) {
      return false;
    }
    bool const last = index + 1 == segments.size();
    // Pattern and path must end together; segments left over on either side mean no match.
    if (last || slash == std::string_view::npos) {
      if (last && slash == std::string_view::npos) {
        captures = std::move(found);
        return true;
      }
      return false;
    }
    path.remove_prefix(slash + 1);
  }
  return false;
}

bool allows(std::vector<std::string> const& methods, std::string_view method) {
  return std::ranges::any_of(methods, [&](auto const& allowed) {
    return allowed == method || (method == "HEAD" && allowed == "GET");
  });
}

}  // namespace

void Router::add(std::initializer_list<std::string_view> methods, std::string pattern, HttpHandler handler) {
  _routes.push_back(Route{{methods.begin(), methods.end()}, split_pattern(pattern), std::move(handler)});
}

void Router::add_websocket(std::string pattern, WebSocketHandler handler) {
  _sockets.push_back(SocketRoute{split_pattern(pattern), std::move(handler)});
}

boost::asio::awaitable<HttpResponse> Router::handle(HttpRequest request) const {
  bool path_known = false;
  for (auto const& route : _routes) {
    std::map<std::string, std::string, std::less<>> captures;
    if (!matches(route.segments, request.path, captures)) continue;
    if (!allows(route.methods, request.method)) {
      // The search goes on, since a later route may take the same path with this method; the flag
      // only turns a final 404 into 405.
      path_known = true;
      continue;
    }
    request.path_parameters = std::move(captures);
    // Built before the request is moved into the handler, because the log line below still needs
    // it.
    auto const what = request.method + " " + request.path;
    try {
      // Awaited inside the try, so that exceptions thrown after the handler has suspended are
      // caught too.
      co_return co_await route.handler(std::move(request));
    } catch (ValueError const& error) {
      co_return error_response(400, error.what());
    } catch (std::exception const& error) {
      logger(BACKEND_LOGGER)->error("Falha ao atender {}: {}", what, error.what());
      co_return error_response(500, INTERNAL_ERROR);
    }
  }
  co_return path_known ? error_response(405, METHOD_NOT_ALLOWED) : error_response(404, NOT_FOUND);
}

WebSocketHandler const* Router::websocket(HttpRequest& request) const {
  for (auto const& route : _sockets) {
    std::map<std::string, std::string, std::less<>> captures;
    if (matches(route.segments, request.path, captures)) {
      request.path_parameters = std::move(captures);
      return &route.handler;
    }
  }
  return nullptr;
}

}  // namespace qelvo::service
