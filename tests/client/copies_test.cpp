/*
 * Runs the mixer's copy commands against the simulator and compares the outcome word by word with
 * what the model's own tables predict. Each CopyCase joins a copy call to a function describing
 * the blocks it should touch; the parameterized test fills those blocks with distinguishable
 * values, runs the copy, then checks frames, source and target. Further tests cover frame sizes,
 * algorithm words, refused numbers and a failed read. Where a test inspects the traffic log
 * directly, it clears the log after its setup, or the setup's own frames would be counted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/handles/copy_words.hpp"
#include "console/parameters/address_map.hpp"
#include "console/parameters/copy_sets.hpp"
#include "console/parameters/effect_algorithms.hpp"
#include "refusal_table.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using qelvo::testing::RefusalTable;
using Pairs = ParameterPairs;

// One block pair that a copy touches, described from the model so that the expectation
// comes from the same tables as the copy.
struct Blocks {
  CopySet set;
  int first;  // lowest word of the block, from its base (the input strip starts at its Hi-Z word)
  int source_base;
  int target_base;
  // source_value and the final check dereference this at the set's algorithm offset, so a block
  // whose set has an algorithm word must fill it in.
  std::optional<CopiedProcessors> processors = std::nullopt;
  std::vector<int> extra = {};  // words copied besides the set (phantom power)
};

// blocks is a function, not a ready list, because the addresses depend on the model, which is
// known only once the test has started the simulator.
struct CopyCase {
  char const* model;
  char const* name;
  std::function<std::vector<Blocks>(MixerModel const&)> blocks;
  std::function<net::awaitable<void>(ZuvennMixer&)> copy;
};

Blocks input_blocks(MixerModel const& m, int source, int target, bool phantom) {
  Blocks b{copy_set(CopyKind::input, m), InputOffset::HIZ, m.input_processing_base(source),
           m.input_processing_base(target)};
  // The phantom word is not part of the input set; the copy moves it only when asked, so it is
  // counted and expected separately.
  if (phantom) b.extra.push_back(InputOffset::PHANTOM);
  return b;
}

Blocks fx_return_blocks(MixerModel const& m, int source, int target) {
  return {copy_set(CopyKind::fx_return, m), 0, m.fx_return_block_base(source), m.fx_return_block_base(target),
          CopiedProcessors{source, target}};
}

// Processors are numbered from 1, but fx_processor_base counts from 0, hence the subtraction. The
// input and FX return bases take the number as it stands.
Blocks processor_blocks(MixerModel const& m, CopyKind kind, int source, int target) {
  return {copy_set(kind, m), 0, m.fx_processor_base(source - 1), m.fx_processor_base(target - 1),
          CopiedProcessors{source, target}};
}

// For blocks laid out at equal distances: number 1 starts at base, number 2 one stride higher.
Blocks strided(CopyKind kind, MixerModel const& m, int base, int stride, int source, int target) {
  return {copy_set(kind, m), 0, base + (source - 1) * stride, base + (target - 1) * stride};
}

std::vector<CopyCase> copy_cases() {
  std::vector<CopyCase> cases;
  for (char const* model : {"vantrel16", "krovel32"}) {
    cases.push_back({model, "channel 1 to 2", [](auto const& m) { return std::vector{input_blocks(m, 1, 2, false)}; },
                     [](ZuvennMixer& x) { return x.copy_channel(1, 2); }});
    cases.push_back({model, "channel 5 to 3 with phantom",
                     [](auto const& m) { return std::vector{input_blocks(m, 5, 3, true)}; },
                     [](ZuvennMixer& x) { return x.copy_channel(5, 3, true); }});
    cases.push_back({model, "aux 1 to 2",
                     [](auto const& m) {
                       return std::vector{strided(CopyKind::output_bus, m, m.aux_bus_base(), m.bus_stride(), 1, 2)};
                     },
                     [](ZuvennMixer& x) { return x.copy_aux_bus(1, 2); }});
    cases.push_back(
        {model, "main R to main L",
         [](auto const& m) {
           // copy_master_bus numbers the sides from 1 and master_bases() is indexed from 0, so a
           // copy from 2 to 1 reads base [1] and writes base [0].
           return std::vector{Blocks{copy_set(CopyKind::output_bus, m), 0, m.master_bases()[1], m.master_bases()[0]}};
         },
         [](ZuvennMixer& x) { return x.copy_master_bus(2, 1); }});
    cases.push_back({model, "effect processor 2 to 1",
                     [](auto const& m) { return std::vector{processor_blocks(m, CopyKind::effect_processor, 2, 1)}; },
                     [](ZuvennMixer& x) { return x.copy_effect_processor(2, 1); }});
    cases.push_back(
        {model, "DCA 2 to 1",
         [](auto const& m) { return std::vector{strided(CopyKind::dca, m, m.dca_base(), m.dca_stride(), 2, 1)}; },
         [](ZuvennMixer& x) { return x.copy_dca(2, 1); }});
    cases.push_back({model, "mute group 1 to 2",
                     [](auto const& m) {
                       return std::vector{
                           strided(CopyKind::mute_group, m, m.mute_group_base(), m.mute_group_stride(), 1, 2)};
                     },
                     [](ZuvennMixer& x) { return x.copy_mute_group(1, 2); }});
  }
  cases.push_back({"vantrel16", "FX return 1 to 2, processor inside the return",
                   [](auto const& m) { return std::vector{fx_return_blocks(m, 1, 2)}; },
                   [](ZuvennMixer& x) { return x.copy_fx_return(1, 2); }});
  // On this model the processor words lie outside the return block, so one copy call touches two
  // block pairs, with the return first.
  cases.push_back({"vantrel32", "FX return 2 to 4, then the processors",
                   [](auto const& m) {
                     return std::vector{fx_return_blocks(m, 2, 4), processor_blocks(m, CopyKind::fx_processor, 2, 4)};
                   },
                   [](ZuvennMixer& x) { return x.copy_fx_return(2, 4); }});
  cases.push_back({"krovel20", "phantom group 1 to 2",
                   [](auto const& m) {
                     return std::vector{
                         strided(CopyKind::phantom_group, m, PHANTOM_GROUP_BASE, PHANTOM_GROUP_STRIDE, 1, 2)};
                   },
                   [](ZuvennMixer& x) { return x.copy_phantom_group(1, 2); }});
  return cases;
}

// A source value that no target word holds; the algorithm word holds algorithm 5 of its processor.
ParameterValue source_value(Blocks const& b, int offset) {
  if (b.set.algorithm_offset == offset) return static_cast<ParameterValue>(algorithm_word(b.processors->source, 5));
  // Yields 1000 to 9999, while target_value yields 20000 to 28999, so a copied word cannot be
  // mistaken for an untouched one. Address 2939 gives 3939 as a source and 22939 as a target.
  return static_cast<ParameterValue>(1000 + (b.source_base + offset) % 9000);
}
ParameterValue target_value(Blocks const& b, int offset) {
  return static_cast<ParameterValue>(20000 + (b.target_base + offset) % 9000);
}

bool copied(Blocks const& b, int offset) {
  auto const in = [offset](auto const& words) { return std::find(words.begin(), words.end(), offset) != words.end(); };
  return in(b.set.offsets) || in(b.extra);
}

class Copies : public HandleTest, public ::testing::WithParamInterface<CopyCase> {};

// Presets every word of both blocks, not just those in the set, so that a stray write to a
// neighbouring word or a change to the source shows up in the final comparison.
TEST_P(Copies, move_exactly_their_set) {
  auto const& c = GetParam();
  start(c.model);
  auto const blocks = c.blocks(mixer->model());
  Pairs preset_words;
  std::size_t written = 0;
  for (auto const& b : blocks) {
    for (int offset = b.first; offset < b.first + b.set.block_length; ++offset) {
      preset_words.emplace_back(static_cast<ParameterNumber>(b.source_base + offset), source_value(b, offset));
      preset_words.emplace_back(static_cast<ParameterNumber>(b.target_base + offset), target_value(b, offset));
    }
    written += b.set.offsets.size() + b.extra.size();
  }
  preset(preset_words);

  auto const frames = writes_of([&] { return c.copy(*mixer); });
  std::size_t sent = 0;
  for (auto const& frame : frames) {
    EXPECT_LE(frame.size(), 63u);
    sent += frame.size();
  }
  // The total catches what the comparison below cannot see: words sent twice or sent to addresses
  // outside the described blocks.
  EXPECT_EQ(sent, written);

  for (auto const& b : blocks) {
    for (int offset = b.first; offset < b.first + b.set.block_length; ++offset) {
      SCOPED_TRACE(offset);
      EXPECT_EQ(sim->parameter(static_cast<ParameterNumber>(b.source_base + offset)), source_value(b, offset));
      long expected = copied(b, offset) ? source_value(b, offset) : target_value(b, offset);
      // The algorithm word is not moved raw: the same algorithm is encoded differently for each
      // processor. In a copy from processor 2 to 1, algorithm 5 is read as 21 and must arrive as
      // 5.
      if (copied(b, offset) && b.set.algorithm_offset == offset) expected = algorithm_word(b.processors->target, 5);
      EXPECT_EQ(sim->parameter(static_cast<ParameterNumber>(b.target_base + offset)), expected);
    }
  }
}

// Test names may hold only letters, digits and underscores, so other characters are replaced. The
// model comes first because the same case name is used for two models, as in
// vantrel16_channel_1_to_2.
INSTANTIATE_TEST_SUITE_P(EveryKind, Copies, ::testing::ValuesIn(copy_cases()), [](auto const& info) {
  std::string name = std::string(info.param.model) + "_" + info.param.name;
  std::replace_if(
      name.begin(), name.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
  return name;
});

// Frame sizes follow from the word counts: 63 words a frame.
TEST_F(HandleTest, a_channel_copy_writes_its_word_count_in_frames_of_63) {
  struct Case {
    char const* model;
    bool phantom;
    std::vector<std::size_t> frames;
  };
  // vantrel24 moves 57 words, which fit in one frame. vantrel32 moves 65, so a full frame of 63 is
  // followed by one of 2, and the phantom word makes that 3.
  for (Case const& c : {Case{"vantrel24", false, {57}}, Case{"vantrel24", true, {58}},
                        Case{"vantrel32", false, {63, 2}}, Case{"vantrel32", true, {63, 3}}}) {
    SCOPED_TRACE(std::string(c.model) + (c.phantom ? " with phantom" : ""));
    start(c.model);
    std::vector<std::size_t> sizes;
    for (auto const& frame : writes_of([&] { return mixer->copy_channel(1, 2, c.phantom); })) {
      sizes.push_back(frame.size());
    }
    EXPECT_EQ(sizes, c.frames);
    TearDown();
    mixer.reset();
  }
}

TEST_F(HandleTest, a_copy_onto_itself_writes_the_values_back) {
  start("vantrel16");
  // Channel 3 starts two blocks of 62 words after 66, and the word lies 10 further on: 66 + 124 +
  // 10 = 200, the address looked for in the frame below.
  preset({{66 + 2 * 62 + 10, 1100}});
  auto const frames = writes_of([&] { return mixer->copy_channel(3, 3); });
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), 57u);
  EXPECT_NE(std::find(frames[0].begin(), frames[0].end(), ParameterPair{200, 1100}), frames[0].end());
}

TEST_F(HandleTest, the_algorithm_word_carries_the_number_not_the_raw_word) {
  start("vantrel16");
  preset({{2939, 3}, {2940, 7}, {2941, 8}});
  // Raw word 3 is algorithm 3 on processor 1; processor 2's words lie 16 higher, so it is written
  // as 19. The plain parameters 7 and 8 pass through unchanged, 45 addresses further up.
  expect_frame([&] { return mixer->copy_effect_processor(1, 2); }, {{2984, 19}, {2985, 7}, {2986, 8}});
  // Zero is one below processor 1's first algorithm. The conversion fails before anything is sent,
  // so not even the plain parameters are written.
  preset({{2939, 0}});
  sim->clear_traffic();
  expect_error<ValueError>([&] { run(mixer->copy_effect_processor(1, 2)); },
                           "effect algorithm must be between 1 and 16");
  EXPECT_TRUE(write_frames().empty());
}

TEST_F(HandleTest, a_bad_processor_algorithm_leaves_the_return_words_written) {
  start("vantrel32");
  // Processor 2's algorithms begin at 17, so 16 is one below its first.
  preset({{static_cast<ParameterNumber>(2758 + 26), 16}});  // processor 2 holds no algorithm of its own
  // Waits until the preset has been applied on the client's side; clearing the log afterwards also
  // removes the frames of this read.
  settle();
  sim->clear_traffic();
  expect_error<ValueError>([&] { run(mixer->copy_fx_return(2, 4)); }, "effect algorithm must be between 1 and 16");
  auto const frames = write_frames();
  // The return block is sent before the processor's words are converted, so its 20 words remain on
  // the console although the call throws. Callers cannot treat this copy as all or nothing.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].size(), 20u);
}

TEST_F(RefusalTable, copies_refuse_numbers_outside_the_model) {
  // Each row names a model, a copy and the exact message. The limits follow the model: vantrel16
  // refuses auxiliary bus 9, vantrel32 refuses 15. The last row is refused although 1 and 2 would
  // be valid numbers elsewhere, because that model has no confirmed phantom-group map.
  expect_all_refused({
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_channel(0, 2); },
       "source and target channels must be between 1 and 16"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_channel(1, 17, true); },
       "source and target channels must be between 1 and 16"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_aux_bus(9, 1); },
       "source and target auxiliary buses must be between 1 and 8"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_fx_return(1, 3); },
       "source and target FX returns must be between 1 and 2"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_master_bus(1, 3); },
       "source and target master buses must be 1 or 2"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_effect_processor(3, 1); },
       "source and target effect processors must be between 1 and 2"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_dca(1, 5); }, "source and target DCAs must be between 1 and 4"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_mute_group(0, 1); },
       "source and target mute groups must be between 1 and 4"},
      {"vantrel16", [](ZuvennMixer& x) { return x.copy_phantom_group(1, 5); },
       "source and target phantom groups must be between 1 and 4"},
      {"vantrel32", [](ZuvennMixer& x) { return x.copy_dca(1, 9); }, "source and target DCAs must be between 1 and 8"},
      {"vantrel32", [](ZuvennMixer& x) { return x.copy_aux_bus(1, 15); },
       "source and target auxiliary buses must be between 1 and 14"},
      {"vantrel32", [](ZuvennMixer& x) { return x.copy_phantom_group(1, 2); },
       "phantom-group map is not confirmed for VT32"},
  });
}

TEST_F(HandleTest, a_copy_whose_read_times_out_writes_nothing) {
  start("vantrel16", std::chrono::milliseconds(200));
  settle();
  sim->clear_traffic();
  // A copy reads the source words before it writes. Dropping one answer makes that read run into
  // the 200ms limit, and with no values there must be no write. The drop is set after settle(),
  // whose own read would otherwise use it up.
  sim->drop_read_answers(1);
  EXPECT_THROW(run(mixer->copy_aux_bus(1, 2)), TimeoutError);
  EXPECT_TRUE(write_frames().empty());
}

}  // namespace
}  // namespace qelvo::console
