#pragma once
#include <cstdint>
#include <optional>

#include "service/storage/json_files.hpp"

namespace qelvo::service {

// The state document that the front-ends taking patches share, under a version that grows with
// each change. A patch goes from one version to the next, so a socket can take it only when the
// document it holds is the patch's starting one.
class StateVersions {
 public:
  // The version of `document` for a socket that receives it whole (a sync's `state`): the current
  // version when the document is the current one, else a new version that becomes current.
  std::int64_t adopt(Json const& document);
  // Makes `document` current under a new version; the previous document, if there was one.
  std::optional<Json> advance(Json document);
  std::int64_t version() const { return _version; }
  Json const* current() const { return _current ? &*_current : nullptr; }

 private:
  std::optional<Json> _current;
  std::int64_t _version = 0;
};

}  // namespace qelvo::service
