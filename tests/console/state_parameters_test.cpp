/*
 * Checks which parameter numbers make up a model's state and how a signature of their values is
 * built for comparison. state_parameters gives an ascending list that depends on the profile's
 * counts, and state_signature pairs those numbers, less a few excluded words on vantrel32, with
 * values from a map. Two signatures of one model compare equal when the paired words agree,
 * whatever else the maps hold.
 */
#include "console/parameters/state_parameters.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qelvo::console {
namespace {

// "a-b, c, ..." for the contiguous runs of an ascending list.
std::string ranges_of(std::vector<ParameterNumber> const& numbers) {
  std::string out;
  // The loop has no step of its own: i jumps past the run that ended at j. The list {2, 3, 5}
  // gives "2-3, 5", and a repeated number would start a new run and so show up.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    if (!out.empty()) out += ", ";
    out += std::to_string(numbers[i]);
    if (j > i) out += "-" + std::to_string(numbers[j]);
    i = j + 1;
  }
  return out;
}

TEST(state_parameters, covers_the_tabled_ranges_of_every_model) {
  struct Case {
    std::string_view model;
    std::size_t size;
    std::string ranges;
  };
  const std::string wide =
      "63-2366, 2369-2438, 2441-2510, 2533-2596, 2661-2755, 2758-2786, 2789-2817, 2820-2848, 2890-4415, "
      "4634-4851, 4855-4960, 4979, 4991-5062, 5064-5093, 5108-5109, 5116-5119, 5131-5182, 5185-5186";
  // The first range grows with the input count: 16 * 62 = 992 words from 64 to 1055, and 24 * 62 =
  // 1488 up to 1551. The input patch grows too, ending at 2888 on vantrel24, where it joins the
  // range from 2889.
  const Case cases[] = {
      {"vantrel16", 2525,
       "64-1055, 1554-1613, 1616-2765, 2769-2880, 2889-2988, 3019-3076, 3078-3089, 3097-3098, 3110-3145, "
       "3154-3155, 4979"},
      {"vantrel24", 3029,
       "64-1551, 1554-1613, 1616-2765, 2769-2988, 3019-3076, 3078-3089, 3097-3098, 3110-3145, 3154-3155, 4979"},
      {"krovel20", 2777,
       "64-1303, 1554-1613, 1616-2765, 2769-2884, 2889-2988, 3019-3076, 3078-3089, 3097-3098, 3110-3145, "
       "3154-3155, 4979"},
      {"vantrel32", 4703, wide},
      {"krovel32", 4703, wide},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.model);
    auto const numbers = state_parameters(model_for_name(c.model, true));
    EXPECT_EQ(numbers.size(), c.size);
    EXPECT_EQ(ranges_of(numbers), c.ranges);  // ascending runs also prove sorted and unique
  }
}

TEST(state_signature, pairs_every_state_parameter_with_its_value_or_zero) {
  auto const& model = model_for_name("vantrel16");
  // 5000 and 3 are outside the set and must not add entries; 65 has no value and appears as 0.
  auto const signature = state_signature({{64, 7}, {4979, 3}, {5000, 9}, {3, 1}}, model);
  auto const numbers = state_parameters(model);
  ASSERT_EQ(signature.entries.size(), numbers.size());
  for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(signature.entries[i].first, numbers[i]);
  EXPECT_EQ(signature.entries.front(), (std::pair<ParameterNumber, ParameterValue>{64, 7}));
  EXPECT_EQ(signature.entries[1].second, 0);
  EXPECT_EQ(signature.entries.back(), (std::pair<ParameterNumber, ParameterValue>{4979, 3}));
}

TEST(state_signature, ignores_values_outside_the_set_and_the_excluded_words) {
  auto const& model = model_for_name("vantrel32");
  ParameterMap values{{63, 1}, {4979, 2}};
  auto const base = state_signature(values, model);
  // Three fewer than the 4703 state parameters: words 76, 93 and 94 of the third auxiliary block
  // are left out. With blocks of 109 words from 2890 that block starts at 3108, so word 76 is
  // 3184.
  EXPECT_EQ(base.entries.size(), 4700u);

  struct Case {
    const char* name;
    ParameterNumber number;
    bool changes;
  };
  const Case cases[] = {
      {"a state word", 2890, true},   {"a zero-valued state word set", 63, true},
      {"meter word", 2, false},       {"aux 3 word 76", 3184, false},
      {"aux 3 word 93", 3201, false}, {"aux 3 word 94", 3202, false},
      {"aux 3 word 95", 3203, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ParameterMap changed = values;
    changed[c.number] = 500;
    EXPECT_EQ(state_signature(changed, model) != base, c.changes);
  }
}

TEST(state_signature, treats_a_missing_value_as_zero) {
  auto const& model = model_for_name("krovel20");
  EXPECT_EQ(state_signature({}, model), state_signature({{64, 0}, {4979, 0}}, model));
}

TEST(state_parameters, follows_the_counts_of_a_profile_outside_the_table) {
  MixerModel custom = model_for_name("vantrel16");
  custom.auxiliary_count = 6;  // six aux blocks and a shorter generator
  auto const numbers = state_parameters(custom);
  // Two auxiliary blocks of 109 words go, and two generator words, leaving 2305.
  EXPECT_EQ(numbers.size(), 2525u - 2 * 109 - 2);
  EXPECT_EQ(state_signature({}, custom).entries.size(), numbers.size());
}

}  // namespace
}  // namespace qelvo::console
