/*
 * Numbers the shared state documents: `adopt` reuses the version for an equal document, while
 * `advance` raises it without comparing.
 */
#include "service/hub/state_versions.hpp"

#include <utility>

namespace qelvo::service {

std::int64_t StateVersions::adopt(Json const& document) {
  if (_current && *_current == document) return _version;
  _current = document;
  return ++_version;
}

std::optional<Json> StateVersions::advance(Json document) {
  ++_version;
  return std::exchange(_current, std::move(document));
}

}  // namespace qelvo::service
