/*
 * Checks the words a mute group handle writes and the numbers and member sets it refuses. A table
 * pairs each call with the frame expected on the common and on the 32-channel layout, and the
 * parameterized suite runs it once per layout. Separate tests cover other group positions and the
 * refusals.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_mute_group.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerMuteGroup const&)>;

// Mute group 2: block 3062 on the common layout, 5069 on the 32-channel layout.
struct WordCase {
  char const* name;
  Call call;
  Pairs common;
  Pairs wide;
};

// The first word of a block is the active flag and four member masks follow, so mask 2 of the
// block at 3062 is 3062 + 1 + 2 = 3065. An omitted raw mask is left out of the frame, while
// set_members writes all four masks, zeros included.
WordCase const WORD_CASES[] = {
    {"active", [](auto const& g) { return g.set_active(true); }, {{3062, 1}}, {{5069, 1}}},
    {"inactive", [](auto const& g) { return g.set_active(false); }, {{3062, 0}}, {{5069, 0}}},
    {"raw word 2 alone", [](auto const& g) { return g.set_members_raw(std::nullopt, std::nullopt, 5); },
     {{3065, 5}}, {{5072, 5}}},
    {"raw words 0 and 3", [](auto const& g) { return g.set_members_raw(9, std::nullopt, std::nullopt, 0xFFFF); },
     {{3063, 9}, {3066, 0xFFFF}}, {{5070, 9}, {5073, 0xFFFF}}},
    {"empty member set, all four words", [](auto const& g) { return g.set_members({}); },
     {{3063, 0}, {3064, 0}, {3065, 0}, {3066, 0}}, {{5070, 0}, {5071, 0}, {5072, 0}, {5073, 0}}},
    {"main L and R", [](auto const& g) { return g.set_members({}, false, {}, {}, true, true); },
     {{3063, 0}, {3064, 0}, {3065, 48}, {3066, 0}}, {{5070, 0}, {5071, 0}, {5072, 0}, {5073, 192}}},
    {"input 1, digital, aux 1", [](auto const& g) { return g.set_members({1}, true, {}, {1}); },
     {{3063, 1}, {3064, 0x1300}, {3065, 0}, {3066, 0}}, {{5070, 1}, {5071, 0}, {5072, 0x43}, {5073, 0}}},
};

class MuteGroupWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(MuteGroupWords, each_operation_writes_its_words_in_one_frame) {
  start(GetParam());
  auto const group = mixer->mute_group(2);
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    expect_frame([&] { return c.call(group); }, is_32() ? c.wide : c.common);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, MuteGroupWords, ::testing::Values("krovel20", "krovel32"));

TEST_F(HandleTest, mute_group_member_sets_carry_the_mains) {
  start("vantrel24");
  // 6913 is 0x1B01: bit 0 is input 17, bits 8 and 9 the digital input, bit 11 the 2 of the third
  // argument and bit 12 aux 1. Aux 5 moves on to bit 0 of the next mask, beside main L at bit 4,
  // which gives 17.
  expect_frame([&] { return mixer->mute_group(1).set_members({1, 17}, true, {2}, {1, 5}, true); },
               {{3058, 1}, {3059, 6913}, {3060, 17}, {3061, 0}});
  start("vantrel32");
  // The wide layout packs the masks differently: 32803 is 0x8023, with digital in bits 0 and 1,
  // the 4 in bit 5 and aux 10 in bit 15. Aux 11, aux 14 and main R make 1 + 8 + 128 = 137.
  expect_frame([&] { return mixer->mute_group(6).set_members({32}, true, {4}, {10, 11, 14}, false, true); },
               {{5090, 0}, {5091, 32768}, {5092, 32803}, {5093, 137}});
}

TEST_F(HandleTest, mute_group_refusals) {
  start("vantrel16");
  expect_error<ValueError>([&] { mixer->mute_group(5); }, "mute group must be between 1 and 4");
  expect_error<ValueError>([&] { mixer->mute_group(0); }, "mute group must be between 1 and 4");
  EXPECT_EQ(mixer->mute_group(4).parameter_base(), 3072);
  auto const g = mixer->mute_group(4);
  expect_refused([&] { return g.set_members_raw(std::nullopt); }, "at least one membership mask is required");
  expect_refused([&] { return g.set_members({25}); }, "input members must be between 1 and 8");
  expect_refused([&] { return g.set_members({}, false, {}, {0}, true); }, "auxiliary members must be between 1 and 8");
  start("krovel32");
  expect_error<ValueError>([&] { mixer->mute_group(7); }, "mute group must be between 1 and 6");
}

}  // namespace
}  // namespace qelvo::console
