/*
 * Builds the console's command frames and decodes its answers, keeping no state between calls.
 * Writes and reads stream their numbers straight into a frame buffer, whose header and CRC are
 * filled in last; the other requests assemble a small payload and hand it to build_frame.
 * Parameter, scene and object numbers are checked while still wide, before they are narrowed to
 * bytes, and refused with ValueError. An incoming frame with the wrong command or payload shape
 * raises ProtocolError, and whatever a parser returns is a copy that outlives the message.
 */
#include "console/protocol/commands.hpp"

#include <algorithm>
#include <array>

#include "errors.hpp"
#include "console/protocol/text.hpp"

namespace qelvo::console {
namespace {

constexpr std::int64_t U16_MAX = 0xFFFF;

// Takes the wide signed type so that -1 or 65536 is caught here; after narrowing they would pass
// as 65535 and 0.
bool fits_u16(std::int64_t number) { return number >= 0 && number <= U16_MAX; }

// High byte first: 1300 (0x0514) goes out as 05 14. The masks drop higher bits silently, so
// callers run fits_u16 first.
void append_u16(Bytes& out, std::int64_t number) {
  out.push_back(static_cast<std::uint8_t>((number >> 8) & 0xFF));
  out.push_back(static_cast<std::uint8_t>(number & 0xFF));
}

// Frames the payload that the walk below wrote after a 3-byte header it reserved up front,
// so a write or read frame costs one allocation.
Bytes finish_frame(Bytes out, std::uint8_t command) {
  out[0] = FRAME_MARKER;
  // The length byte counts the payload plus 3: one written pair gives 4 + 3 = 7, and a full write
  // of 63 pairs gives 252 + 3 = 255, the most a byte holds.
  out[1] = static_cast<std::uint8_t>(out.size() - FRAME_HEADER_SIZE + 3);
  out[2] = command;
  // The CRC covers header and payload, so the three header bytes must be final before this line
  // and the CRC bytes appended after it.
  const std::uint16_t crc = crc16_modbus(out);
  out.push_back(static_cast<std::uint8_t>(crc >> 8));
  out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  return out;
}

Bytes start_frame(std::size_t payload_size) {
  Bytes out;
  out.reserve(payload_size + FRAME_OVERHEAD);
  // Three zero bytes hold the header's place, so that payload bytes land behind it; finish_frame
  // overwrites them.
  out.resize(FRAME_HEADER_SIZE);
  return out;
}

template <class Pairs, class Split>
Bytes build_write(Pairs const& pairs, Split split) {
  // The reservation is capped at one full frame, so an overlong list that is about to be refused
  // does not reserve memory for all its entries.
  Bytes out = start_frame(std::min<std::size_t>(std::size(pairs), MAX_WRITE_PARAMETERS) * 4);
  std::size_t count = 0;
  for (auto const& entry : pairs) {
    const auto [parameter, value] = split(entry);
    if (!fits_u16(parameter)) throw ValueError("parameter must fit in two bytes");
    if (!fits_u16(value)) throw ValueError("value must fit in two bytes");
    // The 64th entry throws before it is appended. Repeated parameters are not merged: each counts
    // and is sent in the order given.
    if (++count > MAX_WRITE_PARAMETERS) {
      throw ValueError("a single write frame can contain at most 63 parameters");
    }
    append_u16(out, parameter);
    append_u16(out, value);
  }
  if (count == 0) throw ValueError("at least one parameter is required");
  // Moving passes on the reserved buffer, so the CRC bytes need no second allocation.
  return finish_frame(std::move(out), command::WRITE);
}

// Same walk as build_write, but with two bytes per entry, which doubles the limit to 126.
template <class Numbers>
Bytes build_read(Numbers const& parameters) {
  Bytes out = start_frame(std::min<std::size_t>(std::size(parameters), MAX_READ_PARAMETERS) * 2);
  std::size_t count = 0;
  for (auto parameter : parameters) {
    if (!fits_u16(parameter)) throw ValueError("parameter must fit in two bytes");
    if (++count > MAX_READ_PARAMETERS) {
      throw ValueError("a single read frame can contain at most 126 parameters");
    }
    append_u16(out, parameter);
  }
  if (count == 0) throw ValueError("at least one parameter is required");
  return finish_frame(std::move(out), command::READ);
}

constexpr auto SPLIT_WRITE = [](ParameterWrite const& entry) {
  return std::pair<std::int64_t, std::int64_t>{entry.parameter, entry.value};
};
constexpr auto SPLIT_PAIR = [](auto const& entry) {
  return std::pair<std::int64_t, std::int64_t>{entry.first, entry.second};
};

// Pairs in payload order; a repeated number keeps its first place and takes the later value.
// A 1024-bit filter of the numbers seen skips the search for almost every new number.
ParameterPairs pairs_of(std::span<const std::uint8_t> payload) {
  ParameterPairs pairs;
  pairs.reserve(payload.size() / 4);
  std::array<std::uint64_t, 16> seen{};
  for (std::size_t at = 0; at + 4 <= payload.size(); at += 4) {
    const auto number = static_cast<ParameterNumber>((payload[at] << 8) | payload[at + 1]);
    const auto value = static_cast<ParameterValue>((payload[at + 2] << 8) | payload[at + 3]);
    // The low ten bits of the number pick the place: bits 6-9 choose one of 16 words, bits 0-5 the
    // bit in it. Number 3184 (1024 * 3 + 112) lands in word 1, bit 48.
    std::uint64_t& slot = seen[(number >> 6) & 0x0F];
    const std::uint64_t bit = std::uint64_t{1} << (number & 0x3F);
    // A clear bit proves the number is new. A set bit proves nothing, since numbers 1024 apart
    // share one (5 and 1029), so the search decides; if it finds nothing, the pair is appended as
    // new.
    if (slot & bit) {
      auto earlier = std::find_if(pairs.begin(), pairs.end(),
                                  [number](ParameterPair const& pair) { return pair.first == number; });
      if (earlier != pairs.end()) {
        // Updating in place keeps the first position: 5=1, 9=2, 5=3 yields (5, 3), (9, 2).
        earlier->second = value;
        continue;
      }
    }
    slot |= bit;
    pairs.emplace_back(number, value);
  }
  return pairs;
}

template <std::size_t N>
ParameterPairs checked_pairs(FrameView frame, std::array<std::uint8_t, N> const& commands, const char* message) {
  const bool known = std::find(commands.begin(), commands.end(), frame.command) != commands.end();
  // A payload that ends inside a pair is refused whole, so pairs_of has no leftover bytes to drop.
  // An empty payload passes and gives an empty list.
  if (!known || frame.payload.size() % 4 != 0) throw ProtocolError(message);
  return pairs_of(frame.payload);
}

constexpr std::array<std::uint8_t, 1> READ_ANSWER{command::READ};
constexpr std::array<std::uint8_t, 1> WRITE_ECHO{command::WRITE};
constexpr std::array<std::uint8_t, 3> ANY_UPDATE{command::WRITE, command::READ, command::PUSH};

FrameView view_of(Frame const& frame) { return FrameView{frame.command, frame.payload, frame.raw}; }

void check_scene_index(std::int64_t index, const char* message) {
  if (index < 1 || index > SCENE_COUNT) throw ValueError(message);
}

// Narrows without a check: 257 would go out as 1, so callers must test the index first.
Bytes one_byte_frame(std::uint8_t command, std::int64_t byte) {
  return build_frame(command, {static_cast<std::uint8_t>(byte)});
}

// Needs at least one payload byte for the index; both callers refuse an empty payload beforehand.
IndexedName indexed_name(FrameView frame) {
  return IndexedName{frame.payload[0], decode_utf8_lossy(frame.payload.subspan(1))};
}

}  // namespace

Bytes write_parameter(std::int64_t parameter, std::int64_t value) {
  const ParameterWrite pair[] = {{parameter, value}};
  return build_write(pair, SPLIT_WRITE);
}

Bytes write_parameters(std::span<const ParameterWrite> pairs) { return build_write(pairs, SPLIT_WRITE); }

Bytes write_parameters(std::initializer_list<ParameterWrite> pairs) {
  return build_write(pairs, SPLIT_WRITE);
}

Bytes write_parameters(std::span<const ParameterPair> pairs) { return build_write(pairs, SPLIT_PAIR); }

Bytes write_parameters(ParameterMap const& values) { return build_write(values, SPLIT_PAIR); }

Bytes read_parameters(std::span<const std::int64_t> parameters) { return build_read(parameters); }

Bytes read_parameters(std::initializer_list<std::int64_t> parameters) { return build_read(parameters); }

Bytes read_parameters(std::span<const ParameterNumber> parameters) { return build_read(parameters); }

ParameterPairs parse_parameter_values(FrameView frame) {
  return checked_pairs(frame, READ_ANSWER, "frame is not a valid parameter response");
}

ParameterPairs parse_write_values(FrameView frame) {
  return checked_pairs(frame, WRITE_ECHO, "frame is not a valid parameter write");
}

ParameterPairs parse_parameter_updates(FrameView frame) {
  return checked_pairs(frame, ANY_UPDATE, "frame is not a valid parameter update");
}

Bytes request_identity() { return build_frame(command::IDENTITY, {0x00}); }

MixerIdentity parse_identity(FrameView frame) {
  auto const p = frame.payload;
  // Five bytes of fixed fields plus at least one name byte.
  if (frame.command != command::IDENTITY || p.size() < 6) {
    throw ProtocolError("frame is not a valid identity response");
  }
  auto name = p.subspan(5);
  // The name stops at the first NUL, or runs to the end of the payload if there is none.
  name = name.first(static_cast<std::size_t>(std::find(name.begin(), name.end(), 0) - name.begin()));
  return MixerIdentity{static_cast<std::uint16_t>((p[0] << 8) | p[1]),
                       static_cast<std::uint16_t>((p[2] << 8) | p[3]), p[4], decode_ascii_lossy(name)};
}

Bytes request_scene_name(std::int64_t index) {
  check_scene_index(index, "scene-name index must be between 1 and 12");
  return one_byte_frame(command::SCENE_NAME, index);
}

IndexedName parse_scene_name(FrameView frame) {
  if (frame.command != command::SCENE_NAME || frame.payload.empty()) {
    throw ProtocolError("frame is not a scene-name response");
  }
  return indexed_name(frame);
}

Bytes call_scene(std::int64_t index) {
  check_scene_index(index, "scene index must be between 1 and 12");
  return one_byte_frame(command::SCENE_CHANGE, index);
}

Bytes save_scene(std::int64_t index) {
  check_scene_index(index, "scene index must be between 1 and 12");
  return one_byte_frame(command::SAVE_SCENE, index);
}

Bytes rename_scene(std::int64_t index, std::string_view name) {
  check_scene_index(index, "scene index must be between 1 and 12");
  // Counts bytes, not characters, and must precede the copy: the buffer has room for 31 name bytes
  // besides the index and the NUL.
  if (name.size() > OBJECT_NAME_MAX_BYTES) throw ValueError("encoded scene name cannot exceed 31 bytes");
  std::array<std::uint8_t, OBJECT_NAME_MAX_BYTES + 2> payload{};
  payload[0] = static_cast<std::uint8_t>(index);
  std::copy(name.begin(), name.end(), payload.begin() + 1);  // the NUL after it is already there
  // Sends only the used part: a 4-byte name makes a payload of 1 + 4 + 1 = 6 bytes.
  return build_frame(command::RENAME_SCENE, std::span(payload).first(name.size() + 2));
}

Bytes request_object_name(std::int64_t index) {
  // Object indexes start at 0, unlike scene indexes, so 0 is valid here.
  if (index < 0 || index >= PROTOCOL_OBJECT_COUNT) {
    throw ValueError("object-name index must be between 0 and 63");
  }
  return one_byte_frame(command::OBJECT_NAME, index);
}

IndexedName parse_object_name(FrameView frame) {
  const bool known = frame.command == command::OBJECT_NAME || frame.command == command::RENAME_OBJECT;
  if (!known || frame.payload.empty()) throw ProtocolError("frame is not an object-name response");
  IndexedName result = indexed_name(frame);
  // If the name is all NULs or empty, the search returns npos, and npos + 1 wraps to 0, which
  // erases everything. Otherwise the cut falls just after the last other character; NULs inside
  // the name stay.
  result.name.erase(result.name.find_last_not_of('\0') + 1);
  return result;
}

Bytes text_command(std::string_view text) {
  // The cast only views the characters as bytes; no terminator is added.
  return build_frame(command::TEXT, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Bytes command_56() { return build_frame(command::COMMAND_56); }

Bytes command_58(std::span<const std::uint8_t> payload) {
  if (payload.size() > MAX_COMMAND_58_PAYLOAD) {
    throw ValueError("command 0x3A payload cannot exceed 249 bytes");
  }
  return build_frame(command::COMMAND_58, payload);
}

Bytes request_signal_block() { return build_frame(command::SIGNAL_BLOCK, {0x00, 0x1F}); }

// The owning and raw-message forms of every parser go through the borrowing one.
ParameterPairs parse_parameter_values(Frame const& frame) { return parse_parameter_values(view_of(frame)); }
ParameterPairs parse_parameter_values(std::span<const std::uint8_t> data) {
  return parse_parameter_values(view_frame(data));
}
ParameterPairs parse_write_values(Frame const& frame) { return parse_write_values(view_of(frame)); }
ParameterPairs parse_write_values(std::span<const std::uint8_t> data) {
  return parse_write_values(view_frame(data));
}
ParameterPairs parse_parameter_updates(Frame const& frame) { return parse_parameter_updates(view_of(frame)); }
ParameterPairs parse_parameter_updates(std::span<const std::uint8_t> data) {
  return parse_parameter_updates(view_frame(data));
}
MixerIdentity parse_identity(Frame const& frame) { return parse_identity(view_of(frame)); }
MixerIdentity parse_identity(std::span<const std::uint8_t> data) { return parse_identity(view_frame(data)); }
IndexedName parse_scene_name(Frame const& frame) { return parse_scene_name(view_of(frame)); }
IndexedName parse_scene_name(std::span<const std::uint8_t> data) {
  return parse_scene_name(view_frame(data));
}
IndexedName parse_object_name(Frame const& frame) { return parse_object_name(view_of(frame)); }
IndexedName parse_object_name(std::span<const std::uint8_t> data) {
  return parse_object_name(view_frame(data));
}

}  // namespace qelvo::console
