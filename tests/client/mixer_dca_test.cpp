/*
 * Checks which parameter words the DCA handle writes, how they are grouped into frames and which
 * arguments it refuses. A test starts a console model, takes a handle from the mixer and gives the
 * fixture a callable together with the address and value pairs it should send. One table serves
 * both address layouts, with is_32() picking the expected column. Neighbouring DCAs lie nine words
 * apart; offset 1 holds the fader and offsets 4 to 7 hold the membership bits, called w0 to w3
 * below.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_dca.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerDca const&)>;

// DCA 2: block 3028 on the common layout, 5000 on the 32-channel layout.
struct WordCase {
  char const* name;
  Call call;
  Pairs common;
  Pairs wide;
};

// Fader levels are tenths of a dB counted up from -120 dB: (0 + 120) * 10 = 1200 and (10 + 120) *
// 10 = 1300, while off and -120 dB both give 0. Input n sets bit n - 1, so {1, 16, 1} gives 0x8001
// and the repeated 1 changes nothing. In the last row effect 2 and aux 8 fall into w1 and w2 on
// the common layout, but share w2 as 0x2008 on the other.
WordCase const WORD_CASES[] = {
    {"enabled", [](auto const& d) { return d.set_enabled(true); }, {{3028, 1}}, {{5000, 1}}},
    {"disabled", [](auto const& d) { return d.set_enabled(false); }, {{3028, 0}}, {{5000, 0}}},
    {"fader raw", [](auto const& d) { return d.set_fader_raw(1300); }, {{3029, 1300}}, {{5001, 1300}}},
    {"fader 0 dB", [](auto const& d) { return d.set_fader_db(0); }, {{3029, 1200}}, {{5001, 1200}}},
    {"fader +10 dB", [](auto const& d) { return d.set_fader_db(10); }, {{3029, 1300}}, {{5001, 1300}}},
    {"fader -120 dB", [](auto const& d) { return d.set_fader_db(-120); }, {{3029, 0}}, {{5001, 0}}},
    {"fader off", [](auto const& d) { return d.set_fader_db(std::nullopt); }, {{3029, 0}}, {{5001, 0}}},
    {"inputs 1 to 16 only", [](auto const& d) { return d.set_input_members({1, 16, 1}); }, {{3032, 0x8001}},
     {{5004, 0x8001}}},
    {"no inputs", [](auto const& d) { return d.set_input_members({}); }, {{3032, 0}}, {{5004, 0}}},
    {"one raw word alone", [](auto const& d) { return d.set_members_raw(std::nullopt, std::nullopt, 7); },
     {{3034, 7}}, {{5006, 7}}},
    {"every raw word", [](auto const& d) { return d.set_members_raw(1, 2, 3, 4); },
     {{3032, 1}, {3033, 2}, {3034, 3}, {3035, 4}}, {{5004, 1}, {5005, 2}, {5006, 3}, {5007, 4}}},
    {"empty member set, all four words", [](auto const& d) { return d.set_members({}); },
     {{3032, 0}, {3033, 0}, {3034, 0}, {3035, 0}}, {{5004, 0}, {5005, 0}, {5006, 0}, {5007, 0}}},
    {"highest input, effect and aux", [](auto const& d) { return d.set_members({16}, false, {2}, {8}); },
     {{3032, 0x8000}, {3033, 0x800}, {3034, 8}, {3035, 0}}, {{5004, 0x8000}, {5005, 0}, {5006, 0x2008}, {5007, 0}}},
};

class DcaWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(DcaWords, each_operation_writes_its_words_in_one_frame) {
  start(GetParam());
  auto const dca = mixer->dca(2);
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    expect_frame([&] { return c.call(dca); }, is_32() ? c.wide : c.common);
  }
}

// A TEST_P body runs only for the values listed here, one model for each address layout.
INSTANTIATE_TEST_SUITE_P(Layouts, DcaWords, ::testing::Values("vantrel16", "vantrel32"));

TEST_F(HandleTest, dca_members_never_carry_the_mains) {
  // The member set that gives a mute group its main L bit (w2 = 17) gives a DCA w2 = 1.
  start("vantrel24");
  // 6913 is 0x1B01: input 17 sets bit 0, true sets bits 8 and 9, effect 2 sets bit 11 and aux 1
  // sets bit 12. Aux 5 runs over into w2 as bit 0.
  expect_frame([&] { return mixer->dca(1).set_members({1, 17}, true, {2}, {1, 5}); },
               {{3023, 1}, {3024, 6913}, {3025, 1}, {3026, 0}});
  start("krovel32");
  // 32803 is 0x8023: true sets bits 0 and 1, effect 4 sets bit 5 and aux 10 sets bit 15. Aux 11
  // and 14 become bits 0 and 3 of w3, giving 9.
  expect_frame([&] { return mixer->dca(8).set_members({32}, true, {4}, {10, 11, 14}); },
               {{5058, 0}, {5059, 32768}, {5060, 32803}, {5061, 9}});
}

TEST_F(HandleTest, dca_input_members_leave_the_other_members) {
  start("vantrel16");
  preset({{3023, 0xFFFF}, {3024, 0x1B01}, {3025, 17}});
  // The new set replaces w0 and is not merged into it: 0xFFFF becomes 2, the bit of input 2 alone.
  expect_frame([&] { return mixer->dca(1).set_input_members({2}); }, {{3023, 2}});
  EXPECT_EQ(sim->parameter(3024), 0x1B01);
  EXPECT_EQ(sim->parameter(3025), 17);
}

TEST_F(HandleTest, dca_addresses) {
  start("vantrel16");
  EXPECT_EQ(mixer->dca(1).parameter_base(), 3019);
  // 3019 + 3 * 9 + 8 = 3054, the last word of the last DCA on this layout.
  EXPECT_EQ(mixer->dca(4).parameter(8), 3054);
  expect_error<ValueError>([&] { mixer->dca(1).parameter(9); }, "DCA offset must be between 0 and 8");
  expect_error<ValueError>([&] { mixer->dca(1).parameter(-1); }, "DCA offset must be between 0 and 8");
  expect_error<ValueError>([&] { mixer->dca(5); }, "DCA must be between 1 and 4");
  expect_error<ValueError>([&] { mixer->dca(0); }, "DCA must be between 1 and 4");
  start("vantrel32");
  EXPECT_EQ(mixer->dca(8).parameter_base(), 5054);
  expect_error<ValueError>([&] { mixer->dca(9); }, "DCA must be between 1 and 8");
}

TEST_F(HandleTest, dca_refusals) {
  start("vantrel16");
  auto const d = mixer->dca(3);
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // One bad member or word refuses the whole call, even when the others are valid, as in {1, 17}.
  // The level 10.05 dB would be 1300.5 in raw steps, so the limit has to hold for the level itself
  // and not just for a rounded word.
  Case const cases[] = {
      {"fader raw", [&] { return d.set_fader_raw(1301); }, "raw DCA fader value must be between 0 and 1300"},
      {"negative fader raw", [&] { return d.set_fader_raw(-1); }, "raw DCA fader value must be between 0 and 1300"},
      {"fader level", [&] { return d.set_fader_db(10.05); }, "level must be between -120 dB and +10 dB"},
      {"input 17", [&] { return d.set_input_members({1, 17}); }, "DCA input members must be between 1 and 16"},
      {"input 0", [&] { return d.set_input_members({0}); }, "DCA input members must be between 1 and 16"},
      {"no raw word", [&] { return d.set_members_raw(std::nullopt); }, "at least one membership mask is required"},
      {"raw word beyond 16 bits", [&] { return d.set_members_raw(1, 0x10000); }, "value must fit in two bytes"},
      {"input 25", [&] { return d.set_members({25}); }, "input members must be between 1 and 8"},
      {"effect 3", [&] { return d.set_members({}, false, {3}); }, "effect members must be between 1 and 2"},
      {"aux 9", [&] { return d.set_members({}, false, {}, {9}); }, "auxiliary members must be between 1 and 8"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
}

}  // namespace
}  // namespace qelvo::console
