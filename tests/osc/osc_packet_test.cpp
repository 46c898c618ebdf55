#include <gtest/gtest.h>

#include "service/osc/osc_packet.hpp"

namespace qelvo::service {
namespace {

using namespace std::string_literals;

TEST(OscPacket, encodes_the_bytes_of_the_osc_specification_example) {
  // "/oscillator/4/frequency" ,f 440.0, as the OSC 1.0 document spells it out.
  auto const bytes = encode_osc_message({"/oscillator/4/frequency", {440.0f}});
  EXPECT_EQ(bytes, "/oscillator/4/frequency\0,f\0\0\x43\xdc\x00\x00"s);
  EXPECT_EQ(decode_osc_packet(bytes), (std::vector<OscMessage>{{"/oscillator/4/frequency", {440.0f}}}));
}

TEST(OscPacket, round_trips_every_argument_type) {
  OscMessage const message{"/a", {std::int32_t{-5}, std::int64_t{1} << 40, 0.25f, -1.5, "Voz"s, OscBlob{1, 2, 3, 4, 5},
                                  true, false, OscNil{}, OscImpulse{}, ""s}};
  EXPECT_EQ(decode_osc_packet(encode_osc_message(message)), (std::vector<OscMessage>{message}));
}

TEST(OscPacket, flattens_nested_bundles_in_order) {
  auto const inner = encode_osc_bundle({encode_osc_message({"/b", {std::int32_t{2}}})});
  auto const outer = encode_osc_bundle({encode_osc_message({"/a", {}}), inner, encode_osc_message({"/c", {}})});
  auto const messages = decode_osc_packet(outer);
  ASSERT_TRUE(messages);
  ASSERT_EQ(messages->size(), 3u);
  EXPECT_EQ((*messages)[0].address, "/a");
  EXPECT_EQ((*messages)[1], (OscMessage{"/b", {std::int32_t{2}}}));
  EXPECT_EQ((*messages)[2].address, "/c");
  // A message without a type tag string is the old form with no arguments.
  EXPECT_EQ(decode_osc_packet("/old\0\0\0\0"s), (std::vector<OscMessage>{{"/old", {}}}));
}

TEST(OscPacket, refuses_malformed_packets) {
  auto const valid = encode_osc_message({"/ch/1/fader", {-10.0f}});
  std::string deep = encode_osc_message({"/x", {}});
  for (int i = 0; i <= OSC_BUNDLE_DEPTH_LIMIT; ++i) deep = encode_osc_bundle({deep});
  struct Case {
    char const* why;
    std::string bytes;
  };
  for (auto const& [why, bytes] : std::vector<Case>{
           {"empty", ""},
           {"not a multiple of four", valid.substr(0, valid.size() - 1)},
           {"argument cut off", valid.substr(0, valid.size() - 4)},
           {"no leading slash", "abc\0,\0\0\0"s},
           {"address without its NUL", "/abc"s},
           {"padding that is not zeros", "/ab\0,\0x\0"s},
           {"unknown type tag", "/a\0\0,q\0\0\0\0\0\0"s},
           {"type tags without a comma", "/a\0\0i\0\0\0\0\0\0\1"s},
           {"bytes after the arguments", "/a\0\0,\0\0\0\0\0\0\1"s},
           {"blob longer than the packet", "/a\0\0,b\0\0\0\0\0\x40"s},
           {"bundle element longer than the bundle", "#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x40"s},
           {"nested too deep", deep},
           {"not a message or a bundle", "#bund\0\0\0"s},
       }) {
    std::string error;
    EXPECT_FALSE(decode_osc_packet(bytes, &error)) << why;
    EXPECT_FALSE(error.empty()) << why;
  }
}

TEST(OscPacket, reads_numbers_of_every_numeric_type_and_nothing_else) {
  EXPECT_EQ(osc_number(std::int32_t{3}), 3.0);
  EXPECT_EQ(osc_number(std::int64_t{-4}), -4.0);
  EXPECT_EQ(osc_number(0.5f), 0.5);
  EXPECT_EQ(osc_number(2.5), 2.5);
  EXPECT_EQ(osc_number(true), 1.0);
  EXPECT_FALSE(osc_number("1"s));
  EXPECT_FALSE(osc_number(OscNil{}));
  EXPECT_FALSE(osc_number(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FALSE(osc_number(std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace qelvo::service
