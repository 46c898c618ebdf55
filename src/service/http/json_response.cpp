/*
 * Builds the HTTP layer's JSON answers, errors included, and parses request bodies that must be
 * JSON objects.
 */
#include "service/http/json_response.hpp"

namespace qelvo::service {

HttpResponse json_response(Json const& body, unsigned status) {
  HttpResponse response;
  response.status = status;
  response.content_type = "application/json";
  // Indent -1 gives a single line; the replace handler puts U+FFFD where a string holds invalid
  // UTF-8, for which dump would otherwise throw.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

HttpResponse error_response(unsigned status, std::string_view message) {
  Json body = Json::object();
  body["ok"] = false;
  body["error"] = std::string(message);
  return json_response(body, status);
}

std::optional<Json> object_body(std::string const& body) {
  auto parsed = parse_json(body);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

}  // namespace qelvo::service
