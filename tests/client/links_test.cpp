/*
 * Links pairs of inputs, auxes and the main bus on a simulated console and checks the words that
 * go out. The copy tests first fill words with values derived from their address, so a copied
 * value shows which word it came from. The expected list is then built as destination words
 * holding source values, followed by the link word and, for inputs, the two pans. Unlinking is
 * expected to send one frame holding the link word alone. Presets have to come before the recorded
 * operation, since recording starts from cleared traffic.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "console/handles/links.hpp"
#include "console/parameters/copy_sets.hpp"
#include "refusal_table.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::HandleTest;
using qelvo::testing::RefusalTable;
using Pairs = ParameterPairs;

class Links : public HandleTest {
 protected:
  // A value of its own for every word from first to last, the same whenever asked.
  static ParameterValue value_at(int word) { return static_cast<ParameterValue>(7000 + word % 5000); }
  // Both ends are included, and preset waits for the pushes, so the client has seen the values
  // before an operation starts. The values repeat after 5000 words, so a range shorter than that
  // holds no duplicates.
  void fill(int first, int last) {
    Pairs words;
    for (int word = first; word <= last; ++word) words.emplace_back(static_cast<ParameterNumber>(word), value_at(word));
    preset(words);
  }
  // The pair a copy must send: the destination's word number with the value that fill put in the
  // source word. For example moved(189, 251) is word 251 with value 7189.
  static ParameterPair moved(int from, int to) { return {static_cast<ParameterNumber>(to), value_at(from)}; }

  // Every written pair in order as sent, repeats included (the frame parser would fold a
  // repeated word into its first place), and the sizes of the frames that carried them.
  template <class Operation>
  std::pair<Pairs, std::vector<std::size_t>> written(Operation operation) {
    // Settling before the clear keeps late traffic of the preset out of the record; settling after
    // the run makes sure the console has received the whole operation.
    settle();
    sim->clear_traffic();
    run(operation());
    settle();
    Pairs all;
    std::vector<std::size_t> sizes;
    for (auto const& entry : sim->traffic()) {
      auto const& b = entry.bytes;
      // The size check comes first because the count below subtracts in unsigned arithmetic: a
      // frame under 5 bytes would wrap around instead of giving zero pairs.
      if (b.size() < 5 || b[2] != command::WRITE) continue;
      std::size_t const payload_end = b.size() - 2;  // before the checksum
      // A pair takes four bytes, word number then value, each with the high byte first, starting
      // after the three leading bytes.
      for (std::size_t i = 3; i + 4 <= payload_end; i += 4) {
        all.emplace_back(static_cast<ParameterNumber>(b[i] << 8 | b[i + 1]),
                         static_cast<ParameterValue>(b[i + 2] << 8 | b[i + 3]));
      }
      sizes.push_back((payload_end - 3) / 4);
    }
    return {all, sizes};
  }

  // The strip copy of an input link: the set's words, first channel onto the second.
  Pairs strip_copy(int left_base, int right_base) {
    // The offsets come from the model, as the two layouts copy different sets: by the frame sizes
    // below, 57 words on the common layout and 65 on the 32-channel one.
    Pairs out;
    for (int const offset : input_copy_offsets(mixer->model()))
      out.push_back(moved(left_base + offset, right_base + offset));
    return out;
  }
};

TEST_F(Links, linking_an_input_pair_copies_the_odd_channel_and_sets_the_pans) {
  start("vantrel16");
  preset({{3055, 0x8001}});
  fill(2815, 2862);     // record levels, return levels, play sources
  fill(188, 252 + 59);  // channels 3 and 4, from the Hi-Z word of 3
  PairLink link{};
  // Channel 4 is the even half of its pair, yet the copy still runs from 3 to 4: either channel
  // number selects the pair.
  auto const [pairs, frames] =
      written([&]() -> net::awaitable<void> { link = co_await mixer->set_input_link(4, true); });
  Pairs expected{moved(2817, 2818), moved(2833, 2834), moved(2849, 2850), moved(189, 251)};
  auto const strip = strip_copy(190, 252);
  expected.insert(expected.end(), strip.begin(), strip.end());
  // Pair index 1 owns bit 1, so 0x8001 becomes 0x8003 and bits 0 and 15 survive. The pans are
  // offset 9 of each strip, 190 + 9 and 252 + 9, set to the ends of the raw range, 0 for left and
  // 200 for right.
  expected.insert(expected.end(), {{3055, 0x8003}, {199, 0}, {261, 200}});
  EXPECT_EQ(pairs, expected);
  // 4 words ahead of the strip, 57 of the strip and 3 at the end make 64 pairs, one more than the
  // 63 that the first frame carries, so the last pan travels alone.
  EXPECT_EQ(frames, (std::vector<std::size_t>{63, 1}));
  EXPECT_EQ(link, (PairLink{1, true}));

  // Unlinking touches the link bit alone.
  preset({{3055, 0x8003}});
  expect_frame([&]() -> net::awaitable<void> { link = co_await mixer->set_input_link(3, false); }, {{3055, 0x8001}});
  EXPECT_EQ(link, (PairLink{1, false}));
  // Applied to a full word, the unlinked result clears just bit 1.
  EXPECT_EQ(link.applied_to(0xFFFF), 0xFFFDu);
}

TEST_F(Links, the_first_pair_also_copies_hi_z) {
  start("vantrel16");
  preset({{3055, 0}});
  fill(2815, 2862);
  fill(64, 127 + 60);
  auto const [pairs, frames] = written([&]() -> net::awaitable<void> { co_await mixer->set_input_link(2, true); });
  ASSERT_EQ(pairs.size(), 65u);
  EXPECT_EQ(Pairs(pairs.begin(), pairs.begin() + 5),
            (Pairs{moved(2815, 2816), moved(2831, 2832), moved(2847, 2848), moved(64, 126), moved(65, 127)}));
  // Five leading words and 57 strip words put the link word at index 62, ahead of the two pans.
  EXPECT_EQ(pairs[62], (ParameterPair{3055, 1}));
}

TEST_F(Links, pairs_beyond_the_recorder_or_on_32_channels_copy_no_record_words) {
  struct Case {
    char const* model;
    int channel;
    int left_base;
    int link_word;
    ParameterValue link_value;
    std::vector<std::size_t> frames;
    bool hi_z;
  };
  // The link bit follows from the pair: channel 24 is in pair index 11, so 1 << 11 is 0x0800, and
  // channel 28 is in index 13, giving 0x2000. The left base belongs to the odd channel, so channel
  // 28 starts from 26 strides.
  Case const cases[] = {
      {"vantrel24", 24, 66 + 22 * 62, 3055, 0x0800, {61}, false},
      {"vantrel32", 1, 65, 5108, 0x0001, {63, 7}, true},
      {"krovel32", 28, 65 + 26 * 72, 5108, 0x2000, {63, 6}, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.model);
    start(c.model);
    int const stride = mixer->model().input_stride();
    fill(c.left_base - 2, c.left_base + stride + 70);
    preset({{static_cast<ParameterNumber>(c.link_word), 0}});
    auto const [pairs, frames] =
        written([&]() -> net::awaitable<void> { co_await mixer->set_input_link(c.channel, true); });
    Pairs expected;
    // The Hi-Z word sits two below the strip base and is copied for the first pair only; the word
    // one below the base is copied in every case.
    if (c.hi_z) expected.push_back(moved(c.left_base - 2, c.left_base + stride - 2));
    expected.push_back(moved(c.left_base - 1, c.left_base + stride - 1));
    auto const strip = strip_copy(c.left_base, c.left_base + stride);
    expected.insert(expected.end(), strip.begin(), strip.end());
    expected.push_back({static_cast<ParameterNumber>(c.link_word), c.link_value});
    expected.push_back({static_cast<ParameterNumber>(c.left_base + 9), 0});
    expected.push_back({static_cast<ParameterNumber>(c.left_base + stride + 9), 200});
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(frames, c.frames);
    // The next model needs a new console and client, so both are taken down inside the loop.
    TearDown();
    mixer.reset();
  }
}

TEST_F(Links, output_links_copy_the_first_bus_and_keep_the_other_bits) {
  start("vantrel16");
  preset({{3056, 0x0003}});
  fill(2548, 2548 + 108);
  auto [pairs, frames] = written([&]() -> net::awaitable<void> { co_await mixer->set_master_link(true); });
  Pairs expected;
  for (int const offset : OUTPUT_COPY_OFFSETS) expected.push_back(moved(2548 + offset, 2657 + offset));
  // Four aux pairs take bits 0 to 3 here and the main pair takes bit 4, so 0x0003 becomes 0x0013.
  expected.push_back({3056, 0x0013});
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(frames, (std::vector<std::size_t>{62}));
  expect_frame([&]() -> net::awaitable<void> { co_await mixer->set_master_link(false); }, {{3056, 0x0003}});

  int const aux7 = 1676 + 6 * 109;
  fill(aux7, aux7 + 108);
  PairLink link{};
  std::tie(pairs, frames) = written([&]() -> net::awaitable<void> { link = co_await mixer->set_aux_link(8, true); });
  expected.clear();
  for (int const offset : OUTPUT_COPY_OFFSETS) expected.push_back(moved(aux7 + offset, aux7 + 109 + offset));
  // The main link was removed just above, so the word is back at 0x0003; pair index 3 adds 0x0008.
  expected.push_back({3056, 0x000B});
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(link, (PairLink{3, true}));
  expect_frame([&]() -> net::awaitable<void> { link = co_await mixer->set_aux_link(1, false); }, {{3056, 0x000A}});
  EXPECT_EQ(link, (PairLink{0, false}));
}

// The main pair has bit 8 here, so 0x0041 becomes 0x0141. Unlinking a pair that is not linked
// still sends its frame, with the value unchanged. The first word sent is 4743, the start of the
// right bus, because copies are addressed to the destination.
TEST_F(Links, the_main_link_bit_of_the_32_channel_layout) {
  start("krovel32");
  preset({{5109, 0x0041}});
  expect_frame([&]() -> net::awaitable<void> { co_await mixer->set_master_link(false); }, {{5109, 0x0041}});
  auto const [pairs, frames] = written([&]() -> net::awaitable<void> { co_await mixer->set_master_link(true); });
  EXPECT_EQ(pairs.size(), 62u);
  EXPECT_EQ(pairs.back(), (ParameterPair{5109, 0x0141}));
  EXPECT_EQ(pairs.front().first, 4743);
}

// Channels 17 and 20 exist on this model but cannot be paired, while 21 is out of range, so the
// two cases have different messages. Unlinking is refused by the same rules as linking.
TEST_F(RefusalTable, link_refusals) {
  expect_all_refused({
      {"krovel20", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_input_link(17, true); },
       "this input pair cannot be linked"},
      {"krovel20", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_input_link(20, false); },
       "this input pair cannot be linked"},
      {"krovel20", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_input_link(21, true); },
       "input channel is outside this mixer"},
      {"krovel20", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_aux_link(9, true); },
       "auxiliary is outside this mixer"},
      {"krovel20", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_aux_link(0, false); },
       "auxiliary is outside this mixer"},
      {"vantrel32", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_input_link(33, true); },
       "input channel is outside this mixer"},
      {"vantrel32", [](ZuvennMixer& x) -> net::awaitable<void> { co_await x.set_input_link(0, true); },
       "input channel is outside this mixer"},
  });
}

}  // namespace
}  // namespace qelvo::console
