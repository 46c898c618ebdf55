/*
 * Pins how packed meter words become levels per section and how live meter frames map to channel
 * banks. meter_layout decides which parameter words a model needs; all_words fills a map from that
 * same layout, and decode_meter_parameters unpacks it, cuts it to the requested counts or reports
 * absent words. Tests change or erase chosen words in that full map, so a failure points at a
 * position. The frame tests stand apart: they go from framed bytes to bank, offset and indexed
 * values.
 */
#include "console/protocol/meters.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "errors.hpp"
#include "console/protocol/commands.hpp"
#include "support/expect_error.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using qelvo::testing::hex;

std::vector<ParameterNumber> span_of(int first, int last) {
  std::vector<ParameterNumber> out;
  for (int n = first; n <= last; ++n) out.push_back(static_cast<ParameterNumber>(n));
  return out;
}

// Keeps the given order instead of sorting, because meter order is not numeric: the 32-input
// layout puts 2864 before 2854.
std::vector<ParameterNumber> joined(std::initializer_list<std::vector<ParameterNumber>> parts) {
  std::vector<ParameterNumber> out;
  for (auto const& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every word of the layout, each holding `word`.
ParameterMap all_words(int input_count, bool is_32, ParameterValue word = 0) {
  ParameterMap values;
  // Taking the keys from meter_layout keeps the map complete for the count under test, so erasing
  // one key leaves exactly that word missing.
  for (ParameterNumber n : meter_layout(input_count, is_32).parameters()) values[n] = word;
  return values;
}

TEST(meter_layout, lists_each_model_s_meter_words_in_meter_order) {
  struct Case {
    std::string_view name;
    int input_count;
    bool is_32;
    std::vector<ParameterNumber> words;
  };
  // A word carries two levels, so 16 inputs fill words 2 to 9, and 15 inputs still need the eighth
  // word. Word 14 is digital, 41 and 42 effects, 43 to 46 auxiliaries and 47 the masters. With 32
  // inputs there are 16 input words, digital word 18, four effect words, seven auxiliary words and
  // 47, which makes 29.
  const Case cases[] = {
      {"16 inputs", 16, false, joined({span_of(2, 9), {14, 41, 42}, span_of(43, 47)})},
      {"20 inputs", 20, false, joined({span_of(2, 11), {14, 41, 42}, span_of(43, 47)})},
      {"24 inputs", 24, false, joined({span_of(2, 13), {14, 41, 42}, span_of(43, 47)})},
      {"odd count rounds up", 15, false, joined({span_of(2, 9), {14, 41, 42}, span_of(43, 47)})},
      {"32 inputs", 32, true, joined({span_of(2, 18), span_of(2864, 2867), span_of(2854, 2860), {47}})},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(meter_layout(c.input_count, c.is_32).parameters(), c.words);
  }
  EXPECT_EQ(meter_layout(16, false).parameters().size(), 16U);
  EXPECT_EQ(meter_layout(20, false).parameters().size(), 18U);
  EXPECT_EQ(meter_layout(24, false).parameters().size(), 20U);
  EXPECT_EQ(meter_layout(32, true).parameters().size(), 29U);
}

TEST(decode_meter_parameters, unpacks_signed_low_then_high_bytes) {
  ParameterMap values = all_words(16, false);
  // Word 2 covers channels 1 and 2: the low byte FB is -5 as a signed byte and the high byte 05 is
  // 5. Word 9 covers channels 15 and 16, with 80 and 7F as the two extremes, -128 and 127.
  values[2] = 0x05FB;
  values[9] = 0x7F80;
  values[14] = 0xFF01;
  values[43] = 0x0102;
  values[46] = 0x0807;
  values[47] = 0x8000;
  const MeterSnapshot snapshot = decode_meter_parameters(values);

  std::vector<int> inputs(16, 0);
  inputs[0] = -5;
  inputs[1] = 5;
  inputs[14] = -128;
  inputs[15] = 127;
  EXPECT_EQ(snapshot.inputs(), inputs);
  EXPECT_EQ(snapshot.digital(), (std::vector<int>{1, -1}));
  EXPECT_EQ(snapshot.effects(), (std::vector<int>{0, 0}));
  EXPECT_EQ(snapshot.auxiliaries(), (std::vector<int>{2, 1, 0, 0, 0, 0, 7, 8}));
  EXPECT_EQ(snapshot.masters(), (std::vector<int>{0, -128}));
  EXPECT_EQ(snapshot.masters(), snapshot.master_levels);
}

TEST(decode_meter_parameters, takes_the_larger_byte_of_each_effect_word) {
  struct Case {
    std::string_view name;
    ParameterValue word;
    int level;
  };
  // Bytes are compared as signed values: in 0x10F0 the low byte F0 is -16, so the level is 16,
  // whereas an unsigned comparison would pick F0.
  const Case cases[] = {
      {"high byte larger", 0x10F0, 16},
      {"low byte larger", 0xF010, 16},
      {"both negative", 0x80FF, -1},
      {"both equal", 0x2121, 33},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterMap values = all_words(16, false);
    values[42] = c.word;
    EXPECT_EQ(decode_meter_parameters(values).effects(), (std::vector<int>{0, c.level}));
  }
}

TEST(decode_meter_parameters, cuts_each_section_to_the_model_s_counts) {
  struct Case {
    std::string_view name;
    int inputs, auxiliaries, effects;
    bool is_32;
    std::size_t input_levels, aux_levels, effect_levels;
  };
  // Requested counts shorten a section but cannot stretch it: 20 auxiliaries and 9 effects still
  // give the 8 and 2 of the common layout. Digital and master levels have no count, so they are
  // present even when nothing is asked.
  const Case cases[] = {
      {"16 inputs", 16, 8, 2, false, 16, 8, 2},
      {"20 inputs", 20, 8, 2, false, 20, 8, 2},
      {"24 inputs", 24, 8, 2, false, 24, 8, 2},
      {"32 inputs", 32, 14, 4, true, 32, 14, 4},
      {"odd inputs, fewer buses and effects", 15, 5, 1, false, 15, 5, 1},
      {"counts beyond the layout", 2, 20, 9, false, 2, 8, 2},
      {"nothing asked", 0, 0, 0, false, 0, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    const auto snapshot = decode_meter_parameters(all_words(c.inputs, c.is_32, 0x0201), c.inputs,
                                                  c.auxiliaries, c.effects, c.is_32);
    EXPECT_EQ(snapshot.inputs().size(), c.input_levels);
    EXPECT_EQ(snapshot.auxiliaries().size(), c.aux_levels);
    EXPECT_EQ(snapshot.effects().size(), c.effect_levels);
    EXPECT_EQ(snapshot.digital(), (std::vector<int>{1, 2}));
    EXPECT_EQ(snapshot.masters(), (std::vector<int>{1, 2}));
  }
}

TEST(decode_meter_parameters, drops_the_high_byte_of_the_last_word_for_an_odd_count) {
  ParameterMap values = all_words(15, false);
  // The low byte 09 is channel 15; the high byte 63 would be channel 16, which was not asked for.
  values[9] = 0x6309;
  const auto inputs = decode_meter_parameters(values, 15).inputs();
  ASSERT_EQ(inputs.size(), 15U);
  EXPECT_EQ(inputs.back(), 9);
}

TEST(decode_meter_parameters, reads_the_32_channel_words) {
  ParameterMap values = all_words(32, true);
  values[17] = 0x2019;    // channels 31 and 32
  values[18] = 0x0403;    // digital
  values[2867] = 0x05FA;  // effect 4
  values[2854] = 0x0201;  // aux 1 and 2
  values[2860] = 0x0E0D;  // aux 13 and 14
  values[43] = 0x7777;    // a common-layout aux word: not read here
  const auto snapshot = decode_meter_parameters(values, 32, 14, 4, true);
  EXPECT_EQ(snapshot.inputs()[30], 25);
  EXPECT_EQ(snapshot.inputs()[31], 32);
  EXPECT_EQ(snapshot.digital(), (std::vector<int>{3, 4}));
  EXPECT_EQ(snapshot.effects(), (std::vector<int>{0, 0, 0, 5}));
  EXPECT_EQ(snapshot.auxiliaries(), (std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 13, 14}));
  // Word 43 was added by the assignment above, since the 32-input layout lacks it; dropping it
  // must leave the snapshot equal.
  values.erase(43);
  EXPECT_EQ(decode_meter_parameters(values, 32, 14, 4, true), snapshot) << "word 43 is not needed";
}

TEST(decode_meter_parameters, names_the_missing_words_in_meter_order) {
  struct Case {
    std::string_view name;
    std::vector<ParameterNumber> absent;
    int inputs, auxiliaries, effects;
    bool is_32;
    std::string_view message;
  };
  // The input count limits which input words are required, but effect and auxiliary words are
  // required whatever their counts: word 42 is reported although one effect was asked for. Some
  // absent numbers are listed out of order to show that the message follows the layout, not the
  // erasures.
  const Case cases[] = {
      {"digital word", {14}, 16, 8, 2, false, "missing meter parameters: [14]"},
      {"digital and main", {47, 14}, 16, 8, 2, false, "missing meter parameters: [14, 47]"},
      {"effect word beyond the count", {42}, 16, 8, 1, false, "missing meter parameters: [42]"},
      {"aux word beyond the count", {46}, 16, 2, 2, false, "missing meter parameters: [46]"},
      {"meter-list order", {47, 43, 41, 14, 9, 2}, 16, 8, 2, false,
       "missing meter parameters: [2, 9, 14, 41, 43, 47]"},
      {"32-channel order", {47, 2854, 2864, 18, 17}, 32, 14, 4, true,
       "missing meter parameters: [17, 18, 2864, 2854, 47]"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterMap values = all_words(c.inputs, c.is_32);
    for (ParameterNumber n : c.absent) values.erase(n);
    expect_error<ProtocolError>(
        [&] { decode_meter_parameters(values, c.inputs, c.auxiliaries, c.effects, c.is_32); }, c.message);
  }
  expect_error<ProtocolError>([] { decode_meter_parameters({}, 2, 0, 0); },
                              "missing meter parameters: [2, 14, 41, 42, 43, 44, 45, 46, 47]");
}

TEST(decode_meter_parameters, refuses_negative_counts) {
  // The map is complete, so the error can come from the negative count alone.
  const ParameterMap values = all_words(16, false);
  expect_error<ValueError>([&] { decode_meter_parameters(values, -1); }, "meter counts cannot be negative");
  expect_error<ValueError>([&] { decode_meter_parameters(values, 16, -1); }, "meter counts cannot be negative");
  expect_error<ValueError>([&] { decode_meter_parameters(values, 16, 8, -2); }, "meter counts cannot be negative");
}

TEST(parse_meter_frame, keeps_each_status_bank_whole) {
  struct Case {
    std::uint8_t command;
    int bank;
    std::size_t offset;
  };
  // The bank is the command minus 0x71 and the offset is the bank times the payload length, so
  // bank 2 with three bytes starts at 6 and an empty payload gives 0.
  const Case cases[] = {{0x71, 0, 0}, {0x72, 1, 3}, {0x73, 2, 6}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.bank);
    const Bytes raw = build_frame(c.command, hex("00 7F FF"));
    const MeterFrame frame = parse_meter_frame(raw);
    EXPECT_EQ(frame, parse_meter_frame(parse_frame(raw)));
    EXPECT_EQ(frame, parse_meter_frame(view_frame(raw)));
    EXPECT_EQ(frame.bank, c.bank);
    EXPECT_EQ(frame.payload, hex("00 7F FF"));
    EXPECT_EQ(frame.values(), hex("00 7F FF"));
    EXPECT_EQ(frame.channel_offset(), c.offset);
    const std::map<std::size_t, std::uint8_t> indexed{
        {c.offset, 0x00}, {c.offset + 1, 0x7F}, {c.offset + 2, 0xFF}};
    EXPECT_EQ(frame.indexed_values(), indexed);
  }
  const MeterFrame empty = parse_meter_frame(build_frame(0x73));
  EXPECT_EQ(empty.channel_offset(), 0U);
  EXPECT_TRUE(empty.indexed_values().empty());
}

TEST(parse_meter_frame, refuses_other_commands) {
  // 0x70 and 0x74 sit just outside the accepted 0x71 to 0x73.
  for (std::uint8_t command : {0x00, 0x06, 0x25, 0x70, 0x74, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(command));
    expect_error<ProtocolError>([&] { parse_meter_frame(build_frame(command, {0x01})); },
                                "frame is not a meter update");
  }
  // The command is a meter one and the length fits, so the zero CRC is what gets it refused.
  expect_error<ProtocolError>([] { parse_meter_frame(hex("80 03 71 00 00")); },
                              "CRC mismatch: received 0x0000, calculated 0xFCB0");
}

TEST(request_meter_stream, is_the_object_name_request) {
  for (int index : {0, 5, 63}) EXPECT_EQ(request_meter_stream(index), request_object_name(index));
  expect_error<ValueError>([] { request_meter_stream(64); }, "object-name index must be between 0 and 63");
}

}  // namespace
}  // namespace qelvo::console
