#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/types.hpp"

namespace qelvo::console {

// First payload byte of a media frame (command 0x71) from the console.
namespace media_kind {
inline constexpr std::uint8_t STATUS = 0x02;
inline constexpr std::uint8_t PLAYER_DETAIL = 0x80;
inline constexpr std::uint8_t LIBRARY_CHUNK = 0x82;
}  // namespace media_kind

// The player's current file, as the console announces it on a track change.
struct PlayerDetail {
  int duration_seconds = 0;
  int file_id = 0;
  bool operator==(PlayerDetail const&) const = default;
};

// A 0x71 payload of at least 10 bytes starting with 0x80; anything else is not a detail.
std::optional<PlayerDetail> parse_player_detail(std::span<const std::uint8_t> payload);

// Source code of a status report -> source name. These codes differ from the bytes that select
// a source; a code not listed here (USB audio, optical) makes the report no status at all.
inline constexpr std::pair<std::uint8_t, std::string_view> MEDIA_SOURCE_CODES[] = {
    {2, "player"}, {5, "recorder"}, {6, "bluetooth"}, {10, "coax"}};

// One status report of the media unit. The optional members are present only when the payload
// (or, for the detail, this client) carried them.
struct MediaStatus {
  std::string source;
  int code = 0;
  bool connected = false;
  bool playing = false;
  bool recording = false;
  std::optional<int> track_index;
  std::optional<int> elapsed_seconds;
  std::optional<bool> repeat_one;
  std::optional<int> duration_seconds;
  std::optional<int> file_id;
  bool operator==(MediaStatus const&) const = default;
};

// A 0x71 status payload: at least 3 bytes, kind 0x02, a known source code and state code 1, 2,
// 3 or 5. Anything else is not a status. The detail members are the caller's to add.
std::optional<MediaStatus> parse_media_status(std::span<const std::uint8_t> payload);

// One file or folder of the USB library, with a folder's content in console order.
struct MediaEntry {
  int id = 0;
  std::string name;
  bool track = false;  // bit 0 of the flags
  int flags = 0;
  int position = 0;  // 1-based, in its folder
  std::vector<MediaEntry> children;
  bool operator==(MediaEntry const&) const = default;
};

// Joins the data of library chunk frames into one record (AA 00, length, body).
class LibraryRecordBuffer {
 public:
  // Takes one 0x71 payload; the record's body once it is complete. Payloads that are not
  // library chunks are ignored; data that cannot start a record is dropped.
  std::optional<Bytes> add(std::span<const std::uint8_t> payload);

 private:
  Bytes _buffer;
};

// The entry of a record body, or nothing when the body is too short to hold one.
std::optional<MediaEntry> parse_library_body(std::span<const std::uint8_t> body);

// A name as the console writes it: UTF-16LE (perhaps after one stray byte) or UTF-8,
// zero-terminated, told apart by the share of zero bytes at odd offsets.
std::string decode_library_name(std::span<const std::uint8_t> raw);

// The 0x72 payloads of the media unit's commands.
namespace media_payload {
inline constexpr std::uint8_t PLAYER_PLAY[] = {0x00, 0x00, 0xA0};
inline constexpr std::uint8_t PLAYER_PAUSE[] = {0x00, 0x00, 0xA1};
inline constexpr std::uint8_t PLAY_PAUSE[] = {0x00, 0x00, 0xA2};
inline constexpr std::uint8_t PREVIOUS[] = {0x00, 0x00, 0xA4};
inline constexpr std::uint8_t NEXT[] = {0x00, 0x00, 0xA6};
inline constexpr std::uint8_t TOGGLE_REPEAT_ONE[] = {0x00, 0x00, 0xAA};
inline constexpr std::uint8_t TOGGLE_RECORDING[] = {0x00, 0x00, 0xE0};
inline constexpr std::uint8_t SOURCE_BLUETOOTH[] = {0x00, 0x00, 0xC7};  // also the pairing request
}  // namespace media_payload

// Source name -> the payload that selects it; nothing for an unknown name (taken as given).
std::optional<Bytes> select_source_payload(std::string_view source);
Bytes select_player_entry_payload(std::uint8_t entry);
// The id travels low byte first here, unlike in the console's records.
Bytes select_player_file_payload(std::uint16_t file_id);
Bytes open_library_folder_payload(std::uint16_t folder_id);
Bytes library_entry_payload(std::uint8_t index);

}  // namespace qelvo::console
