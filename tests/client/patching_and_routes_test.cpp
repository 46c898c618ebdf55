/*
 * Checks the parameter writes a mixer client sends for patching, record routes and object colours,
 * and the arguments it refuses. The accepted calls start a model, preset the block where its
 * earlier content matters, and compare the resulting pairs in order. Word numbers are spelled out,
 * so a wrong section base or index shows up directly. The closing table goes through RefusalTable
 * and matches error messages instead of frames.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "refusal_table.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::HandleTest;
using qelvo::testing::RefusalTable;
using Pairs = ParameterPairs;

// Words from `first` on, holding `values` in order.
Pairs block_at(int first, std::vector<int> const& values) {
  Pairs out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // The casts narrow without a range check, so callers keep first + i and the values within the
    // wire types.
    out.emplace_back(static_cast<ParameterNumber>(first + static_cast<int>(i)), static_cast<ParameterValue>(values[i]));
  }
  return out;
}

// The input block is indexed by logical channel and holds hardware inputs, so channel 5 is word
// 2863 + 4 = 2867. Channel 1 still holds input 3 and is cleared before channel 5 takes it.
TEST_F(HandleTest, a_patched_source_leaves_every_other_word) {
  start("vantrel16");
  std::vector<int> inputs(18, 0);
  inputs[0] = 3;
  preset(block_at(2863, inputs));
  expect_frame([&] { return mixer->set_input_patch(5, 3); }, {{2863, 0}, {2867, 3}});
  // With the patch already in place nothing needs clearing, yet the target word is still written.
  inputs[0] = 0;
  inputs[4] = 3;
  preset(block_at(2863, inputs));
  expect_frame([&] { return mixer->set_input_patch(5, 3); }, {{2867, 3}});

  // Outputs work the other way round: the index is the hardware output and the value the
  // auxiliary. Outputs 1 and 2 both carry auxiliary 2, so both are cleared before output 7, word
  // 2889 + 6, receives it.
  std::vector<int> outputs(10, 0);
  outputs[0] = outputs[1] = 2;
  preset(block_at(2889, outputs));
  expect_frame([&] { return mixer->set_output_patch(2, 7); }, {{2889, 0}, {2890, 0}, {2895, 2}});
}

TEST_F(HandleTest, the_32_channel_patch_blocks) {
  start("krovel32");
  preset(block_at(2693, std::vector<int>(34, 34)));
  // The target is 2693 + 31 = 2724. The 31 words below it and the two above are cleared first, and
  // the target comes last, out of number order.
  Pairs expected = block_at(2693, std::vector<int>(31, 0));
  expected.insert(expected.end(), {{2725, 0}, {2726, 0}, {2724, 34}});
  expect_frame([&] { return mixer->set_input_patch(32, 34); }, expected);
  preset(block_at(4855, std::vector<int>(18, 0)));
  expect_frame([&] { return mixer->set_output_patch(14, 18); }, {{4872, 14}});
}

TEST_F(HandleTest, record_routes) {
  start("vantrel24");
  expect_frame([&] { return mixer->set_record_output_route(1, 24); }, {{2799, 24}});
  expect_frame([&] { return mixer->set_record_input_route(16, 16); }, {{2798, 16}});

  // The descending values 32 to 1 are all different, so a swapped half or a shifted index cannot
  // pass.
  std::vector<int> routes(32);
  for (int i = 0; i < 32; ++i) routes[static_cast<std::size_t>(i)] = 32 - i;
  preset(block_at(2783, routes));
  auto const [inputs, outputs] = run(mixer->get_record_routes());
  EXPECT_EQ(inputs, std::vector<int>(routes.begin(), routes.begin() + 16));
  EXPECT_EQ(outputs, std::vector<int>(routes.begin() + 16, routes.end()));

  // Inputs and outputs each return to 1..16, 32 pairs in a single frame.
  std::vector<int> one_to_one;
  for (int pass = 0; pass < 2; ++pass) {
    for (int t = 1; t <= 16; ++t) one_to_one.push_back(t);
  }
  expect_frame([&] { return mixer->reset_record_routes(); }, block_at(2783, one_to_one));
}

// Two halves of 32 make 64 words, one more than the 63 pairs a write frame holds. The last word,
// 2533 + 63, travels alone, and the output half starts over at 1 in word 2533 + 32 = 2565.
TEST_F(HandleTest, resetting_32_record_routes_takes_two_frames) {
  start("vantrel32");
  auto const frames = writes_of([&] { return mixer->reset_record_routes(); });
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].size(), 63u);
  EXPECT_EQ(frames[1], (Pairs{{2533 + 63, 32}}));
  EXPECT_EQ(frames[0][32], (ParameterPair{2565, 1}));
}

// The colour word is 3110 plus the object index, and 12 is the highest colour accepted.
TEST_F(HandleTest, object_colours) {
  start("vantrel16");
  expect_frame([&] { return mixer->set_object_color(24, 5); }, {{3134, 5}});
  expect_frame([&] { return mixer->set_object_color(45, 12); }, {{3155, 12}});
  expect_frame([&] { return mixer->set_object_color(0, 0); }, {{3110, 0}});
}

TEST_F(RefusalTable, patch_route_and_colour_refusals) {
  // Record inputs stop at source 16 even on a 24-channel model, while record outputs reach 24.
  // Objects 40 and 46 are in range but have no colour word, so their message differs from that for
  // index 50.
  expect_all_refused({
      {"vantrel24", [](ZuvennMixer& x) { return x.set_record_input_route(1, 24); },
       "recorder and source channels must be between 1 and 16"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_record_input_route(0, 1); },
       "recorder and source channels must be between 1 and 16"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_record_output_route(17, 1); },
       "recorder channel must be between 1 and 16"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_record_output_route(1, 25); },
       "source channel must be between 1 and 24"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_input_patch(25, 1); },
       "logical input channel must be between 1 and 24"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_input_patch(1, 27); }, "hardware input must be between 1 and 26"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_input_patch(1, 0); }, "hardware input must be between 1 and 26"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_output_patch(9, 1); },
       "logical auxiliary must be between 1 and 8"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_output_patch(1, 11); },
       "hardware output must be between 1 and 10"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_object_color(0, 13); }, "invalid object index or color"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_object_color(50, 1); }, "invalid object index or color"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_object_color(-1, 1); }, "invalid object index or color"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_object_color(46, 1); },
       "this object has no confirmed color parameter"},
      {"vantrel24", [](ZuvennMixer& x) { return x.set_object_color(40, 1); },
       "this object has no confirmed color parameter"},
      {"vantrel32", [](ZuvennMixer& x) { return x.set_record_input_route(32, 33); },
       "recorder and source channels must be between 1 and 32"},
      {"vantrel32", [](ZuvennMixer& x) { return x.set_output_patch(15, 1); },
       "logical auxiliary must be between 1 and 14"},
      {"vantrel32", [](ZuvennMixer& x) { return x.set_input_patch(1, 35); }, "hardware input must be between 1 and 34"},
      {"vantrel32", [](ZuvennMixer& x) { return x.set_object_color(52, 1); },
       "this object has no confirmed color parameter"},
  });
}

}  // namespace
}  // namespace qelvo::console
