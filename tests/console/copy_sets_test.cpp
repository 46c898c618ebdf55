#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/parameters/copy_sets.hpp"
#include "console/parameters/effect_algorithms.hpp"
#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;

MixerModel const& common() { return MODELS[0]; }
MixerModel const& wide() { return MODELS[4]; }

struct SetCase {
  char const* name;
  CopyKind kind;
  MixerModel const& (*model)();
  std::size_t size;
  int block_length;
  std::vector<int> left_out;  // words of the block that the copy never writes
};

SetCase const SET_CASES[] = {
    {"input, common", CopyKind::input, common, 57, 62, {25, 32, 35, 60, 61}},
    {"input, 32 channels", CopyKind::input, wide, 65, 72, {25, 26, 35, 42, 45, 70, 71}},
    {"output bus", CopyKind::output_bus, common, 61, 109, {3, 4, 16, 49, 50, 52, 53, 54, 104, 105, 106, 108}},
    {"output bus, 32 channels", CopyKind::output_bus, wide, 61, 109, {3, 4, 16, 49, 50, 108}},
    {"FX return, common", CopyKind::fx_return, common, 42, 45, {15, 43, 44}},
    {"FX return, 32 channels", CopyKind::fx_return, wide, 20, 22, {18, 19}},
    {"processor", CopyKind::fx_processor, wide, 28, 29, {1}},
    {"effect settings", CopyKind::effect_processor, common, 3, 29, {0, 1, 25}},
    {"DCA", CopyKind::dca, wide, 6, 9, {2, 3, 8}},
    {"mute group", CopyKind::mute_group, common, 4, 5, {0}},
    {"phantom group", CopyKind::phantom_group, common, 2, 3, {0}},
};

TEST(copy_set, sizes_and_words_left_out) {
  for (auto const& c : SET_CASES) {
    SCOPED_TRACE(c.name);
    auto const set = copy_set(c.kind, c.model());
    EXPECT_EQ(set.offsets.size(), c.size);
    EXPECT_EQ(set.block_length, c.block_length);
    EXPECT_TRUE(std::is_sorted(set.offsets.begin(), set.offsets.end()));
    EXPECT_TRUE(std::adjacent_find(set.offsets.begin(), set.offsets.end()) == set.offsets.end());
    for (int const word : set.offsets) {
      EXPECT_GE(word, 0);
      EXPECT_LT(word, c.block_length - (c.kind == CopyKind::input ? 2 : 0));  // the input block starts 2 words early
    }
    for (int const word : c.left_out) {
      EXPECT_EQ(std::count(set.offsets.begin(), set.offsets.end(), word), 0) << word;
    }
  }
}

TEST(copy_set, the_algorithm_word_and_whole_block_reads) {
  EXPECT_EQ(copy_set(CopyKind::fx_return, common()).algorithm_offset, 40);
  EXPECT_EQ(copy_set(CopyKind::fx_return, wide()).algorithm_offset, std::nullopt);
  EXPECT_EQ(copy_set(CopyKind::fx_processor, wide()).algorithm_offset, 26);
  EXPECT_EQ(copy_set(CopyKind::effect_processor, wide()).offsets.front(), 26);
  EXPECT_TRUE(copy_set(CopyKind::mute_group, wide()).reads_whole_block);
  EXPECT_FALSE(copy_set(CopyKind::dca, common()).reads_whole_block);
  EXPECT_EQ(OUTPUT_COPY_OFFSETS.back(), 51 + 4 * 14);
  EXPECT_EQ(input_copy_offsets(MODELS[3]).size(), 57u);  // Krovel 20
}

TEST(algorithm_word, carries_the_number_per_processor) {
  EXPECT_EQ(algorithm_word(1, 16), 16);
  EXPECT_EQ(algorithm_word(2, 16), 32);
  EXPECT_EQ(algorithm_word(4, 16), 64);
  EXPECT_EQ(algorithm_number(2, 21), 5);
  EXPECT_EQ(algorithm_number(1, 17), 17);
  expect_error<ValueError>([] { algorithm_word(1, 0); }, "effect algorithm must be between 1 and 16");
  expect_error<ValueError>([] { algorithm_word(3, 17); }, "effect algorithm must be between 1 and 16");
}

}  // namespace
}  // namespace qelvo::console
