/*
 * Translates between media payloads and plain values. Status and detail payloads are each decoded
 * in one call, while library records arrive in chunks: the buffer collects them until a body is
 * complete, and that body then goes to the entry parser, which has its name decoded. Payloads that
 * do not fit yield an empty optional instead of an exception. The remaining functions build
 * request payloads and keep no state.
 */
#include "console/protocol/media_frames.hpp"

#include <algorithm>

#include "console/protocol/text.hpp"

namespace qelvo::console {

namespace {

constexpr std::uint8_t RECORD_START[] = {0xAA, 0x00};
constexpr std::size_t MINIMUM_BODY = 9;
// Equal to the minimum body size, so the shortest accepted body has an empty name.
constexpr std::size_t NAME_OFFSET = 9;
// The share of zero high bytes from which a name is read as UTF-16LE.
constexpr double UTF16_ZERO_RATIO = 0.3;

std::optional<std::string_view> source_name(std::uint8_t code) {
  for (auto const& [known, name] : MEDIA_SOURCE_CODES) {
    if (known == code) return name;
  }
  return std::nullopt;
}

double zero_ratio(std::span<const std::uint8_t> bytes) {
  std::size_t zeros = 0;
  for (std::size_t i = 1; i < bytes.size(); i += 2) zeros += bytes[i] == 0;
  // The divisor is the number of odd offsets; the floor of 1 avoids dividing by zero for spans
  // shorter than two bytes.
  return static_cast<double>(zeros) / static_cast<double>(std::max<std::size_t>(1, bytes.size() / 2));
}

// Puts the id low byte first: 0x0102 with kind 1 becomes 00 00 D1 02 01 D2 01 00 D0. The kind byte
// is what separates a file request from a folder request.
Bytes id_request(std::uint16_t id, std::uint8_t kind) {
  return {0x00, 0x00, 0xD1, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), 0xD2, kind,
          0x00, 0xD0};
}

}  // namespace

std::optional<PlayerDetail> parse_player_detail(std::span<const std::uint8_t> payload) {
  if (payload.size() < 10 || payload[0] != media_kind::PLAYER_DETAIL) return std::nullopt;
  // Minutes and seconds are separate bytes, so 03 and 2D (45) give 225 seconds. The id has its
  // high byte first: 01 02 is 258.
  return PlayerDetail{payload[2] * 60 + payload[3], (payload[6] << 8) | payload[7]};
}

std::optional<MediaStatus> parse_media_status(std::span<const std::uint8_t> payload) {
  if (payload.size() < 3 || payload[0] != media_kind::STATUS) return std::nullopt;
  auto const source = source_name(payload[1]);
  int const code = payload[2];
  if (!source || (code != 1 && code != 2 && code != 3 && code != 5)) return std::nullopt;
  MediaStatus status;
  status.source = std::string(*source);
  status.code = code;
  status.connected = code >= 2;
  status.playing = code == 2;
  status.recording = status.source == "recorder" && code == 5;
  // Reads up to offset 10 without a check of its own, so call it only after the payload is known
  // to hold 11 bytes. The player branch asks for 12 because it also reads the flag at offset 11.
  auto const elapsed = [&] { return payload[9] * 60 + payload[10]; };
  if (status.source == "player" && payload.size() >= 12) {
    status.track_index = payload[7];
    status.elapsed_seconds = elapsed();
    status.repeat_one = (payload[11] & 0x08) != 0;
  } else if (status.source == "recorder" && payload.size() >= 11) {
    status.elapsed_seconds = elapsed();
  }
  return status;
}

// An empty result can mean that the payload was no chunk, that the data was dropped, or that more
// chunks are needed. Bytes stay in the buffer between calls only in the last case or when a
// foreign payload is ignored.
std::optional<Bytes> LibraryRecordBuffer::add(std::span<const std::uint8_t> payload) {
  if (payload.size() < 3 || payload[0] != media_kind::LIBRARY_CHUNK) return std::nullopt;
  // The declared count is capped by the bytes present, so a chunk that claims too much cannot
  // cause a read past the payload.
  std::size_t const count = std::min<std::size_t>(payload[1], payload.size() - 2);
  _buffer.insert(_buffer.end(), payload.begin() + 2, payload.begin() + 2 + static_cast<std::ptrdiff_t>(count));
  if (_buffer.size() < 3 || !std::equal(std::begin(RECORD_START), std::end(RECORD_START), _buffer.begin())) {
    _buffer.clear();
    return std::nullopt;
  }
  std::size_t const length = _buffer[2];
  // The length excludes the three bytes before the body: AA 00 0B is complete at 14 bytes.
  if (_buffer.size() < 3 + length) return std::nullopt;
  Bytes body(_buffer.begin() + 3, _buffer.begin() + 3 + static_cast<std::ptrdiff_t>(length));
  _buffer.clear();
  return body;
}

std::optional<MediaEntry> parse_library_body(std::span<const std::uint8_t> body) {
  if (body.size() < MINIMUM_BODY) return std::nullopt;
  MediaEntry entry;
  entry.id = (body[7] << 8) | body[8];
  entry.name = decode_library_name(body.subspan(NAME_OFFSET));
  entry.flags = body[3];
  entry.track = (body[3] & 0x01) != 0;
  entry.position = body[2];
  return entry;
}

std::string decode_library_name(std::span<const std::uint8_t> raw) {
  auto candidate = raw;
  double ratio = zero_ratio(raw);
  if (raw.size() > 1) {
    // A stray first byte puts the zero high bytes of UTF-16LE at even offsets.
    auto const shifted = raw.subspan(1);
    // Strictly greater, so a tie keeps the unshifted bytes. For 01 41 00 42 00 the ratio is 0 as
    // it stands and 1 after the shift, so the first byte is skipped.
    if (double const shifted_ratio = zero_ratio(shifted); shifted_ratio > ratio) {
      candidate = shifted;
      ratio = shifted_ratio;
    }
  }
  if (ratio >= UTF16_ZERO_RATIO) {
    std::size_t end = candidate.size();
    // Steps by whole units, because a zero high byte followed by a zero low byte of the next unit
    // is not a terminator.
    for (std::size_t i = 0; i + 1 < candidate.size(); i += 2) {
      if (candidate[i] == 0 && candidate[i + 1] == 0) {
        end = i;
        break;
      }
    }
    return trim_white_space(decode_utf16le_lossy(candidate.first(end)));
  }
  // Goes back to the raw bytes, since a shift matters only for UTF-16LE. Without a zero byte the
  // whole span is decoded.
  auto const zero = std::find(raw.begin(), raw.end(), std::uint8_t{0});
  return trim_white_space(decode_utf8_lossy(raw.first(static_cast<std::size_t>(zero - raw.begin()))));
}

std::optional<Bytes> select_source_payload(std::string_view source) {
  if (source == "player") return Bytes{0x00, 0x00, 0xA8};
  if (source == "recorder") return Bytes{0x00, 0x00, 0xC8};
  if (source == "bluetooth") return Bytes(std::begin(media_payload::SOURCE_BLUETOOTH), std::end(media_payload::SOURCE_BLUETOOTH));
  if (source == "usb_audio") return Bytes{0x00, 0x00, 0xB5};
  if (source == "optical") return Bytes{0x01, 0x00, 0xC3};
  if (source == "coax") return Bytes{0x03, 0x00, 0xC3};
  return std::nullopt;
}

Bytes select_player_entry_payload(std::uint8_t entry) { return {entry, 0x00, 0xD0}; }

Bytes select_player_file_payload(std::uint16_t file_id) { return id_request(file_id, 0x01); }

Bytes open_library_folder_payload(std::uint16_t folder_id) { return id_request(folder_id, 0x02); }

Bytes library_entry_payload(std::uint8_t index) { return {index, 0x00, 0xD1, 0x08, 0x00, 0xD0}; }

}  // namespace qelvo::console
