/*
 * Checks which words a phantom group handle writes for its active flag and its input members, and
 * which calls it refuses. The number of mask words in the frame depends on the model started, so
 * the same member set is sent on two models.
 */
#include <gtest/gtest.h>

#include "console/handles/mixer_phantom_group.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;

TEST_F(HandleTest, phantom_group_words_follow_the_input_count) {
  start("vantrel16");
  auto const one = mixer->phantom_group(1);
  EXPECT_EQ(one.parameter_base(), 3078);
  // Blocks are three words long: the active flag at the base, then up to two masks. On this model
  // the frame carries the first mask alone, so 20 leaves no trace in it.
  expect_frame([&] { return one.set_input_members({1, 20}); }, {{3079, 1}});
  expect_frame([&] { return one.set_input_members({}); }, {{3079, 0}});
  expect_frame([&] { return mixer->phantom_group(4).set_active(true); }, {{3087, 1}});
  expect_frame([&] { return mixer->phantom_group(4).set_active(false); }, {{3087, 0}});
  start("vantrel24");
  expect_frame([&] { return mixer->phantom_group(1).set_input_members({1, 20}); }, {{3079, 1}, {3080, 8}});
  // Input 16 is the top bit of the first mask; 17 and 32 are bits 0 and 15 of the second, giving
  // 0x8001.
  expect_frame([&] { return mixer->phantom_group(2).set_input_members({16, 17, 32}); },
               {{3082, 0x8000}, {3083, 0x8001}});
}

TEST_F(HandleTest, phantom_group_refusals) {
  start("krovel20");
  expect_error<ValueError>([&] { mixer->phantom_group(5); }, "phantom group must be between 1 and 4");
  expect_error<ValueError>([&] { mixer->phantom_group(0); }, "phantom group must be between 1 and 4");
  auto const g = mixer->phantom_group(3);
  expect_refused([&] { return g.set_input_members({0}); }, "input members must be between 1 and 16");
  expect_refused([&] { return g.set_input_members({1, 33}); }, "input members must be between 1 and 16");
  start("vantrel32");
  auto const wide = mixer->phantom_group(4);  // made on every model; every use is refused
  // The group number is checked before the map, so 5 gets the range message even on this model.
  expect_error<ValueError>([&] { mixer->phantom_group(5); }, "phantom group must be between 1 and 4");
  expect_error<ValueError>([&] { wide.parameter_base(); }, "phantom-group map is not confirmed for VT32");
  expect_refused([&] { return wide.set_active(true); }, "phantom-group map is not confirmed for VT32");
  expect_refused([&] { return wide.set_input_members({1}); }, "phantom-group map is not confirmed for VT32");
}

}  // namespace
}  // namespace qelvo::console
