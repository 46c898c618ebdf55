/*
 * Checks the words an FX-return handle writes and the address behind each logical offset. A return
 * is made of two blocks: levels, sends and monitor words at logical offsets 0 to 13, and filters
 * and EQ from offset 16. Plain setters send one frame with fixed values, while sends, solo and
 * pre-fader switches change part of a word that holds both a level and a flag, so those cases need
 * a starting value. The tables run on both layouts, and the offset tests cover where the layouts
 * differ.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_fx_return.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerFxReturn const&)>;

// FX return 1: return block 2899 and processor 2913 (Vantrel 16), 4873 and 2727 (Vantrel 32).
struct WordCase {
  char const* name;
  Call call;
  Pairs common;
  Pairs wide;
};

// The mute word is inverted: 0 is muted and 1 is not. Frequencies in tenths carry bit 15, so 100
// Hz is 32768 + 1000 = 33768, while 20000 Hz is sent as a plain number. The off values lie just
// outside the permitted range: 32964 stands for 19.6 Hz and 20600 is above 20000. Each EQ band has
// four words, in the order type, frequency, gain and Q; band 4 thus starts at 2919 + 3 * 4 = 2931.
// Q is in hundredths, and a gain of 50.5 gives 505 + 500 = 1005.
WordCase const WORD_CASES[] = {
    {"muted", [](auto const& f) { return f.set_mute(true); }, {{2900, 0}}, {{4874, 0}}},
    {"not muted", [](auto const& f) { return f.set_mute(false); }, {{2900, 1}}, {{4874, 1}}},
    {"fader raw", [](auto const& f) { return f.set_fader_raw(1300); }, {{2899, 1300}}, {{4873, 1300}}},
    {"fader dB", [](auto const& f) { return f.set_fader_db(-110); }, {{2899, 100}}, {{4873, 100}}},
    {"fader off", [](auto const& f) { return f.set_fader_db(std::nullopt); }, {{2899, 0}}, {{4873, 0}}},
    {"high-pass type", [](auto const& f) { return f.set_high_pass_filter_raw(8); }, {{2915, 8}}, {{2729, 8}}},
    {"high-pass in tenths", [](auto const& f) { return f.set_high_pass_hz(100); }, {{2916, 33768}}, {{2730, 33768}}},
    {"high-pass off", [](auto const& f) { return f.set_high_pass_hz(std::nullopt); }, {{2916, 32964}},
     {{2730, 32964}}},
    {"low-pass type", [](auto const& f) { return f.set_low_pass_filter_raw(25); }, {{2917, 25}}, {{2731, 25}}},
    {"low-pass", [](auto const& f) { return f.set_low_pass_hz(20000); }, {{2918, 20000}}, {{2732, 20000}}},
    {"low-pass off", [](auto const& f) { return f.set_low_pass_hz(std::nullopt); }, {{2918, 20600}}, {{2732, 20600}}},
    {"EQ band 1 type", [](auto const& f) { return f.set_eq_raw(1, 2); }, {{2919, 2}}, {{2733, 2}}},
    {"EQ band 4, every field", [](auto const& f) { return f.set_eq_raw(4, 1, 2, 3, 4); },
     {{2931, 1}, {2932, 2}, {2933, 3}, {2934, 4}}, {{2745, 1}, {2746, 2}, {2747, 3}, {2748, 4}}},
    {"EQ gain without a range", [](auto const& f) { return f.set_eq_gain_db(2, 50.5); }, {{2925, 1005}},
     {{2739, 1005}}},
    {"EQ Q", [](auto const& f) { return f.set_eq_q(3, 0.6); }, {{2930, 60}}, {{2744, 60}}},
    {"EQ frequency", [](auto const& f) { return f.set_eq_frequency_hz(1, 19.7); }, {{2920, 32965}}, {{2734, 32965}}},
};

class FxReturnWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(FxReturnWords, each_setter_writes_its_word_in_one_frame) {
  start(GetParam());
  auto const fx = mixer->fx_return(1);
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    expect_frame([&] { return c.call(fx); }, is_32() ? c.wide : c.common);
  }
}

// Each row gives the words before the call for both layouts, then the values expected afterwards
// in the same order. Bit 15 is the pre-fader flag and the low bits are the level: a level change
// turns 0x8000 + 3 into 0x8000 + 5000, and a flag change turns 600 into 0x8000 + 600. Solo and
// monitor calls act on two words at once; solo sets the level 1200 in both and leaves each flag as
// it was, so 0x8000 becomes 33968.
qelvo::testing::ModifyCase<MixerFxReturn> const MODIFY_CASES[] = {
    {"aux 1 raw, no range of its own", [](auto const& f) { return f.set_aux_send_raw(1, 5000); },
     {{2901, 0x8000 + 3}}, {{4875, 0x8000 + 3}}, {0x8000 + 5000}},
    {"aux 8 send off", [](auto const& f) { return f.set_aux_send_db(8, std::nullopt); }, {{2908, 0x8000 + 3}},
     {{4882, 0x8000 + 3}}, {0x8000}},
    {"aux 2 pre on", [](auto const& f) { return f.set_aux_send_pre_fader(2, true); }, {{2902, 600}}, {{4876, 600}},
     {0x8000 + 600}},
    {"main L 0 dB, bit 14 not kept", [](auto const& f) { return f.set_main_send_db("L", 0); }, {{2909, 0xC000}},
     {{4889, 0xC000}}, {0x8000 + 1200}},
    {"main R pre off", [](auto const& f) { return f.set_main_send_pre_fader("r", false); }, {{2910, 0x8000 + 9}},
     {{4890, 0x8000 + 9}}, {9}},
    {"solo on", [](auto const& f) { return f.set_solo(true); }, {{2911, 0}, {2912, 0x8000}},
     {{4893, 0}, {4894, 0x8000}}, {1200, 33968}},
    {"monitor pre on", [](auto const& f) { return f.set_monitor_pre_fader(true); }, {{2911, 1200}, {2912, 0}},
     {{4893, 1200}, {4894, 0}}, {33968, 32768}},
};

TEST_P(FxReturnWords, a_shared_word_keeps_the_bits_it_does_not_own) {
  start(GetParam());
  auto const fx = mixer->fx_return(1);
  expect_modify_cases(fx, MODIFY_CASES);
}

// This single instantiation runs both TEST_P bodies of the fixture on each model.
INSTANTIATE_TEST_SUITE_P(Layouts, FxReturnWords, ::testing::Values("vantrel16", "vantrel32"));

TEST_F(HandleTest, fx_return_offsets_on_the_common_layout) {
  start("vantrel16");
  auto const one = mixer->fx_return(1);
  EXPECT_EQ(one.fader_parameter(), 2899);
  EXPECT_EQ(one.mute_parameter(), 2900);
  EXPECT_EQ(one.parameter(9), 2908);
  EXPECT_EQ(one.parameter(13), 2912);
  EXPECT_EQ(one.parameter(35), 2934);
  EXPECT_EQ(mixer->fx_return(2).parameter_base(), 2944);
  EXPECT_EQ(mixer->fx_return(2).parameter(16), 2960);
  // Offsets 14 and 15 fall between the two blocks: 2899 + 14 = 2913 is where the processor starts,
  // and its first two words are not reachable as logical offsets.
  expect_error<ValueError>([&] { one.parameter(14); }, "unsupported FX-return logical offset");
  expect_error<ValueError>([&] { one.parameter(36); }, "unsupported FX-return logical offset");
  expect_error<ValueError>([&] { one.parameter(-1); }, "FX-return offset cannot be negative");
  expect_error<ValueError>([&] { mixer->fx_return(3); }, "FX return must be between 1 and 2");
  expect_error<ValueError>([&] { mixer->fx_return(0); }, "FX return must be between 1 and 2");
}

TEST_F(HandleTest, fx_return_offsets_on_the_32_channel_layout) {
  start("vantrel32");
  auto const three = mixer->fx_return(3);
  EXPECT_EQ(three.parameter_base(), 4917);
  EXPECT_EQ(three.parameter(2), 4919);
  // Logical offsets stop matching physical ones here: 10 and 11 move to base + 16 and + 17, and 12
  // and 13 to base + 20 and + 21, which makes room for aux 9 to 14.
  EXPECT_EQ(three.parameter(10), 4933);
  EXPECT_EQ(three.parameter(11), 4934);
  EXPECT_EQ(three.parameter(12), 4937);
  EXPECT_EQ(three.parameter(13), 4938);
  EXPECT_EQ(three.parameter(14), 4931);  // aux 13
  // Offsets from 16 leave the return block for the processor of the same number: 2727 + 2 * 31 + 2
  // = 2791.
  EXPECT_EQ(three.parameter(16), 2791);
  EXPECT_EQ(three.parameter(20), 2795);
  expect_error<ValueError>([&] { three.parameter(36); }, "unsupported FX-return logical offset");
  // Aux 9 to 14 sit where the logical offsets 10-13 name the main and monitor words.
  preset({{4927, 0x8000}, {4932, 0}});
  // Aux 9 is at 4917 + 10 = 4927. Going through parameter(10) would hit main L at 4933 instead.
  expect_frame([&] { return three.set_aux_send_db(9, 0); }, {{4927, 0x8000 + 1200}});
  expect_frame([&] { return three.set_aux_send_db(14, 0); }, {{4932, 1200}});
  expect_error<ValueError>([&] { mixer->fx_return(5); }, "FX return must be between 1 and 4");
}

TEST_F(HandleTest, fx_return_refusals) {
  start("vantrel16");
  auto const f = mixer->fx_return(2);
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // Some rows break two rules at once to pin the order of the checks: an aux level is tested
  // before the aux number, and an EQ band before the absence of fields. The EQ gain has no dB
  // limit of its own, so -60 fails only because -600 + 500 = -100 does not fit a word.
  Case const cases[] = {
      {"fader raw", [&] { return f.set_fader_raw(1301); }, "raw FX-return fader value must be between 0 and 1300"},
      {"fader level", [&] { return f.set_fader_db(10.5); }, "level must be between -120 dB and +10 dB"},
      {"aux", [&] { return f.set_aux_send_raw(9, 1); }, "auxiliary must be between 1 and 8"},
      {"level before aux", [&] { return f.set_aux_send_db(9, 1); }, "level must be between -120 dB and +0 dB"},
      {"aux pre", [&] { return f.set_aux_send_pre_fader(0, true); }, "auxiliary must be between 1 and 8"},
      {"side", [&] { return f.set_main_send_db("X", 0); }, "side must be 'L' or 'R'"},
      {"side of pre", [&] { return f.set_main_send_pre_fader("X", true); }, "side must be 'L' or 'R'"},
      {"high-pass", [&] { return f.set_high_pass_hz(2000.1); }, "high-pass frequency must be between 19.7 and 2000 Hz"},
      {"low-pass", [&] { return f.set_low_pass_hz(19.9); }, "low-pass frequency must be between 20 and 20000 Hz"},
      {"band before the missing field", [&] { return f.set_eq_raw(5); }, "EQ band must be between 1 and 4"},
      {"no EQ field", [&] { return f.set_eq_raw(1); }, "at least one EQ field is required"},
      {"EQ Q", [&] { return f.set_eq_q(1, 0.5); }, "EQ Q must be between 0.60 and 28.08"},
      {"EQ frequency", [&] { return f.set_eq_frequency_hz(1, 19); }, "frequency must be between 19.7 and 20000 Hz"},
      {"EQ gain below the word", [&] { return f.set_eq_gain_db(1, -60); }, "value must fit in two bytes"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
  // A main send level is converted after its read; nothing is written.
  settle();
  // Clearing after settle() leaves only the traffic of the next call, so the check on
  // write_frames() is not disturbed by earlier cases.
  sim->clear_traffic();
  expect_error<ValueError>([&] { run(f.set_main_send_db("L", 0.5)); }, "level must be between -120 dB and +0 dB");
  EXPECT_TRUE(write_frames().empty());
}

}  // namespace
}  // namespace qelvo::console
