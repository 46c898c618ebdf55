#pragma once
#include <vector>

#include <nlohmann/json.hpp>

#include "console/protocol/media_frames.hpp"

namespace qelvo::service {

// The `media_status` message: its type, then the report's members in their order.
nlohmann::ordered_json media_status_message(console::MediaStatus const& status);
// The library entries as the front-end takes them: id, name, kind, flags, position, children.
nlohmann::ordered_json media_library_items(std::vector<console::MediaEntry> const& entries);

}  // namespace qelvo::service
