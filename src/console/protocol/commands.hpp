#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/protocol/frame.hpp"
#include "console/types.hpp"

namespace qelvo::console {

inline constexpr int SCENE_COUNT = 12;             // scene indexes run from 1 to 12
inline constexpr int PROTOCOL_OBJECT_COUNT = 64;   // object indexes run from 0 to 63
inline constexpr std::size_t OBJECT_NAME_MAX_BYTES = 31;  // UTF-8 bytes, without the closing NUL

inline constexpr std::size_t MAX_WRITE_PARAMETERS = MAX_PAYLOAD_SIZE / 4;  // 63 pairs
inline constexpr std::size_t MAX_READ_PARAMETERS = MAX_PAYLOAD_SIZE / 2;   // 126 numbers
inline constexpr std::size_t MAX_COMMAND_58_PAYLOAD = 249;

// Every command number the system sends, reads or can build, named once.
namespace command {
inline constexpr std::uint8_t IDENTITY = 0x00;
inline constexpr std::uint8_t SCENE_CHANGE = 0x01;  // recall a scene; from the console: the scene changed
inline constexpr std::uint8_t WRITE = 0x03;
inline constexpr std::uint8_t SCENE_NAME = 0x04;
inline constexpr std::uint8_t READ = 0x06;
inline constexpr std::uint8_t RENAME_SCENE = 0x10;
inline constexpr std::uint8_t SAVE_SCENE = 0x11;
inline constexpr std::uint8_t PUSH = 0x25;
inline constexpr std::uint8_t OBJECT_NAME = 0x2E;
inline constexpr std::uint8_t RENAME_OBJECT = 0x2F;
inline constexpr std::uint8_t COMMAND_56 = 0x38;
inline constexpr std::uint8_t TEXT = 0x39;
inline constexpr std::uint8_t COMMAND_58 = 0x3A;
inline constexpr std::uint8_t SIGNAL_BLOCK = 0x46;
inline constexpr std::uint8_t MEDIA_STATUS = 0x71;   // status bank 0
inline constexpr std::uint8_t MEDIA_CONTROL = 0x72;  // status bank 1
inline constexpr std::uint8_t STATUS_BANK_2 = 0x73;
}  // namespace command

// A parameter number and its value as they travel on the wire.
using ParameterPair = std::pair<ParameterNumber, ParameterValue>;
// Payload order is kept (callers log and forward in console order), so a vector rather
// than a ParameterMap; a repeated number keeps its first position and takes the later value.
using ParameterPairs = std::vector<ParameterPair>;

// A write entry as callers hand it in: wide and signed, so that out-of-range numbers are
// refused with their own message instead of wrapping.
struct ParameterWrite {
  std::int64_t parameter = 0;
  std::int64_t value = 0;
};

struct MixerIdentity {
  std::uint16_t field1 = 0;
  std::uint16_t field2 = 0;
  std::uint8_t field3 = 0;
  std::string model;  // selects the console model

  bool operator==(MixerIdentity const&) const = default;
};

// A scene or object index with its name, as the console answers a name request.
struct IndexedName {
  int index = 0;
  std::string name;

  bool operator==(IndexedName const&) const = default;
};

// Parameter traffic. Each entry is range-checked before it is counted, so a bad first entry
// reports its range even in an overlong list; the empty test comes last.
Bytes write_parameter(std::int64_t parameter, std::int64_t value);
Bytes write_parameters(std::span<const ParameterWrite> pairs);
Bytes write_parameters(std::initializer_list<ParameterWrite> pairs);
Bytes write_parameters(std::span<const ParameterPair> pairs);
Bytes write_parameters(ParameterMap const& values);
Bytes read_parameters(std::span<const std::int64_t> parameters);
Bytes read_parameters(std::initializer_list<std::int64_t> parameters);
Bytes read_parameters(std::span<const ParameterNumber> parameters);

// Every parser takes a Frame, a FrameView, or the raw message (checked like parse_frame first).

// Pair parsers: command 0x06, command 0x03, and any of 0x03/0x06/0x25 respectively.
ParameterPairs parse_parameter_values(Frame const& frame);
ParameterPairs parse_parameter_values(FrameView frame);
ParameterPairs parse_parameter_values(std::span<const std::uint8_t> data);
ParameterPairs parse_write_values(Frame const& frame);
ParameterPairs parse_write_values(FrameView frame);
ParameterPairs parse_write_values(std::span<const std::uint8_t> data);
ParameterPairs parse_parameter_updates(Frame const& frame);
ParameterPairs parse_parameter_updates(FrameView frame);
ParameterPairs parse_parameter_updates(std::span<const std::uint8_t> data);

// Identity.
Bytes request_identity();
MixerIdentity parse_identity(Frame const& frame);
MixerIdentity parse_identity(FrameView frame);
MixerIdentity parse_identity(std::span<const std::uint8_t> data);

// Scenes.
Bytes request_scene_name(std::int64_t index);
IndexedName parse_scene_name(Frame const& frame);  // trailing NULs stay in the name
IndexedName parse_scene_name(FrameView frame);
IndexedName parse_scene_name(std::span<const std::uint8_t> data);
Bytes call_scene(std::int64_t index);
Bytes save_scene(std::int64_t index);
Bytes rename_scene(std::int64_t index, std::string_view name);  // name in UTF-8

// Object names.
Bytes request_object_name(std::int64_t index);
IndexedName parse_object_name(Frame const& frame);  // 0x2E or 0x2F; trailing NULs removed
IndexedName parse_object_name(FrameView frame);
IndexedName parse_object_name(std::span<const std::uint8_t> data);

// Text fields and frames the system can build but never sends.
Bytes text_command(std::string_view text);  // UTF-8 lines "key=value\n", sent as is
Bytes command_56();
Bytes command_58(std::span<const std::uint8_t> payload);
Bytes request_signal_block();

}  // namespace qelvo::console
