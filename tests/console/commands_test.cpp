/*
 * Pins the wire format of the console commands in both directions. Builders are checked against
 * complete frames, against bare payloads, at their size limits and for the order in which bad
 * arguments are reported. Parsers are fed frames made by build_frame, as owned frames, views or
 * raw bytes, and must give the same answer for each form. Frames start with 0x80 and a length byte
 * counting command, payload and two CRC bytes, so a frame is five bytes longer than its payload.
 */
#include "console/protocol/commands.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "support/expect_error.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using qelvo::testing::hex;
using qelvo::testing::to_hex;

// Building and then parsing gives a frame with a correct length and CRC, so a refusal in a test
// comes from the parser's own checks on command and payload.
Frame frame_of(std::uint8_t command, std::string_view payload) {
  return parse_frame(build_frame(command, hex(payload)));
}

// Makes a list of valid pairs in which the last one can be replaced, to place a bad pair exactly
// at or beyond a limit. With a count of 0 the list is empty and last is ignored.
std::vector<ParameterWrite> writes(std::size_t count, ParameterWrite last = {1, 1}) {
  std::vector<ParameterWrite> pairs(count, ParameterWrite{1, 1});
  if (count > 0) pairs.back() = last;
  return pairs;
}

// The same for read requests. The 64-bit elements let a test pass values such as -1 or 65536 that
// the wire type could not hold.
std::vector<std::int64_t> numbers(std::size_t count, std::int64_t last = 1) {
  std::vector<std::int64_t> out(count, 1);
  if (count > 0) out.back() = last;
  return out;
}

TEST(command_builders, produce_the_worked_frames) {
  struct Case {
    std::string_view name;
    std::function<Bytes()> build;
    std::string_view frame;
  };
  // Complete frames, CRC included, so an error shared by build_frame and parse_frame cannot hide.
  // Numbers go high byte first: 2548 = 1000 becomes 09 F4 03 E8. In the text query, nine payload
  // bytes plus three give the length 0C.
  const Case cases[] = {
      {"identity request", [] { return request_identity(); }, "80 04 00 00 25 68"},
      {"empty command 1", [] { return raw_command(command::SCENE_CHANGE); }, "80 03 01 18 B1"},
      {"call scene 3", [] { return call_scene(3); }, "80 04 01 03 B4 29"},
      {"read parameter 4979", [] { return read_parameters({4979}); }, "80 05 06 13 73 C6 89"},
      {"write parameter 2548 = 1000", [] { return write_parameter(2548, 1000); }, "80 07 03 09 F4 03 E8 AF 9D"},
      {"object-name request 0", [] { return request_object_name(0); }, "80 04 2E 00 85 75"},
      {"scene-name request 1", [] { return request_scene_name(1); }, "80 04 04 01 25 AB"},
      {"text query DEVNAME", [] { return text_command("DEVNAME=\n"); },
       "80 0C 39 44 45 56 4E 41 4D 45 3D 0A 3A DD"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_hex(c.build()), c.frame);
  }
}

TEST(command_builders, lay_out_each_payload) {
  struct Case {
    std::string_view name;
    std::function<Bytes()> build;
    std::uint8_t command;
    std::string_view payload;
  };
  // Lists keep the caller's order and their repeats, so parameter 5 is sent twice, while a map is
  // sent in ascending order. A scene name gets a NUL at its end, even when empty, but text is sent
  // without one. The names command_56 and command_58 are decimal: their codes are 0x38 and 0x3A.
  const Case cases[] = {
      {"write pairs in the given order", [] { return write_parameters({{5, 1}, {3, 0xFFFF}, {5, 2}}); }, 0x03,
       "00 05 00 01 00 03 FF FF 00 05 00 02"},
      {"write from a map, ascending", [] { return write_parameters(ParameterMap{{9, 2}, {4, 1}}); }, 0x03,
       "00 04 00 01 00 09 00 02"},
      {"write from wire pairs",
       [] { return write_parameters(ParameterPairs{{65535, 0}, {0, 65535}}); }, 0x03,
       "FF FF 00 00 00 00 FF FF"},
      {"read numbers in the given order", [] { return read_parameters({4979, 0, 65535}); }, 0x06,
       "13 73 00 00 FF FF"},
      {"read from wire numbers",
       [] { return read_parameters(std::vector<ParameterNumber>{2, 3}); }, 0x06, "00 02 00 03"},
      {"save scene 12", [] { return save_scene(12); }, 0x11, "0C"},
      {"call scene 1", [] { return call_scene(1); }, 0x01, "01"},
      {"scene-name request 12", [] { return request_scene_name(12); }, 0x04, "0C"},
      {"object-name request 63", [] { return request_object_name(63); }, 0x2E, "3F"},
      {"rename scene, NUL added", [] { return rename_scene(2, "Ação"); }, 0x10, "02 41 C3 A7 C3 A3 6F 00"},
      {"rename scene, empty name", [] { return rename_scene(12, ""); }, 0x10, "0C 00"},
      {"text sent as is", [] { return text_command("DEVNAME=Palco\nIP=\n"); }, 0x39,
       "44 45 56 4E 41 4D 45 3D 50 61 6C 63 6F 0A 49 50 3D 0A"},
      {"empty text", [] { return text_command(""); }, 0x39, ""},
      {"command 56", [] { return command_56(); }, 0x38, ""},
      {"command 58", [] { return command_58(hex("01 02")); }, 0x3A, "01 02"},
      {"signal block", [] { return request_signal_block(); }, 0x46, "00 1F"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame frame = parse_frame(c.build());
    EXPECT_EQ(frame.command, c.command);
    EXPECT_EQ(to_hex(frame.payload), c.payload);
  }
}

// The length byte can reach 255, which leaves 252 bytes of payload. That is 63 pairs of four bytes
// or 126 numbers of two, and both fill it exactly: 252 + 5 = 257 bytes in total.
TEST(command_builders, fill_a_frame_at_the_count_limits) {
  const Bytes write = write_parameters(writes(63));
  EXPECT_EQ(write.size(), 257U);
  EXPECT_EQ(write[1], 0xFF);
  const Bytes read = read_parameters(numbers(126));
  EXPECT_EQ(read.size(), 257U);
  EXPECT_EQ(read[1], 0xFF);
  // Command 58 has a lower limit of its own, 249 bytes, giving 254.
  EXPECT_EQ(command_58(Bytes(249, 7)).size(), 254U);
  // The name costs two bytes more, for the index before it and the NUL after it: 1 + 31 + 1 + 5 =
  // 38.
  EXPECT_EQ(rename_scene(1, std::string(31, 'x')).size(), 38U);
}

TEST(command_builders, refuse_bad_arguments_with_the_first_failed_check) {
  struct Case {
    std::string_view name;
    std::function<void()> build;
    std::string_view message;
  };
  // Where several things are wrong, the message shows which check ran first. Pairs are examined in
  // order and the count is tested along the way: a bad 64th pair is reported as such, whereas a
  // bad 65th is never reached, because the 64th has already broken the limit. Reads behave alike
  // around 126. Scene 257 matters because cut down to one byte it would become scene 1.
  const Case cases[] = {
      {"no pairs", [] { write_parameters(writes(0)); }, "at least one parameter is required"},
      {"parameter 65536", [] { write_parameter(65536, 0); }, "parameter must fit in two bytes"},
      {"parameter -1", [] { write_parameter(-1, 0); }, "parameter must fit in two bytes"},
      {"value -1", [] { write_parameter(0, -1); }, "value must fit in two bytes"},
      {"value 65536", [] { write_parameter(0, 65536); }, "value must fit in two bytes"},
      {"parameter before value", [] { write_parameter(65536, -1); }, "parameter must fit in two bytes"},
      {"64 pairs", [] { write_parameters(writes(64)); }, "a single write frame can contain at most 63 parameters"},
      {"64th pair out of range", [] { write_parameters(writes(64, {1, 70000})); }, "value must fit in two bytes"},
      {"bad pair after the limit", [] { write_parameters(writes(65, {-5, 0})); },
       "a single write frame can contain at most 63 parameters"},
      {"bad first pair of a long list",
       [] {
         // The list is far over the limit as well, yet the bad first pair is what gets reported.
         auto pairs = writes(100);
         pairs.front() = {1, -1};
         write_parameters(pairs);
       },
       "value must fit in two bytes"},
      {"too many map entries",
       [] {
         ParameterMap values;
         // Number and value are both in range for all 64 entries, so the count is the one thing
         // left to refuse.
         for (ParameterNumber n = 0; n < 64; ++n) values[n] = n;
         write_parameters(values);
       },
       "a single write frame can contain at most 63 parameters"},
      {"no numbers", [] { read_parameters(numbers(0)); }, "at least one parameter is required"},
      {"read 65536", [] { read_parameters({65536}); }, "parameter must fit in two bytes"},
      {"read -1", [] { read_parameters({4979, -1}); }, "parameter must fit in two bytes"},
      {"127 numbers", [] { read_parameters(numbers(127)); }, "a single read frame can contain at most 126 parameters"},
      {"127th number out of range", [] { read_parameters(numbers(127, 65536)); }, "parameter must fit in two bytes"},
      {"bad first number of a long list",
       [] {
         // The same order of checks for reads: 200 numbers are too many, but the first one fails
         // earlier.
         auto list = numbers(200);
         list.front() = -1;
         read_parameters(list);
       },
       "parameter must fit in two bytes"},
      {"scene-name index 0", [] { request_scene_name(0); }, "scene-name index must be between 1 and 12"},
      {"scene-name index 13", [] { request_scene_name(13); }, "scene-name index must be between 1 and 12"},
      {"call scene 0", [] { call_scene(0); }, "scene index must be between 1 and 12"},
      {"call scene 13", [] { call_scene(13); }, "scene index must be between 1 and 12"},
      {"call scene 257", [] { call_scene(257); }, "scene index must be between 1 and 12"},
      {"save scene 0", [] { save_scene(0); }, "scene index must be between 1 and 12"},
      {"save scene 13", [] { save_scene(13); }, "scene index must be between 1 and 12"},
      {"rename scene 13", [] { rename_scene(13, "A"); }, "scene index must be between 1 and 12"},
      {"rename index before name", [] { rename_scene(0, std::string(40, 'x')); },
       "scene index must be between 1 and 12"},
      {"32-byte scene name", [] { rename_scene(1, std::string(32, 'x')); }, "encoded scene name cannot exceed 31 bytes"},
      {"32 bytes with accents", [] { rename_scene(1, "Ação" + std::string(26, 'x')); },
       "encoded scene name cannot exceed 31 bytes"},
      {"object index 64", [] { request_object_name(64); }, "object-name index must be between 0 and 63"},
      {"object index -1", [] { request_object_name(-1); }, "object-name index must be between 0 and 63"},
      {"command 58 with 250 bytes", [] { command_58(Bytes(250, 0)); }, "command 0x3A payload cannot exceed 249 bytes"},
      {"text beyond one frame", [] { text_command(std::string(253, 'x')); }, "frame payload cannot exceed 252 bytes"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<ValueError>(c.build, c.message);
  }
}

// The result lists parameters by first appearance, and a repeat overwrites the value in place.
// From 20=1, 10=2, 20=65535 comes 20=65535 followed by 10=2.
TEST(pair_parsers, keep_payload_order_and_let_the_later_value_win) {
  struct Case {
    std::string_view name, payload;
    ParameterPairs pairs;
  };
  // 10 and 1034 differ by 1024 and so share their low ten bits. A duplicate search keyed on those
  // bits alone would merge them or lose the earlier position.
  const Case cases[] = {
      {"empty payload", "", {}},
      {"one pair", "13 73 00 05", {{4979, 5}}},
      {"payload order, not number order", "00 14 00 01 00 0A 00 02", {{20, 1}, {10, 2}}},
      {"repeat keeps its place", "00 0A 00 01 00 0A 00 02", {{10, 2}}},
      {"repeat among others", "00 14 00 01 00 0A 00 02 00 14 FF FF", {{20, 65535}, {10, 2}}},
      {"full range", "FF FF FF FF 00 00 00 00", {{65535, 65535}, {0, 0}}},
      {"numbers 1024 apart stay apart", "00 0A 00 01 04 0A 00 02", {{10, 1}, {1034, 2}}},
      {"repeat after a number 1024 apart", "00 0A 00 01 04 0A 00 02 00 0A 00 03", {{10, 3}, {1034, 2}}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_parameter_values(frame_of(0x06, c.payload)), c.pairs);
    // The bytes are kept in a local so that they outlive whatever view_frame refers to.
    const Bytes read_answer = build_frame(0x06, hex(c.payload));
    EXPECT_EQ(parse_parameter_values(view_frame(read_answer)), c.pairs);
    EXPECT_EQ(parse_write_values(frame_of(0x03, c.payload)), c.pairs);
    // The update parser takes writes, read answers and pushes alike, whereas the other two accept
    // a single command each.
    for (std::uint8_t command : {0x03, 0x06, 0x25}) {
      EXPECT_EQ(parse_parameter_updates(frame_of(command, c.payload)), c.pairs);
      EXPECT_EQ(parse_parameter_updates(build_frame(command, hex(c.payload))), c.pairs) << "from raw bytes";
    }
  }
}

TEST(pair_parsers, read_a_full_write_frame_back) {
  ParameterPairs expected;
  std::vector<ParameterWrite> pairs;
  // Numbers rise while values fall from 65535, so swapped fields or a shifted pair would not
  // compare equal. 63 pairs are the most one frame can carry.
  for (int i = 0; i < 63; ++i) {
    pairs.push_back({1000 + i, 65535 - i});
    expected.emplace_back(1000 + i, 65535 - i);
  }
  EXPECT_EQ(parse_write_values(write_parameters(pairs)), expected);
}

// A payload has to be a multiple of four bytes under a matching command. Since an empty payload is
// valid, the cases that use one can fail on the command alone.
TEST(pair_parsers, refuse_other_commands_and_ragged_payloads) {
  using Parser = ParameterPairs (*)(Frame const&);
  // The function pointer type picks the overload taking a Frame out of each parser's set.
  struct Case {
    std::string_view name;
    Parser parse;
    std::uint8_t command;
    std::string_view payload, message;
  };
  const std::string_view response = "frame is not a valid parameter response";
  const std::string_view write = "frame is not a valid parameter write";
  const std::string_view update = "frame is not a valid parameter update";
  const Case cases[] = {
      {"response: 6-byte payload", parse_parameter_values, 0x06, "00 0A 00 01 00 0B", response},
      {"response: write command", parse_parameter_values, 0x03, "00 0A 00 01", response},
      {"response: push command", parse_parameter_values, 0x25, "00 0A 00 01", response},
      {"write: 3-byte payload", parse_write_values, 0x03, "00 0A 00", write},
      {"write: read command", parse_write_values, 0x06, "00 0A 00 01", write},
      {"write: push command", parse_write_values, 0x25, "", write},
      {"update: 2-byte payload", parse_parameter_updates, 0x25, "00 0A", update},
      {"update: identity command", parse_parameter_updates, 0x00, "00 0A 00 01", update},
      {"update: scene change", parse_parameter_updates, 0x01, "", update},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<ProtocolError>([&] { c.parse(frame_of(c.command, c.payload)); }, c.message);
  }
}

// Given raw bytes, the parsers report frame errors before looking at the command: the broken
// identity frame yields a CRC error even from parse_parameter_values, which would refuse its
// command too.
TEST(raw_parsers, pass_on_the_frame_errors) {
  const Bytes broken = hex("80 04 00 00 00 00");
  const std::string_view crc = "CRC mismatch: received 0x0000, calculated 0x2568";
  expect_error<ProtocolError>([&] { parse_parameter_values(broken); }, crc);
  expect_error<ProtocolError>([&] { parse_write_values(broken); }, crc);
  // Four bytes cannot hold marker, length, command and CRC, so the size is refused before the CRC
  // is looked at.
  expect_error<ProtocolError>([&] { parse_parameter_updates(hex("80 02 01 18")); }, "frame is too short");
  expect_error<ProtocolError>([&] { parse_identity(broken); }, crc);
  expect_error<ProtocolError>([&] { parse_scene_name(hex("81 04 04 01 25 AB")); }, "invalid frame marker");
  // A length byte of 5 calls for seven bytes in all, but six are given.
  expect_error<ProtocolError>([&] { parse_object_name(hex("80 05 2E 00 85 75")); }, "invalid frame length");
}

// The payload is two 16-bit numbers, high byte first, one single byte, and a name running to the
// first NUL or to the end. Whatever follows that NUL, such as 58 59 here, is ignored.
TEST(parse_identity, reads_the_fields_and_the_model_name) {
  struct Case {
    std::string_view name, payload;
    MixerIdentity identity;
  };
  // The name is read as ASCII: C3 A7 turns into two replacement characters, not one accented
  // letter, and 7F is kept.
  const Case cases[] = {
      {"name up to the end", "01 02 03 04 05 56 54 31 36", {0x0102, 0x0304, 0x05, "VT16"}},
      {"name up to the first NUL", "FF FF 00 01 FF 4B 32 30 00 58 59", {0xFFFF, 0x0001, 0xFF, "K20"}},
      {"exactly 6 bytes, NUL name", "00 00 00 00 00 00", {0, 0, 0, ""}},
      {"exactly 6 bytes, one letter", "00 00 00 00 00 41", {0, 0, 0, "A"}},
      {"bytes above 0x7F replaced", "00 00 00 00 00 56 C3 A7 7F", {0, 0, 0, "V\uFFFD\uFFFD\x7F"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_identity(frame_of(0x00, c.payload)), c.identity);
    EXPECT_EQ(parse_identity(build_frame(0x00, hex(c.payload))), c.identity);
    const Bytes raw = build_frame(0x00, hex(c.payload));
    EXPECT_EQ(parse_identity(view_frame(raw)), c.identity);
  }
}

// Six bytes is the minimum, so five are refused. The request uses the same command with a one-byte
// payload, and the size check is what keeps it from being taken for an answer.
TEST(parse_identity, refuses_short_or_foreign_frames) {
  const std::string_view message = "frame is not a valid identity response";
  expect_error<ProtocolError>([] { parse_identity(frame_of(0x00, "01 02 03 04 05")); }, message);
  expect_error<ProtocolError>([] { parse_identity(request_identity()); }, message);
  expect_error<ProtocolError>([] { parse_identity(frame_of(0x01, "01 02 03 04 05 41")); }, message);
}

// The first payload byte is the index and the rest is the name in UTF-8. Scene names keep every
// NUL, while object names lose those at the end but keep one in the middle. The index is not
// limited here: the scene parser returns 63, although requests stop at scene 12.
TEST(name_parsers, decode_index_and_name) {
  struct Case {
    std::string_view name, payload;
    IndexedName scene, object;
  };
  // Strings with NULs are built with an explicit length, as a bare literal would end at its first
  // NUL. In the invalid case FF and the cut-off sequence E2 82 become one replacement character
  // each.
  const Case cases[] = {
      {"plain", "03 56 6F 7A", {3, "Voz"}, {3, "Voz"}},
      {"index only", "3F", {63, ""}, {63, ""}},
      {"accents", "0C 41 C3 A7 C3 A3 6F", {12, "Ação"}, {12, "Ação"}},
      {"trailing NULs kept only for scenes", "01 42 61 69 78 6F 00 00",
       {1, std::string("Baixo\0\0", 7)}, {1, "Baixo"}},
      {"inner NUL kept by both", "01 41 00 42 00", {1, std::string("A\0B\0", 4)}, {1, std::string("A\0B", 3)}},
      {"only NULs", "02 00 00", {2, std::string("\0\0", 2)}, {2, ""}},
      {"invalid sequence replaced", "05 47 FF 74 E2 82", {5, "G\uFFFDt\uFFFD"}, {5, "G\uFFFDt\uFFFD"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_scene_name(frame_of(0x04, c.payload)), c.scene);
    EXPECT_EQ(parse_scene_name(build_frame(0x04, hex(c.payload))), c.scene);
    EXPECT_EQ(parse_object_name(frame_of(0x2E, c.payload)), c.object);
    // Object names are accepted under 0x2E and 0x2F alike, and scene names under 0x04.
    EXPECT_EQ(parse_object_name(frame_of(0x2F, c.payload)), c.object);
    EXPECT_EQ(parse_object_name(build_frame(0x2E, hex(c.payload))), c.object);
    const Bytes scene = build_frame(0x04, hex(c.payload));
    const Bytes object = build_frame(0x2F, hex(c.payload));
    EXPECT_EQ(parse_scene_name(view_frame(scene)), c.scene);
    EXPECT_EQ(parse_object_name(view_frame(object)), c.object);
  }
}

// An empty payload lacks even the index byte, so it is refused although the command is right. An
// index without a name, by contrast, is valid.
TEST(name_parsers, refuse_empty_or_foreign_frames) {
  const std::string_view scene = "frame is not a scene-name response";
  const std::string_view object = "frame is not an object-name response";
  expect_error<ProtocolError>([] { parse_scene_name(frame_of(0x04, "")); }, scene);
  expect_error<ProtocolError>([] { parse_scene_name(frame_of(0x2E, "01 41")); }, scene);
  expect_error<ProtocolError>([] { parse_object_name(frame_of(0x2E, "")); }, object);
  expect_error<ProtocolError>([] { parse_object_name(frame_of(0x2F, "")); }, object);
  expect_error<ProtocolError>([] { parse_object_name(frame_of(0x04, "01 41")); }, object);
}

TEST(rename_scene, counts_encoded_bytes) {
  // Six name bytes, two for index and NUL, and five of framing make 13.
  EXPECT_EQ(rename_scene(1, "Ação").size(), 6U + 2U + 5U) << "four letters, six bytes";
  // Ação is six bytes, so 25 more letters reach the limit of 31 with just 29 letters. Counting
  // letters instead of bytes would let names through that are too long.
  const std::string longest = "Ação" + std::string(25, 'x');
  ASSERT_EQ(longest.size(), 31U);
  const Frame frame = parse_frame(rename_scene(1, longest));
  // Index, 31 name bytes and the closing NUL: the terminator is added on top of the limit and does
  // not count towards it.
  EXPECT_EQ(frame.payload.size(), 33U);
  EXPECT_EQ(frame.payload.back(), 0x00);
}

}  // namespace
}  // namespace qelvo::console
