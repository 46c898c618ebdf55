#include "service/hub/media_messages.hpp"

namespace qelvo::service {

nlohmann::ordered_json media_status_message(console::MediaStatus const& status) {
  nlohmann::ordered_json message;
  message["type"] = "media_status";
  message["source"] = status.source;
  message["code"] = status.code;
  message["connected"] = status.connected;
  message["playing"] = status.playing;
  message["recording"] = status.recording;
  if (status.track_index) message["track_index"] = *status.track_index;
  if (status.elapsed_seconds) message["elapsed_seconds"] = *status.elapsed_seconds;
  if (status.repeat_one) message["repeat_one"] = *status.repeat_one;
  if (status.duration_seconds) message["duration_seconds"] = *status.duration_seconds;
  if (status.file_id) message["file_id"] = *status.file_id;
  return message;
}

nlohmann::ordered_json media_library_items(std::vector<console::MediaEntry> const& entries) {
  auto items = nlohmann::ordered_json::array();
  for (auto const& entry : entries) {
    nlohmann::ordered_json item;
    item["id"] = entry.id;
    item["name"] = entry.name;
    item["kind"] = entry.track ? "track" : "folder";
    item["flags"] = entry.flags;
    item["position"] = entry.position;
    if (!entry.track) item["children"] = media_library_items(entry.children);
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace qelvo::service
