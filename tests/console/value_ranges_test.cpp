/*
 * Checks the console's value ranges against their own data and against hand-written cases. One
 * helper flattens the range tables into rows, and the first test walks those rows to probe the two
 * bounds, their nearest neighbours outside and NaN. The second test covers ranges that refuse
 * nothing, and the third pins the texts and limits that differ between kinds of strip. A range
 * without a refusal text counts as unchecked, which is what separates the rows of the first test
 * from the controls of the second.
 */
#include "console/parameters/value_ranges.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;

struct Row {
  std::string_view name;
  ValueRange range;
};

// Every row of every table that checks its control.
std::vector<Row> checked_rows() {
  std::vector<Row> rows;
  // The strip tables share one type, so pointers to members let a single list of fields serve all
  // five of them. A field missing from these lists is simply not tested, so a new range has to be
  // added here by hand.
  auto const add = [&](std::string_view kind, StripRanges const& table) {
    using S = StripRanges;
    ValueRange const S::*const members[] = {
        &S::fader_raw, &S::fader_db, &S::send_raw, &S::pan_raw, &S::pan, &S::gain_db, &S::delay_ms,
        &S::gate_threshold_db, &S::gate_attack_ms, &S::gate_hold_ms,
        &S::high_pass_hz, &S::low_pass_hz, &S::eq_band, &S::eq_gain_db, &S::eq_q, &S::eq_frequency_band,
        &S::eq_q_band,
        &S::input_record_level, &S::rec_return_level,
    };
    ValueRange const CompressorRanges::*const compressor[] = {
        &CompressorRanges::ratio, &CompressorRanges::attack_ms, &CompressorRanges::release_ms,
        &CompressorRanges::threshold_db, &CompressorRanges::makeup_db,
    };
    std::vector<ValueRange> all;
    for (auto const member : members) all.push_back(table.*member);
    for (auto const member : compressor) all.push_back(table.compressor.*member);
    for (auto const& range : all) {
      // An unchecked range has no text to compare and would not throw, so it must stay out of the
      // rows.
      if (!range.refusal.empty()) rows.push_back({kind, range});
    }
  };
  add("input channel", INPUT_CHANNEL_RANGES);
  add("digital input", DIGITAL_INPUT_RANGES);
  add("FX return", FX_RETURN_RANGES);
  add("output bus", OUTPUT_BUS_RANGES);
  add("DCA", DCA_RANGES);
  // These two tables are not StripRanges, so their fields are pushed directly and skip the filter
  // above. A field added here must therefore have a refusal text.
  rows.push_back({"effect processor", EFFECT_PROCESSOR_RANGES.algorithm});
  rows.push_back({"effect processor", EFFECT_PROCESSOR_RANGES.tap_interval_ms});
  rows.push_back({"signal generator", SIGNAL_GENERATOR_RANGES.mode});
  rows.push_back({"signal generator", SIGNAL_GENERATOR_RANGES.frequency_hz});
  return rows;
}

TEST(value_ranges, take_their_bounds_and_refuse_beyond_them_with_their_text) {
  double const inf = std::numeric_limits<double>::infinity();
  for (auto const& [kind, range] : checked_rows()) {
    // The row keeps no field name, so the kind together with the refusal text tells which range
    // failed.
    SCOPED_TRACE(std::string(kind) + ": " + std::string(range.refusal));
    EXPECT_NO_THROW(range.check(range.minimum));
    EXPECT_NO_THROW(range.check(range.maximum));
    // nextafter gives the closest double beyond a bound, so 1300 is tried as roughly
    // 1300.0000000000002 and no tolerance can slip in. This needs finite bounds, because stepping
    // outward from an infinity stays there. NaN compares false with both bounds, so a check that
    // only asks whether the value is below or above would let it through.
    for (double const outside :
         {std::nextafter(range.minimum, -inf), std::nextafter(range.maximum, inf), std::nan("")}) {
      expect_error<ValueError>([&] { range.check(outside); }, range.refusal);
    }
  }
}

TEST(value_ranges, an_unchecked_control_takes_anything) {
  double const inf = std::numeric_limits<double>::infinity();
  for (double const value : {-inf, -1e9, 0.0, 1e9, inf, std::nan("")}) {
    SCOPED_TRACE(value);
    EXPECT_NO_THROW(UNCHECKED.check(value));
    EXPECT_NO_THROW(DIGITAL_INPUT_RANGES.compressor.ratio.check(value));
    EXPECT_NO_THROW(FX_RETURN_RANGES.send_raw.check(value));
  }
}

// The differences between the handle kinds are deliberate; these are the ones users meet.
TEST(value_ranges, kinds_differ_where_the_console_does) {
  struct Case {
    std::string_view name;
    ValueRange range;
    double value;
    std::string_view message;
  };
  // Each value lies just past one bound, so it shows the limit as well as the text. 10.5 is
  // refused by three delay ranges that differ only in wording, while band 5 is already too high
  // for an FX return and the output bus goes on to 22.
  Case const cases[] = {
      {"input fader", INPUT_CHANNEL_RANGES.fader_db, -100.5, "fader level must be between -100 dB and +10 dB"},
      {"input raw fader", INPUT_CHANNEL_RANGES.fader_raw, 1301, "raw fader value must be between 0 and 1300"},
      {"FX-return raw fader", FX_RETURN_RANGES.fader_raw, 1301, "raw FX-return fader value must be between 0 and 1300"},
      {"DCA raw fader", DCA_RANGES.fader_raw, -1, "raw DCA fader value must be between 0 and 1300"},
      {"input delay", INPUT_CHANNEL_RANGES.delay_ms, 10.5, "input delay must be between 0 and 10 ms"},
      {"digital delay", DIGITAL_INPUT_RANGES.delay_ms, 10.5, "digital input delay must be between 0 and 10 ms"},
      {"output delay", OUTPUT_BUS_RANGES.delay_ms, 10.5, "output delay must be between 0 and 10 ms"},
      {"strip EQ band", FX_RETURN_RANGES.eq_band, 5, "EQ band must be between 1 and 4"},
      {"output EQ band", OUTPUT_BUS_RANGES.eq_band, 23,
       "output EQ band must be between 1 and 22 (7 parametric + 15 graphic)"},
      {"output EQ Q", OUTPUT_BUS_RANGES.eq_q, 30, "output parametric EQ Q must be between 0.60 and 28.08"},
      {"high-pass", DIGITAL_INPUT_RANGES.high_pass_hz, 19.6, "high-pass frequency must be between 19.7 and 2000 Hz"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error<ValueError>([&] { c.range.check(c.value); }, c.message);
  }
  // -110 is below the -100 dB floor that refused -100.5 for the input channel, yet the digital
  // input's fader level takes it.
  EXPECT_NO_THROW(DIGITAL_INPUT_RANGES.fader_db.check(-110.0));  // the level's own range only
}

}  // namespace
}  // namespace qelvo::console
