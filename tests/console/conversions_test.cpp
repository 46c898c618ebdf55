#include "console/parameters/conversions.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;

TEST(conversions, round_even) {
  struct Case {
    double value;
    long long rounded;
  };
  const Case cases[] = {{1198.5, 1198}, {1201.5, 1202}, {0.5, 0},   {1.5, 2},     {2.5, 2},  {-0.5, 0},
                        {-1.5, -2},     {-2.5, -2},     {2.4999, 2}, {-2.5001, -3}, {7.0, 7}, {-7.0, -7},
                        {1e300, 9007199254740992LL}, {-1e300, -9007199254740992LL}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(_round_even(c.value), c.rounded);
  }
  expect_error<ValueError>([] { _round_even(std::nan("")); }, "cannot convert float NaN to integer");
  expect_error<ValueError>([] { _round_even(-std::numeric_limits<double>::infinity()); },
                           "cannot convert float infinity to integer");
}

TEST(conversions, level_db_to_raw) {
  struct Case {
    std::optional<double> db;
    double maximum;
    long raw;
  };
  const Case cases[] = {
      {std::nullopt, 10.0, 0}, {-120.0, 10.0, 0}, {0.0, 10.0, 1200},  {10.0, 10.0, 1300}, {-10.0, 10.0, 1100},
      {-0.05, 10.0, 1200},     {-0.15, 10.0, 1198}, {0.15, 10.0, 1202}, {-99.95, 10.0, 200}, {0.0, 0.0, 1200},
      {-100.0, 0.0, 200},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.db ? std::to_string(*c.db) : "off");
    EXPECT_EQ(_level_db_to_raw(c.db, c.maximum), c.raw);
  }
  struct Failure {
    double db, maximum;
    std::string_view message;
  };
  const Failure failures[] = {
      {10.0001, 10.0, "level must be between -120 dB and +10 dB"},
      {0.01, 0.0, "level must be between -120 dB and +0 dB"},
      {-120.01, 0.0, "level must be between -120 dB and +0 dB"},
      {-200.0, 10.0, "level must be between -120 dB and +10 dB"},
      {7.0, 6.5, "level must be between -120 dB and +6.5 dB"},
  };
  for (auto const& f : failures) {
    SCOPED_TRACE(f.db);
    expect_error<ValueError>([&] { _level_db_to_raw(f.db, f.maximum); }, f.message);
  }
}

TEST(conversions, signed_tenths) {
  struct Case {
    double db;
    long raw;
  };
  const Case cases[] = {{-20.0, 32968}, {15.0, 150},  {-0.04, 32768}, {-80.0, 33568},
                        {-0.15, 32770}, {0.25, 2},    {0.0, 0},       {20.0, 200}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(_signed_tenths(c.db), c.raw);
  }
}

TEST(conversions, frequency_hz_to_raw) {
  struct Case {
    double hz;
    long raw;
  };
  const Case cases[] = {{19.7, 32965}, {99.94, 33767}, {99.96, 33768}, {100.0, 100},
                        {100.5, 100},  {101.5, 102},   {1000.0, 1000}, {20000.0, 20000}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(_frequency_hz_to_raw(c.hz), c.raw);
  }
  for (double hz : {19.69, 20000.01, -1.0}) {
    SCOPED_TRACE(hz);
    expect_error<ValueError>([&] { _frequency_hz_to_raw(hz); }, "frequency must be between 19.7 and 20000 Hz");
  }
}

TEST(conversions, bitmask) {
  EXPECT_EQ(_bitmask(std::vector<int>{3, 1, 3}, 1, 16, "input"), 5);
  EXPECT_EQ(_bitmask(std::vector<int>{}, 1, 16, "input"), 0);
  EXPECT_EQ(_bitmask(std::vector<long>{16, 1}, 1, 16, "input"), 0x8001);
  EXPECT_EQ(_bitmask(std::vector<int>{8}, 1, 8, "input"), 0x80);
  struct Failure {
    std::vector<int> values;
    long minimum, maximum;
    std::string_view label, message;
  };
  const Failure failures[] = {
      {{17}, 1, 16, "input", "input members must be between 1 and 16"},
      {{2, 0}, 1, 16, "input", "input members must be between 1 and 16"},
      {{9}, 1, 8, "input", "input members must be between 1 and 8"},
      {{5}, 0, 3, "aux", "aux members must be between 0 and 3"},
  };
  for (auto const& f : failures) {
    SCOPED_TRACE(f.message);
    expect_error<ValueError>([&] { _bitmask(f.values, f.minimum, f.maximum, f.label); }, f.message);
  }
}

TEST(conversions, strip_encodings) {
  struct Case {
    std::string_view name;
    long (*encode)(double);
    double value;
    long raw;
  };
  const Case cases[] = {
      {"pan left", pan_to_raw, -1.0, 0},
      {"pan centre", pan_to_raw, 0.0, 100},
      {"pan right", pan_to_raw, 1.0, 200},
      {"pan -0.005", pan_to_raw, -0.005, 100},
      {"pan +0.005", pan_to_raw, 0.005, 100},
      {"pan +0.015", pan_to_raw, 0.015, 101},
      {"gain", gain_to_raw, 47.5, 48},
      {"gain half", gain_to_raw, 24.5, 24},
      {"delay", delay_to_raw, 10.0, 100},
      {"delay tenths", delay_to_raw, 0.25, 2},
      {"gate threshold 0", gate_threshold_to_raw, 0.0, 0},
      {"gate threshold", gate_threshold_to_raw, -80.0, 80},
      {"gate attack", gate_attack_to_raw, 1000.0, 1000},
      {"ratio", compressor_ratio_to_raw, 1.0, 100},
      {"ratio max", compressor_ratio_to_raw, 100.0, 10000},
      {"comp attack", compressor_attack_to_raw, 0.1, 1},
      {"comp release", compressor_release_to_raw, 5000.0, 50000},
      {"makeup min", makeup_gain_to_raw, -120.0, 0},
      {"makeup max", makeup_gain_to_raw, 20.0, 1400},
      {"makeup unchecked", makeup_gain_to_raw, -121.0, -10},
      {"eq gain 0", eq_gain_to_raw, 0.0, 500},
      {"eq gain +0.05", eq_gain_to_raw, 0.05, 500},
      {"eq gain +0.15", eq_gain_to_raw, 0.15, 502},
      {"eq gain +12.5", eq_gain_to_raw, 12.5, 625},
      {"eq gain -50", eq_gain_to_raw, -50.0, 0},
      {"eq q 0.705", eq_q_to_raw, 0.705, 70},
      {"eq q max", eq_q_to_raw, 28.08, 2808},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.encode(c.value), c.raw);
  }
}

TEST(conversions, filter_frequencies) {
  struct Case {
    std::optional<double> hz;
    long high_pass, low_pass;
  };
  const Case cases[] = {
      {std::nullopt, 32964, 20600}, {19.7, 32965, 20},  {100.0, 33768, 100},
      {150.0, 34268, 150},          {2000.0, 52768, 2000}, {20000.0, 232768, 20000},
      {1000.5, 42773, 1000},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.hz ? std::to_string(*c.hz) : "off");
    EXPECT_EQ(high_pass_frequency_to_raw(c.hz), c.high_pass);
    EXPECT_EQ(low_pass_frequency_to_raw(c.hz), c.low_pass);
  }
}

TEST(conversions, send_word_parts) {
  EXPECT_EQ(with_send_level(0x8000 | 1200, 500), 0x8000 | 500);
  EXPECT_EQ(with_send_level(1200, 0), 0);
  EXPECT_EQ(with_pre_fader(700, true), 0x8000 | 700);
  EXPECT_EQ(with_pre_fader(0x8000 | 700, false), 700);
  EXPECT_EQ(with_send_level(0xFFFF, SOLO_ON_LEVEL), 0x8000 | 1200);
}

}  // namespace
}  // namespace qelvo::console
