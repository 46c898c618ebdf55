/*
 * Checks the words that input strip handles write on a simulated console, in both the common and
 * the 32-channel layout. Plain setters are run from a table in which a row gives the one frame
 * expected per layout. Words shared between a level and flags are preset first and must come back
 * with only the intended bits changed, which relies on reading the console and not the client's
 * cache. The remaining tests cover refusals and their order, the recorder words, which depend on
 * model and channel, and the Krovel models, whose strip numbers differ from console channels.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_channel.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerChannel const&)>;

// One operation on a strip and the one frame it must write, per layout.
struct WordCase {
  char const* name;
  // Number passed to mixer->channel, counted from 1. Most rows use strip 1; the others show that
  // the stride between strips is applied, or that Hi-Z works on channel 2.
  int strip;
  Call call;
  // Absolute word numbers, unlike a table of offsets, so both the strip base and the offset within
  // the strip are tested.
  Pairs common;  // Vantrel 16
  Pairs wide;    // Vantrel 32
};

// Strip 1 has its base at word 66 in the common layout and 65 in the wide one, with strides of 62
// and 72; the fader of strip 3 is thus 66 + 2 * 62 + 10 = 200 or 65 + 2 * 72 + 10 = 219. Up to the
// fader the wide word is one lower, but from the delay on it is further along, since the wide
// strip has more aux sends in between. Scales differ by field: fader 1200 + 10 * dB, EQ gain 500 +
// 10 * dB, ratio and Q times 100, compressor times in tenths of a millisecond.
WordCase const WORD_CASES[] = {
    {"fader -10 dB, strip 3", 3, [](auto const& c) { return c.set_fader_db(-10); }, {{200, 1100}}, {{219, 1100}}},
    {"fader -100 dB", 1, [](auto const& c) { return c.set_fader_db(-100); }, {{76, 200}}, {{75, 200}}},
    {"fader raw", 1, [](auto const& c) { return c.set_fader_raw(1300); }, {{76, 1300}}, {{75, 1300}}},
    {"fader off", 1, [](auto const& c) { return c.set_fader_off(); }, {{76, 0}}, {{75, 0}}},
    {"pan left", 1, [](auto const& c) { return c.set_pan(-1.0); }, {{75, 0}}, {{74, 0}}},
    {"pan just right of centre", 1, [](auto const& c) { return c.set_pan(0.015); }, {{75, 101}}, {{74, 101}}},
    {"pan raw", 1, [](auto const& c) { return c.set_pan_raw(200); }, {{75, 200}}, {{74, 200}}},
    {"gain", 1, [](auto const& c) { return c.set_gain_db(48); }, {{72, 48}}, {{71, 48}}},
    {"phantom on", 1, [](auto const& c) { return c.set_phantom_power(true); }, {{65, 1}}, {{64, 1}}},
    {"Hi-Z on, strip 2", 2, [](auto const& c) { return c.set_high_impedance(true); }, {{126, 1}}, {{135, 1}}},
    {"phase inverted", 1, [](auto const& c) { return c.set_phase_inverted(true); }, {{73, 0}}, {{72, 0}}},
    {"phase normal", 1, [](auto const& c) { return c.set_phase_inverted(false); }, {{73, 1}}, {{72, 1}}},
    {"muted", 1, [](auto const& c) { return c.set_mute(true); }, {{74, 0}}, {{73, 0}}},
    {"not muted", 1, [](auto const& c) { return c.set_mute(false); }, {{74, 1}}, {{73, 1}}},
    {"delay, half to even, strip 3", 3, [](auto const& c) { return c.set_delay_ms(2.25); }, {{216, 22}}, {{245, 22}}},
    {"gate on", 1, [](auto const& c) { return c.set_gate_enabled(true); }, {{66, 1}}, {{65, 1}}},
    {"gate threshold", 1, [](auto const& c) { return c.set_gate_threshold_db(-80); }, {{67, 80}}, {{66, 80}}},
    {"gate attack", 1, [](auto const& c) { return c.set_gate_attack_ms(1000); }, {{69, 1000}}, {{68, 1000}}},
    {"gate decay", 1, [](auto const& c) { return c.set_gate_decay(32); }, {{70, 32}}, {{69, 32}}},
    {"gate hold", 1, [](auto const& c) { return c.set_gate_hold_ms(5000); }, {{71, 5000}}, {{70, 5000}}},
    {"gate hold fraction rounds to even", 1, [](auto const& c) { return c.set_gate_hold_ms(12.5); }, {{71, 12}},
     {{70, 12}}},
    {"compressor on", 1, [](auto const& c) { return c.set_compressor_enabled(true); }, {{93, 1}}, {{102, 1}}},
    {"compressor ratio", 1, [](auto const& c) { return c.set_compressor_ratio(4); }, {{94, 400}}, {{103, 400}}},
    {"compressor attack", 1, [](auto const& c) { return c.set_compressor_attack_ms(0.1); }, {{95, 1}}, {{104, 1}}},
    {"compressor release", 1, [](auto const& c) { return c.set_compressor_release_ms(5000); }, {{96, 50000}},
     {{105, 50000}}},
    {"compressor threshold", 1, [](auto const& c) { return c.set_compressor_threshold_db(-20); }, {{97, 32968}},
     {{106, 32968}}},
    {"compressor makeup", 1, [](auto const& c) { return c.set_compressor_makeup_db(20); }, {{99, 1400}},
     {{108, 1400}}},
    {"EQ on", 1, [](auto const& c) { return c.set_eq_enabled(true); }, {{100, 1}}, {{109, 1}}},
    {"EQ bypassed", 1, [](auto const& c) { return c.set_eq_bypass(true); }, {{100, 0}}, {{109, 0}}},
    {"high-pass type", 1, [](auto const& c) { return c.set_high_pass_filter_raw(22); }, {{102, 22}}, {{111, 22}}},
    {"high-pass 150 Hz in tenths", 1, [](auto const& c) { return c.set_high_pass_hz(150); }, {{103, 34268}},
     {{112, 34268}}},
    {"high-pass off", 1, [](auto const& c) { return c.set_high_pass_hz(std::nullopt); }, {{103, 32964}},
     {{112, 32964}}},
    {"low-pass type", 1, [](auto const& c) { return c.set_low_pass_filter_raw(23); }, {{104, 23}}, {{113, 23}}},
    {"low-pass", 1, [](auto const& c) { return c.set_low_pass_hz(1000.4); }, {{105, 1000}}, {{114, 1000}}},
    {"low-pass off", 1, [](auto const& c) { return c.set_low_pass_hz(std::nullopt); }, {{105, 20600}},
     {{114, 20600}}},
    {"EQ band 2, every field in one frame", 1, [](auto const& c) { return c.set_eq_raw(2, 1, 1000, 520, 141); },
     {{110, 1}, {111, 1000}, {112, 520}, {113, 141}},
     {{119, 1}, {120, 1000}, {121, 520}, {122, 141}}},
    {"EQ band 3, frequency and Q", 1, [](auto const& c) { return c.set_eq_raw(3, std::nullopt, 200, std::nullopt, 70); },
     {{115, 200}, {117, 70}}, {{124, 200}, {126, 70}}},
    {"EQ gain", 1, [](auto const& c) { return c.set_eq_gain_db(4, 12.5); }, {{120, 625}}, {{129, 625}}},
    {"EQ Q", 1, [](auto const& c) { return c.set_eq_q(1, 0.705); }, {{109, 70}}, {{118, 70}}},
    {"EQ frequency below 100 Hz", 1, [](auto const& c) { return c.set_eq_frequency_hz(3, 99.96); }, {{115, 33768}},
     {{124, 33768}}},
};

// The parameter is the model name, which decides the layout and so the column of the tables that
// applies.
class ChannelWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(ChannelWords, each_setter_writes_its_word_in_one_frame) {
  start(GetParam());
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    // A new handle is made for each row because the strip varies. It outlives the operation, which
    // uses it by reference until the frame has been compared.
    auto const channel = mixer->channel(c.strip);
    expect_frame([&] { return c.call(channel); }, is_32() ? c.wide : c.common);
  }
}

// A send or monitor word changes only its own bits, read fresh from the console.
qelvo::testing::ModifyCase<MixerChannel> const MODIFY_CASES[] = {
    {"aux 3 send off keeps the pre flag", [](auto const& c) { return c.set_aux_send_db(3, std::nullopt); },
     {{79, 0x8000 + 900}}, {{78, 0x8000 + 900}}, {0x8000}},
    {"aux 2 send level", [](auto const& c) { return c.set_aux_send_db(2, -10); }, {{78, 0x8000 + 5}},
     {{77, 0x8000 + 5}}, {0x8000 + 1100}},
    {"aux 1 raw level keeps the pre flag", [](auto const& c) { return c.set_aux_send_raw(1, 1200); }, {{77, 0x8000}},
     {{76, 0x8000}}, {0x8000 + 1200}},
    {"aux 1 pre off keeps the level", [](auto const& c) { return c.set_aux_send_pre_fader(1, false); },
     {{77, 0x8000 + 500}}, {{76, 0x8000 + 500}}, {500}},
    {"FX 2 send level", [](auto const& c) { return c.set_fx_send_raw(2, 600); }, {{90, 0x8000 + 100}},
     {{97, 0x8000 + 100}}, {0x8000 + 600}},
    {"FX 1 send off", [](auto const& c) { return c.set_fx_send_db(1, std::nullopt); }, {{89, 700}}, {{96, 700}}, {0}},
    {"FX 1 pre on", [](auto const& c) { return c.set_fx_send_pre_fader(1, true); }, {{89, 700}}, {{96, 700}},
     {0x8000 + 700}},
    {"main L raw keeps bits 14 and 15", [](auto const& c) { return c.set_main_send_raw("l", 600); },
     {{85, 0xC000 + 100}}, {{92, 0xC000 + 100}}, {49752}},
    {"main R 0 dB keeps bit 14", [](auto const& c) { return c.set_main_send_db("R", 0); }, {{86, 0x4000}},
     {{93, 0x4000}}, {0x4000 + 1200}},
    {"main L pre on", [](auto const& c) { return c.set_main_send_pre_fader("L", true); }, {{85, 0x4000 + 100}},
     {{92, 0x4000 + 100}}, {0xC000 + 100}},
    {"solo on", [](auto const& c) { return c.set_solo(true); }, {{87, 0x8000}, {88, 0}}, {{94, 0x8000}, {95, 0}},
     {33968, 1200}},
    {"solo off", [](auto const& c) { return c.set_solo(false); }, {{87, 33968}, {88, 1200}},
     {{94, 33968}, {95, 1200}}, {32768, 0}},
    {"monitor pre on", [](auto const& c) { return c.set_monitor_pre_fader(true); }, {{87, 1200}, {88, 0}},
     {{94, 1200}, {95, 0}}, {33968, 32768}},
};

// Bit 15 is the pre-fader flag of a send, and the main sends also carry bit 14, which no operation
// here may change. Main L at 0xC000 + 100 set to raw 600 must become 49152 + 600 = 49752. Solo and
// monitor cover two words: solo on takes {0x8000, 0} to {33968, 1200}, adding the level to both
// while the flag of the first stays. Each row presets its own words, so rows do not depend on the
// results of earlier ones.
TEST_P(ChannelWords, a_shared_word_keeps_the_bits_it_does_not_own) {
  start(GetParam());
  auto const channel = mixer->channel(1);
  expect_modify_cases(channel, MODIFY_CASES);
}

// One model per layout is enough here, as the tables have one column for each.
INSTANTIATE_TEST_SUITE_P(Layouts, ChannelWords, ::testing::Values("vantrel16", "vantrel32"));

// The simulator drops one write, so client and console disagree about the word. Starting from the
// cached 0 would give 1100 and lose the pre-fader flag; starting from the console's value gives
// 0x8000 + 1100.
TEST_F(HandleTest, a_send_change_reads_the_console_not_the_cache) {
  start("vantrel32");
  preset({{84, 0x8000 + 900}});  // aux 9 of channel 1
  // Has to be armed before the write that it is meant to swallow.
  sim->ignore_next_write(84);
  run(mixer->write_parameter(84, 0));  // the cache now believes 0
  run(mixer->channel(1).set_aux_send_db(9, -10));
  // Waits until the console has handled the write before its word is read directly from the
  // simulator.
  settle();
  EXPECT_EQ(sim->parameter(84), 0x8000 + 1100);
}

// When several arguments are wrong, the message shows which is checked first, and callers may see
// that text, so the order is part of the test.
TEST_F(HandleTest, channel_refusals_name_the_first_bad_argument) {
  start("vantrel16");
  auto const c = mixer->channel(3);
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // Raw sends check the aux, effect or side before the value, while the dB versions check the
  // level first: set_aux_send_raw(9, 5000) names the auxiliary, but set_aux_send_db(9, 1) names
  // the level. In set_eq_raw the type comes before the band and the band before the later fields,
  // so (0, 70000) names the type and (5, 1, 70000) names the band. Strip 3 is used so that Hi-Z,
  // which only channels 1 and 2 have, can be refused too.
  Case const cases[] = {
      {"fader below -100", [&] { return c.set_fader_db(-100.01); }, "fader level must be between -100 dB and +10 dB"},
      {"fader above +10", [&] { return c.set_fader_db(10.01); }, "fader level must be between -100 dB and +10 dB"},
      {"fader raw", [&] { return c.set_fader_raw(1301); }, "raw fader value must be between 0 and 1300"},
      {"aux before value", [&] { return c.set_aux_send_raw(9, 5000); }, "auxiliary must be between 1 and 8"},
      {"aux value", [&] { return c.set_aux_send_raw(8, 1201); }, "raw send value must be between 0 and 1200"},
      {"level before aux", [&] { return c.set_aux_send_db(9, 1); }, "level must be between -120 dB and +0 dB"},
      {"aux pre", [&] { return c.set_aux_send_pre_fader(0, true); }, "auxiliary must be between 1 and 8"},
      {"effect before value", [&] { return c.set_fx_send_raw(3, 5000); }, "effect must be between 1 and 2"},
      {"level before effect", [&] { return c.set_fx_send_db(3, -121); }, "level must be between -120 dB and +0 dB"},
      {"effect pre", [&] { return c.set_fx_send_pre_fader(3, true); }, "effect must be between 1 and 2"},
      {"side before value", [&] { return c.set_main_send_raw("C", 5000); }, "side must be 'L' or 'R'"},
      {"level before side", [&] { return c.set_main_send_db("C", 1); }, "level must be between -120 dB and +0 dB"},
      {"side of pre", [&] { return c.set_main_send_pre_fader("LR", true); }, "side must be 'L' or 'R'"},
      {"pan raw", [&] { return c.set_pan_raw(201); }, "raw pan value must be between 0 and 200"},
      {"pan", [&] { return c.set_pan(1.01); }, "pan must be between -1.0 and +1.0"},
      {"gain", [&] { return c.set_gain_db(48.5); }, "input gain must be between 0 and 48 dB"},
      {"Hi-Z on channel 3", [&] { return c.set_high_impedance(true); }, "Hi-Z is available only on input channels 1 and 2"},
      {"delay", [&] { return c.set_delay_ms(10.01); }, "input delay must be between 0 and 10 ms"},
      {"gate threshold", [&] { return c.set_gate_threshold_db(0.5); }, "gate threshold must be between -80 and 0 dB"},
      {"gate attack", [&] { return c.set_gate_attack_ms(0.5); }, "gate attack must be between 1 and 1000 ms"},
      {"gate decay", [&] { return c.set_gate_decay(3); }, "gate decay must be one of 2, 4, 8, 16, or 32"},
      {"gate hold", [&] { return c.set_gate_hold_ms(5001); }, "gate hold must be between 0 and 5000 ms"},
      {"ratio", [&] { return c.set_compressor_ratio(0.5); }, "compressor ratio must be between 1 and 100"},
      {"attack", [&] { return c.set_compressor_attack_ms(0.05); }, "compressor attack must be between 0.1 and 1000 ms"},
      {"release", [&] { return c.set_compressor_release_ms(0.5); }, "compressor release must be between 1 and 5000 ms"},
      {"threshold", [&] { return c.set_compressor_threshold_db(20.5); },
       "compressor threshold must be between -80 and +20 dB"},
      {"makeup", [&] { return c.set_compressor_makeup_db(-121); },
       "compressor makeup gain must be between -120 and +20 dB"},
      {"high-pass", [&] { return c.set_high_pass_hz(19.6); }, "high-pass frequency must be between 19.7 and 2000 Hz"},
      {"low-pass", [&] { return c.set_low_pass_hz(20001); }, "low-pass frequency must be between 20 and 20000 Hz"},
      {"no EQ field", [&] { return c.set_eq_raw(1); }, "at least one EQ field is required"},
      {"EQ band", [&] { return c.set_eq_raw(0, std::nullopt, std::nullopt, 500); }, "EQ band must be between 1 and 4"},
      {"EQ value before band", [&] { return c.set_eq_raw(0, 70000); }, "raw EQ type must fit in two bytes"},
      {"EQ band before a later value", [&] { return c.set_eq_raw(5, 1, 70000); }, "EQ band must be between 1 and 4"},
      {"EQ q value", [&] { return c.set_eq_raw(1, 1, 1, 1, -1); }, "raw EQ q must fit in two bytes"},
      {"EQ gain", [&] { return c.set_eq_gain_db(1, 50.5); }, "EQ gain must be between -50 and +50 dB"},
      {"EQ Q", [&] { return c.set_eq_q(1, 0.59); }, "EQ Q must be between 0.60 and 28.08"},
      {"EQ frequency", [&] { return c.set_eq_frequency_hz(1, 19.69); }, "frequency must be between 19.7 and 20000 Hz"},
      {"record level", [&] { return c.set_input_record_level(101); },
       "input record level must be between 0 and 100 percent"},
      {"return level", [&] { return c.set_rec_return_level(-1); },
       "record return level must be between 0 and 100 percent"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    // The message must match exactly and nothing but the settling read may reach the console, so
    // no part of a refused change is sent.
    expect_refused(k.call, k.message);
  }
  // These two fail in the call itself, without an operation to run. A common strip has offsets 0
  // to 61, so 62 is the first one refused.
  expect_error<ValueError>([&] { c.parameter(62); }, "input-channel logical offset must be between 0 and 61");
  expect_error<ValueError>([&] { mixer->channel(17); }, "input strip must be between 1 and 16");
}

TEST_F(HandleTest, recorder_words_exist_for_the_first_sixteen_channels_of_the_common_layout) {
  start("vantrel24");
  // The fraction is dropped, not rounded: 50.9 percent becomes 50. Channel 5 is the fifth word of
  // its block, 2815 + 4 = 2819.
  expect_frame([&] { return mixer->channel(5).set_input_record_level(50.9); }, {{2819, 50}});
  expect_frame([&] { return mixer->channel(5).set_rec_return_level(100); }, {{2835, 100}});
  // Play source is stored the other way round: true writes 0 and false writes 1.
  expect_frame([&] { return mixer->channel(5).set_rec_play_source(true); }, {{2851, 0}});
  expect_frame([&] { return mixer->channel(5).set_rec_play_source(false); }, {{2851, 1}});
  // Channel 17 exists on the 24-channel model but has no recorder words, as each block covers
  // sixteen channels.
  expect_refused([&] { return mixer->channel(17).set_input_record_level(50); },
                 "REC/PLAY is not available on this input channel");
  // The same channel with a bad percentage gets the range message, so the value is checked before
  // the channel.
  expect_refused([&] { return mixer->channel(17).set_input_record_level(101); },
                 "input record level must be between 0 and 100 percent");
}

// Channel 1 has recorder words in the common layout, so here it is the layout and not the channel
// that causes the refusal.
TEST_F(HandleTest, recorder_words_are_refused_on_the_32_channel_layout) {
  start("vantrel32");
  expect_refused([&] { return mixer->channel(1).set_input_record_level(50); },
                 "VT32 per-channel record level/return/play parameters are not confirmed");
  expect_refused([&] { return mixer->channel(1).set_rec_play_source(true); },
                 "VT32 per-channel record level/return/play parameters are not confirmed");
  // The word number can still be asked for on this layout, although the setters refuse to write:
  // 2533 + 32 + 1 = 2566.
  EXPECT_EQ(mixer->channel(2).recorder_parameter(1), 2533 + 32 + 1);
}

// Strip 18 is console channel 19, so the base is counted from the channel: 66 + 18 * 62 = 1182,
// and the fader is ten words further at 1192. Using the strip number would address the channel
// before it. The strip limit is 18 on this model, so 19 is refused although a console channel has
// that number.
TEST_F(HandleTest, krovel_strips_address_their_console_channel) {
  start("krovel20");
  auto const strip = mixer->channel(18);
  EXPECT_EQ(strip.number(), 19);
  EXPECT_EQ(strip.parameter_base(), 1182);
  expect_frame([&] { return strip.set_fader_db(0); }, {{1192, 1200}});
  expect_error<ValueError>([&] { mixer->channel(19); }, "input strip must be between 1 and 18");
}

// The same shift with the wide stride: channel 31 lies 30 strides of 72 words after the base at
// 65, and its fader is at offset 10, word 2235.
TEST_F(HandleTest, krovel_32_strip_30_is_channel_31) {
  start("krovel32");
  EXPECT_EQ(mixer->channel(30).number(), 31);
  EXPECT_EQ(mixer->channel(30).fader_parameter(), 65 + 30 * 72 + 10);
}

}  // namespace
}  // namespace qelvo::console
