#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "console/types.hpp"

namespace qelvo::console {

inline constexpr std::uint8_t FRAME_MARKER = 0x80;
// Marker, length and command before the payload; the checksum after it.
inline constexpr std::size_t FRAME_HEADER_SIZE = 3;
inline constexpr std::size_t FRAME_CHECKSUM_SIZE = 2;
inline constexpr std::size_t FRAME_OVERHEAD = FRAME_HEADER_SIZE + FRAME_CHECKSUM_SIZE;
// The length byte counts command, payload and checksum, so one byte leaves 252 for the payload.
inline constexpr std::size_t MAX_PAYLOAD_SIZE = 0xFF - 3;
inline constexpr std::size_t MAX_FRAME_SIZE = MAX_PAYLOAD_SIZE + FRAME_OVERHEAD;

// One console message, accepted by parse_frame.
struct Frame {
  std::uint8_t command = 0;
  Bytes payload;  // may be empty
  Bytes raw;      // the whole message as received, checksum included

  bool operator==(Frame const&) const = default;
};

namespace frame_detail {
// CRC-16/MODBUS tables for slicing by eight, built at compile time: row 0 is the classic
// byte table (reflected polynomial 0xA001), row k advances a byte's CRC by k more zero bytes.
using CrcTables = std::array<std::array<std::uint16_t, 256>, 8>;
inline constexpr CrcTables CRC_TABLES = [] {
  CrcTables tables{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    unsigned crc = byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
    tables[0][byte] = static_cast<std::uint16_t>(crc);
  }
  for (std::size_t row = 1; row < tables.size(); ++row) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      const std::uint16_t previous = tables[row - 1][byte];
      tables[row][byte] = static_cast<std::uint16_t>((previous >> 8) ^ tables[0][previous & 0xFFU]);
    }
  }
  return tables;
}();
}  // namespace frame_detail

// CRC-16/MODBUS: initial value 0xFFFF, no final exclusive-or; "123456789" gives 0x4B37.
// Eight bytes per step: a full frame is checked on every received message.
constexpr std::uint16_t crc16_modbus(std::span<const std::uint8_t> data) {
  auto const& t = frame_detail::CRC_TABLES;
  unsigned crc = 0xFFFF;
  std::size_t at = 0;
  for (; at + 8 <= data.size(); at += 8) {
    crc = t[7][(crc ^ data[at]) & 0xFFU] ^ t[6][(crc >> 8) ^ data[at + 1]] ^ t[5][data[at + 2]] ^
          t[4][data[at + 3]] ^ t[3][data[at + 4]] ^ t[2][data[at + 5]] ^ t[1][data[at + 6]] ^ t[0][data[at + 7]];
  }
  for (; at < data.size(); ++at) crc = (crc >> 8) ^ t[0][(crc ^ data[at]) & 0xFFU];
  return static_cast<std::uint16_t>(crc);
}

// Marker, length, command, payload and checksum (high byte first). Fails with a ValueError
// for a command outside 0-255 or a payload longer than 252 bytes.
Bytes build_frame(std::int64_t command, std::span<const std::uint8_t> payload = {});
Bytes build_frame(std::int64_t command, std::initializer_list<std::uint8_t> payload);

// The builder for commands that have none of their own (0x01 without a scene, 0x2F, 0x72).
Bytes raw_command(std::int64_t command, std::span<const std::uint8_t> payload = {});
Bytes raw_command(std::int64_t command, std::initializer_list<std::uint8_t> payload);

// A checked frame that borrows the message's bytes: no allocation, valid while they live.
struct FrameView {
  std::uint8_t command = 0;
  std::span<const std::uint8_t> payload;
  std::span<const std::uint8_t> raw;
};

// Checks length, marker, length byte and checksum, in that order; fails with ProtocolError.
FrameView view_frame(std::span<const std::uint8_t> data);
// The same checks, copied into an owning Frame; the rvalue overload keeps the message as
// `raw` without copying it.
Frame parse_frame(std::span<const std::uint8_t> data);
Frame parse_frame(Bytes&& data);

}  // namespace qelvo::console
