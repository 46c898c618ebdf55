#include "console/parameters/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

namespace qelvo::console::decode {
namespace {

using Decoder = double (*)(Raw);

struct NumberCase {
  const char* name;
  Decoder decoder;
  Raw raw;
  double expected;
  const char* json;  // how the value reads in the document
};

TEST(value_decoding, decodes_numeric_words_exactly) {
  const NumberCase cases[] = {
      {"level off", &level, 0, -100.0, "-100.0"},
      {"level lowest", &level, 1, -119.9, "-119.9"},
      {"level 0 dB", &level, 1200, 0.0, "0.0"},
      {"level +10 dB", &level, 1300, 10.0, "10.0"},
      {"level -0.1 dB", &level, 1199, -0.1, "-0.1"},
      {"gain level has no off", &gain_level, 0, -120.0, "-120.0"},
      {"gain level +20 dB", &gain_level, 1400, 20.0, "20.0"},
      {"gain level tenths", &gain_level, 1237, 3.7, "3.7"},
      {"signed negative", &signed_tenths, 0x8000 + 200, -20.0, "-20.0"},
      {"signed positive", &signed_tenths, 150, 15.0, "15.0"},
      {"signed tenths", &signed_tenths, 0x8000 + 3, -0.3, "-0.3"},
      {"signed negative zero", &signed_tenths, 0x8000, -0.0, "-0.0"},
      {"frequency whole hertz", &frequency, 100, 100.0, "100.0"},
      {"frequency tenths", &frequency, 0x8000 + 1000, 100.0, "100.0"},
      {"frequency below 100 Hz", &frequency, 32965, 19.7, "19.7"},
      {"frequency high-pass off", &frequency, HIGH_PASS_OFF, 19.6, "19.6"},
      {"frequency absent", &frequency, 0, 0.0, "0.0"},
      {"pan left", &pan, 0, -1.0, "-1.0"},
      {"pan centre", &pan, 100, 0.0, "0.0"},
      {"pan right", &pan, 200, 1.0, "1.0"},
      {"pan hundredths", &pan, 101, 0.01, "0.01"},
      {"tenths", &tenths, 3, 0.3, "0.3"},
      {"tenths whole", &tenths, 100, 10.0, "10.0"},
      {"hundredths", &hundredths, 250, 2.5, "2.5"},
      {"hundredths odd", &hundredths, 333, 3.33, "3.33"},
      {"EQ gain flat", &eq_gain, 500, 0.0, "0.0"},
      {"EQ gain cut", &eq_gain, 0, -50.0, "-50.0"},
      {"EQ gain boost", &eq_gain, 625, 12.5, "12.5"},
      {"EQ Q default", &eq_q, 140, 1.4, "1.4"},
      {"EQ Q narrowest", &eq_q, 2808, 28.08, "28.08"},
      {"EQ Q rounded word", &eq_q, 70, 0.7, "0.7"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    double const value = c.decoder(c.raw);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    EXPECT_EQ(nlohmann::ordered_json(value).dump(), c.json);
  }
}

TEST(value_decoding, decodes_switches) {
  EXPECT_FALSE(flag(0));
  EXPECT_TRUE(flag(1));
  EXPECT_TRUE(flag(0xFFFF));
  EXPECT_TRUE(inverted_flag(0));
  EXPECT_FALSE(inverted_flag(1));
  EXPECT_FALSE(inverted_flag(2));
}

TEST(value_decoding, splits_send_words) {
  struct Case {
    const char* name;
    Raw raw;
    double level;
    bool pre;
  };
  const Case cases[] = {
      {"pre-fader 0 dB", 0x8000 + 1200, 0.0, true},
      {"bit 14 alone is off", 0x4000, -100.0, false},
      {"bit 14 is not part of the level", 0x4000 + 1200, 0.0, false},
      {"post-fader", 1100, -10.0, false},
      {"pre-fader off", 0x8000, -100.0, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const decoded = send(c.raw);
    EXPECT_EQ(decoded.level, c.level);
    EXPECT_EQ(decoded.pre, c.pre);
  }
}

TEST(value_decoding, reads_either_word_of_a_monitor_pair) {
  struct Case {
    const char* name;
    Raw left, right;
    bool solo, pre;
  };
  const Case cases[] = {
      {"silent", 0, 0, false, false},
      {"left level", 1200, 0, true, false},
      {"right level", 0, 1, true, false},
      {"pre flag only", 0, 0x8000, false, true},
      {"both", 0x8000 + 1200, 0x8000 + 1200, true, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto const decoded = monitor(c.left, c.right);
    EXPECT_EQ(decoded.solo, c.solo);
    EXPECT_EQ(decoded.pre, c.pre);
  }
}

TEST(value_decoding, names_filter_shapes_and_slopes) {
  struct Case {
    Raw raw;
    FilterPass pass;
    std::string_view name;
    int slope;
  };
  const Case cases[] = {
      {8, FilterPass::high, "butterworth", 12},     {10, FilterPass::high, "bessel", 12},
      {12, FilterPass::high, "linkwitz_riley", 12}, {20, FilterPass::high, "butterworth", 24},
      {22, FilterPass::high, "bessel", 24},         {24, FilterPass::high, "linkwitz_riley", 24},
      {0, FilterPass::high, "butterworth", 12},     {99, FilterPass::high, "butterworth", 24},
      {9, FilterPass::low, "butterworth", 12},      {11, FilterPass::low, "bessel", 12},
      {13, FilterPass::low, "linkwitz_riley", 12},  {21, FilterPass::low, "butterworth", 24},
      {23, FilterPass::low, "bessel", 24},          {25, FilterPass::low, "linkwitz_riley", 24},
      {0, FilterPass::low, "butterworth", 12},      {20, FilterPass::low, "butterworth", 12},
      {12, FilterPass::low, "butterworth", 12},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.raw) + (c.pass == FilterPass::high ? " high" : " low"));
    auto const shape = filter_shape(c.raw, c.pass);
    EXPECT_EQ(shape.name, c.name);
    EXPECT_EQ(shape.slope, c.slope);
  }
}

}  // namespace
}  // namespace qelvo::console::decode
