/*
 * Splits a request target into path and query and looks up parameters and headers by name. Lookups
 * return the first match, and nothing when there is none.
 */
#include "service/http/http_message.hpp"

#include <boost/beast/core/string.hpp>
#include <boost/url/params_view.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/parse_query.hpp>

namespace qelvo::service {

namespace urls = boost::urls;

TargetParts split_target(std::string_view target) {
  if (auto const url = urls::parse_origin_form(target)) return {url->path(), std::string(url->encoded_query())};
  auto const question = target.find('?');
  // Without a question mark the position is npos, so substr takes the whole target as the path.
  TargetParts parts{std::string(target.substr(0, question)), {}};
  if (question != std::string_view::npos) parts.query = std::string(target.substr(question + 1));
  return parts;
}

std::optional<std::string> HttpRequest::query_parameter(std::string_view name) const {
  if (!urls::parse_query(query)) return std::nullopt;
  // Decoded with "+" as a blank, as forms send it.
  for (auto const& parameter : urls::params_view(query)) {
    // A parameter without an equals sign, as in "?full", yields an empty string, which tells it
    // apart from an absent one.
    if (parameter.key == name) return parameter.has_value ? parameter.value : std::string();
  }
  return std::nullopt;
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
  for (auto const& [key, value] : headers) {
    if (boost::beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace qelvo::service
