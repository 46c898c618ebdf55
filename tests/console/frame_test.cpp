#include "console/protocol/frame.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "errors.hpp"
#include "support/expect_error.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using qelvo::testing::hex;
using qelvo::testing::to_hex;

constexpr std::uint16_t crc_of_text(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(text[i]);
  return crc16_modbus(std::span(bytes).first(text.size()));
}

static_assert(crc_of_text("123456789") == 0x4B37, "the table is usable at compile time");

TEST(crc16_modbus, matches_published_check_values) {
  struct Case {
    std::string_view name, bytes;
    std::uint16_t crc;
  };
  const Case cases[] = {
      {"empty", "", 0xFFFF},
      {"check text 123456789", "31 32 33 34 35 36 37 38 39", 0x4B37},
      {"identity request body", "80 04 00 00", 0x2568},
      {"empty command 1 body", "80 03 01", 0x18B1},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(crc16_modbus(hex(c.bytes)), c.crc);
  }
}

// The definition, bit by bit, to check the sliced tables against.
std::uint16_t bitwise_crc(std::span<const std::uint8_t> data) {
  unsigned crc = 0xFFFF;
  for (std::uint8_t byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1U) ? (crc >> 1) ^ 0xA001U : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

TEST(crc16_modbus, agrees_with_the_bitwise_definition_at_every_length) {
  Bytes data;
  std::uint32_t state = 12345;
  for (std::size_t length = 0; length <= MAX_FRAME_SIZE + 8; ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(crc16_modbus(data), bitwise_crc(data));
    state = state * 1103515245U + 12345U;
    data.push_back(static_cast<std::uint8_t>(state >> 16));
  }
}

TEST(build_frame, lays_out_marker_length_command_payload_and_checksum) {
  struct Case {
    std::string_view name;
    std::int64_t command;
    std::string_view payload, frame;
  };
  const Case cases[] = {
      {"identity request", 0x00, "00", "80 04 00 00 25 68"},
      {"empty command 1", 0x01, "", "80 03 01 18 B1"},
      {"call scene 3", 0x01, "03", "80 04 01 03 B4 29"},
      {"read parameter 4979", 0x06, "13 73", "80 05 06 13 73 C6 89"},
      {"write parameter 2548 = 1000", 0x03, "09 F4 03 E8", "80 07 03 09 F4 03 E8 AF 9D"},
      {"object-name request 0", 0x2E, "00", "80 04 2E 00 85 75"},
      {"scene-name request 1", 0x04, "01", "80 04 04 01 25 AB"},
      {"text query DEVNAME", 0x39, "44 45 56 4E 41 4D 45 3D 0A", "80 0C 39 44 45 56 4E 41 4D 45 3D 0A 3A DD"},
      {"highest command", 0xFF, "", "80 03 FF 98 30"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_hex(build_frame(c.command, hex(c.payload))), c.frame);
    EXPECT_EQ(to_hex(raw_command(c.command, hex(c.payload))), c.frame);
  }
  EXPECT_EQ(build_frame(0x01, {0x03}), hex("80 04 01 03 B4 29"));
  EXPECT_EQ(raw_command(0x01), hex("80 03 01 18 B1"));
}

TEST(build_frame, fills_the_length_byte_with_the_largest_payload) {
  const Bytes payload(MAX_PAYLOAD_SIZE, 0xAB);
  const Bytes frame = build_frame(0x03, payload);
  ASSERT_EQ(frame.size(), 257U);
  EXPECT_EQ(frame[1], 0xFF);
  EXPECT_EQ(parse_frame(frame).payload, payload);
}

TEST(build_frame, refuses_what_cannot_be_framed) {
  expect_error<ValueError>([] { build_frame(256); }, "command must fit in one byte");
  expect_error<ValueError>([] { build_frame(-1); }, "command must fit in one byte");
  expect_error<ValueError>([] { raw_command(0x1000, {0x01}); }, "command must fit in one byte");
  expect_error<ValueError>([] { build_frame(0x03, Bytes(253, 0)); }, "frame payload cannot exceed 252 bytes");
  // The command is tested first.
  expect_error<ValueError>([] { build_frame(300, Bytes(253, 0)); }, "command must fit in one byte");
}

TEST(parse_frame, splits_an_accepted_message) {
  struct Case {
    std::string_view name, message;
    std::uint8_t command;
    std::string_view payload;
  };
  const Case cases[] = {
      {"empty payload", "80 03 01 18 B1", 0x01, ""},
      {"identity request", "80 04 00 00 25 68", 0x00, "00"},
      {"write", "80 07 03 09 F4 03 E8 AF 9D", 0x03, "09 F4 03 E8"},
      {"text", "80 0C 39 44 45 56 4E 41 4D 45 3D 0A 3A DD", 0x39, "44 45 56 4E 41 4D 45 3D 0A"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes message = hex(c.message);
    const Frame frame = parse_frame(message);
    EXPECT_EQ(frame.command, c.command);
    EXPECT_EQ(to_hex(frame.payload), c.payload);
    EXPECT_EQ(frame.raw, message);
    EXPECT_EQ(parse_frame(Bytes(message)), frame) << "the moving overload agrees";
    const FrameView view = view_frame(message);
    EXPECT_EQ(view.command, c.command);
    EXPECT_EQ(view.payload.data(), message.data() + 3) << "the view borrows the message";
    EXPECT_EQ(to_hex(view.payload), c.payload);
    EXPECT_EQ(view.raw.data(), message.data());
    EXPECT_EQ(view.raw.size(), message.size());
  }
}

TEST(parse_frame, refuses_malformed_messages_with_the_first_failed_check) {
  struct Case {
    std::string_view name, message, error;
  };
  const Case cases[] = {
      {"empty", "", "frame is too short"},
      {"four bytes", "80 02 01 18", "frame is too short"},
      {"short beats marker", "81 02 01 18", "frame is too short"},
      {"marker", "81 03 01 18 B1", "invalid frame marker"},
      {"marker beats length", "81 09 01 18 B1", "invalid frame marker"},
      {"length byte too small", "80 03 01 00 18 B1", "invalid frame length"},
      {"length byte too large", "80 04 01 18 B1", "invalid frame length"},
      {"length beats checksum", "80 05 00 00 00 00", "invalid frame length"},
      {"checksum zeroed", "80 04 00 00 00 00", "CRC mismatch: received 0x0000, calculated 0x2568"},
      {"checksum byte order", "80 04 00 00 68 25", "CRC mismatch: received 0x6825, calculated 0x2568"},
      {"payload changed", "80 04 01 04 B4 29", "CRC mismatch: received 0xB429, calculated 0x7668"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<ProtocolError>([&] { parse_frame(hex(c.message)); }, c.error);
    const Bytes message = hex(c.message);
    expect_error<ProtocolError>([&] { parse_frame(std::span<const std::uint8_t>(message)); }, c.error);
    expect_error<ProtocolError>([&] { view_frame(message); }, c.error);
  }
}

TEST(parse_frame, refuses_messages_longer_than_one_frame) {
  Bytes message = build_frame(0x03, Bytes(MAX_PAYLOAD_SIZE, 0));
  message.insert(message.begin() + 3, 0x00);
  expect_error<ProtocolError>([&] { parse_frame(message); }, "invalid frame length");
}

}  // namespace
}  // namespace qelvo::console
