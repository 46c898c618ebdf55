// The media unit's reads: the status report and the USB library walk.
#include <algorithm>
#include <unordered_set>

#include "console/client/mixer_shared.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/address_map.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace {

// Names asked for on the first status read of a connection: a fixed count, not the model's.
constexpr int MEDIA_OBJECT_NAME_REQUESTS = 60;
// Folders this far below the root are not opened.
constexpr int MAX_LIBRARY_DEPTH = 8;
constexpr int MAX_FOLDER_INDEX = 255;
constexpr std::string_view SYSTEM_FOLDER = "system volume information";
constexpr std::string_view RECORDINGS_PREFIX = "REC_";
// A folder that holds only the recorder's files is shown under this name.
constexpr std::string_view RECORDINGS_FOLDER = "GRAVAÇÕES";

std::string ascii_case(std::string_view text, bool upper) {
  std::string out(text);
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool holds_only_recordings(std::vector<MediaEntry> const& children) {
  bool any_track = false;
  for (auto const& child : children) {
    if (!child.track) continue;
    any_track = true;
    if (!ascii_case(child.name, true).starts_with(RECORDINGS_PREFIX)) return false;
  }
  return any_track;
}

}  // namespace

net::awaitable<MediaStatus> ZuvennMixer::read_media_status() {
  auto const request = co_await request_media_status();
  co_return co_await await_media_status(request);
}

net::awaitable<MediaStatusRequest> ZuvennMixer::request_media_status() {
  if (_model->is_32()) throw ValueError("VT32 media transport/status protocol is not confirmed");
  require_connection();
  // Anything the console sends meanwhile shows that the link is alive, whatever its media unit says.
  MediaStatusRequest request{_shared->media_statuses, _shared->frames_received, _shared->connections, {}};
  if (!_shared->object_names_requested) {
    for (int index = 0; index < MEDIA_OBJECT_NAME_REQUESTS; ++index) co_await send_raw(request_object_name(index));
    _shared->object_names_requested = true;
  }
  // Raw: the request word is a trigger, not a setting, so the cache and its guards stay out.
  co_await send_raw(console::write_parameter(MEDIA_STATUS_REQUEST_PARAMETER, 1));
  std::vector<std::int64_t> const status_words(std::begin(MEDIA_STATUS_PARAMETERS), std::end(MEDIA_STATUS_PARAMETERS));
  co_await send_raw(console::read_parameters(status_words));
  request.deadline = Clock::now() + _timing.media_status_limit;
  co_return request;
}

net::awaitable<MediaStatus> ZuvennMixer::await_media_status(MediaStatusRequest request) {
  // Held: the client may be closed while this waits, never destroyed (its owner waits for us).
  auto const shared = _shared;
  for (;;) {
    if (!_link || shared->connections != request.connection) throw NotConnectedError();
    if (shared->media_statuses != request.statuses_before) break;
    if (!co_await shared->media_status_arrived.wait_until(request.deadline)) break;
  }
  if (shared->media_statuses == request.statuses_before) {
    if (shared->frames_received != request.frames_before) throw NoMediaStatusError();
    throw TimeoutError("");
  }
  MediaStatus status = *shared->media_status;
  if (status.source == "player" && shared->media_detail) {
    status.duration_seconds = shared->media_detail->duration_seconds;
    status.file_id = shared->media_detail->file_id;
  }
  co_return status;
}

net::awaitable<std::vector<MediaEntry>> ZuvennMixer::read_media_library() {
  if (_model->is_32()) throw ValueError("VT32 media library protocol is not confirmed");
  require_connection();
  auto held = co_await _receive_lock.lock();
  co_return co_await list_media_folder(0, 0);
}

net::awaitable<ZuvennMixer::ReceivedEntry> ZuvennMixer::receive_media_entry(Duration limit) {
  auto const deadline = Clock::now() + limit;
  LibraryRecordBuffer record;
  while (auto frame = co_await wait_for_frame(deadline)) {
    if (frame->command != command::MEDIA_STATUS) continue;
    if (auto body = record.add(frame->payload)) co_return ReceivedEntry{true, parse_library_body(*body)};
  }
  co_return ReceivedEntry{};
}

net::awaitable<std::vector<MediaEntry>> ZuvennMixer::list_media_folder(std::uint16_t id, int depth) {
  std::vector<MediaEntry> entries;
  if (depth > MAX_LIBRARY_DEPTH) co_return entries;
  co_await send_raw(raw_command(command::MEDIA_CONTROL, open_library_folder_payload(id)));
  // A silent folder is empty; a first record without an entry still lets the next ones be asked.
  auto first = co_await receive_media_entry(_timing.library_first_entry);
  if (!first.arrived) co_return entries;
  std::unordered_set<int> ids;
  if (first.entry) {
    ids.insert(first.entry->id);
    entries.push_back(std::move(*first.entry));
  }
  for (int index = 1; index <= MAX_FOLDER_INDEX; ++index) {
    co_await send_raw(raw_command(command::MEDIA_CONTROL, library_entry_payload(static_cast<std::uint8_t>(index))));
    auto next = co_await receive_media_entry(_timing.library_next_entry);
    // A repeated id or a position out of step means the console has run past the folder's end.
    if (!next.entry || ids.contains(next.entry->id) || next.entry->position != index + 1) break;
    ids.insert(next.entry->id);
    entries.push_back(std::move(*next.entry));
  }
  std::erase_if(entries, [](MediaEntry const& entry) { return ascii_case(entry.name, false) == SYSTEM_FOLDER; });
  for (auto& entry : entries) {
    if (entry.track) continue;
    entry.children = co_await list_media_folder(static_cast<std::uint16_t>(entry.id), depth + 1);
    if (holds_only_recordings(entry.children)) entry.name = std::string(RECORDINGS_FOLDER);
  }
  co_return entries;
}

}  // namespace qelvo::console
