/*
 * Checks the digital stereo input handle, which drives a left and a right half, each with its own
 * block of words. Plain setters put the same value at the same offset of both blocks in one frame.
 * A send level and its pre flag share a word, so those setters read the current words first and
 * carry over the part they do not own, separately for each half. The tables hold the expected
 * words for two layouts, and the remaining tests cover read traffic and refusals.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_stereo_input.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerStereoInput const&)>;

struct WordCase {
  char const* name;
  Call call;
  // An offset is the number minus the start of its half: the fader is 1564 - 1554 = 10, so on the
  // right it is 1616 + 10 = 1626. Offsets up to the fader agree on both layouts. Further on they
  // part: delay is at 26 here and at 36 on the wide layout, and the rows after it keep that shift
  // of 10.
  Pairs common;  // Vantrel 16: halves at 1554 and 1616
  Pairs wide;    // Vantrel 32: halves at 2369 and 2441
};

// Fader levels are stored as (dB + 120) * 10 with 0 for off, and pan as 100 + 100 * pan. Delay and
// compressor times are in tenths of a millisecond, gate times in whole ones. Mute and inverted
// phase write 0 for true. The compressor threshold is a sign bit plus tenths: -0.15 dB rounds to 2
// tenths, hence 0x8000 + 2 = 32770. The same top bit marks a high-pass value in tenths of a hertz:
// 50 Hz is 0x8000 + 500 = 33268, and off is 19.6 Hz, just under the lowest accepted 19.7.
WordCase const WORD_CASES[] = {
    {"fader 0 dB", [](auto const& d) { return d.set_fader_db(0); }, {{1564, 1200}, {1626, 1200}},
     {{2379, 1200}, {2451, 1200}}},
    {"fader off", [](auto const& d) { return d.set_fader_db(std::nullopt); }, {{1564, 0}, {1626, 0}},
     {{2379, 0}, {2451, 0}}},
    {"fader -110 dB is accepted", [](auto const& d) { return d.set_fader_db(-110); }, {{1564, 100}, {1626, 100}},
     {{2379, 100}, {2451, 100}}},
    {"fader raw", [](auto const& d) { return d.set_fader_raw(1300); }, {{1564, 1300}, {1626, 1300}},
     {{2379, 1300}, {2451, 1300}}},
    {"muted", [](auto const& d) { return d.set_mute(true); }, {{1562, 0}, {1624, 0}}, {{2377, 0}, {2449, 0}}},
    {"pan", [](auto const& d) { return d.set_pan(0.5); }, {{1563, 150}, {1625, 150}}, {{2378, 150}, {2450, 150}}},
    {"phase inverted", [](auto const& d) { return d.set_phase_inverted(true); }, {{1561, 0}, {1623, 0}},
     {{2376, 0}, {2448, 0}}},
    {"delay", [](auto const& d) { return d.set_delay_ms(10); }, {{1580, 100}, {1642, 100}},
     {{2405, 100}, {2477, 100}}},
    {"gate on", [](auto const& d) { return d.set_gate_enabled(true); }, {{1554, 1}, {1616, 1}},
     {{2369, 1}, {2441, 1}}},
    {"gate threshold", [](auto const& d) { return d.set_gate_threshold_db(-40); }, {{1555, 40}, {1617, 40}},
     {{2370, 40}, {2442, 40}}},
    {"gate attack", [](auto const& d) { return d.set_gate_attack_ms(10); }, {{1557, 10}, {1619, 10}},
     {{2372, 10}, {2444, 10}}},
    {"gate decay", [](auto const& d) { return d.set_gate_decay(2); }, {{1558, 2}, {1620, 2}}, {{2373, 2}, {2445, 2}}},
    {"gate hold without a range", [](auto const& d) { return d.set_gate_hold_ms(6000); }, {{1559, 6000}, {1621, 6000}},
     {{2374, 6000}, {2446, 6000}}},
    {"compressor on", [](auto const& d) { return d.set_compressor_enabled(true); }, {{1581, 1}, {1643, 1}},
     {{2406, 1}, {2478, 1}}},
    {"ratio without a range", [](auto const& d) { return d.set_compressor_ratio(0.5); }, {{1582, 50}, {1644, 50}},
     {{2407, 50}, {2479, 50}}},
    {"attack", [](auto const& d) { return d.set_compressor_attack_ms(2000); }, {{1583, 20000}, {1645, 20000}},
     {{2408, 20000}, {2480, 20000}}},
    {"release", [](auto const& d) { return d.set_compressor_release_ms(100); }, {{1584, 1000}, {1646, 1000}},
     {{2409, 1000}, {2481, 1000}}},
    {"threshold", [](auto const& d) { return d.set_compressor_threshold_db(-0.15); }, {{1585, 32770}, {1647, 32770}},
     {{2410, 32770}, {2482, 32770}}},
    {"makeup", [](auto const& d) { return d.set_compressor_makeup_db(30); }, {{1587, 1500}, {1649, 1500}},
     {{2412, 1500}, {2484, 1500}}},
    {"EQ on", [](auto const& d) { return d.set_eq_enabled(true); }, {{1588, 1}, {1650, 1}}, {{2413, 1}, {2485, 1}}},
    {"EQ bypassed", [](auto const& d) { return d.set_eq_bypass(true); }, {{1588, 0}, {1650, 0}},
     {{2413, 0}, {2485, 0}}},
    {"high-pass type", [](auto const& d) { return d.set_high_pass_filter_raw(22); }, {{1590, 22}, {1652, 22}},
     {{2415, 22}, {2487, 22}}},
    {"high-pass 150 Hz in whole hertz", [](auto const& d) { return d.set_high_pass_hz(150); },
     {{1591, 150}, {1653, 150}}, {{2416, 150}, {2488, 150}}},
    {"high-pass 50 Hz in tenths", [](auto const& d) { return d.set_high_pass_hz(50); },
     {{1591, 33268}, {1653, 33268}}, {{2416, 33268}, {2488, 33268}}},
    {"high-pass off", [](auto const& d) { return d.set_high_pass_hz(std::nullopt); },
     {{1591, 32964}, {1653, 32964}}, {{2416, 32964}, {2488, 32964}}},
    {"low-pass type", [](auto const& d) { return d.set_low_pass_filter_raw(9); }, {{1592, 9}, {1654, 9}},
     {{2417, 9}, {2489, 9}}},
    {"low-pass off", [](auto const& d) { return d.set_low_pass_hz(std::nullopt); }, {{1593, 20600}, {1655, 20600}},
     {{2418, 20600}, {2490, 20600}}},
    {"EQ band 2 gain", [](auto const& d) { return d.set_eq_raw(2, std::nullopt, std::nullopt, 500); },
     {{1600, 500}, {1662, 500}}, {{2425, 500}, {2497, 500}}},
    {"EQ band 1 type and Q, left half first", [](auto const& d) { return d.set_eq_raw(1, 3, std::nullopt, std::nullopt, 70); },
     {{1594, 3}, {1597, 70}, {1656, 3}, {1659, 70}}, {{2419, 3}, {2422, 70}, {2491, 3}, {2494, 70}}},
    {"EQ gain without a range", [](auto const& d) { return d.set_eq_gain_db(4, 60); }, {{1608, 1100}, {1670, 1100}},
     {{2433, 1100}, {2505, 1100}}},
    {"EQ Q", [](auto const& d) { return d.set_eq_q(3, 28.08); }, {{1605, 2808}, {1667, 2808}},
     {{2430, 2808}, {2502, 2808}}},
    {"EQ frequency", [](auto const& d) { return d.set_eq_frequency_hz(1, 1000); }, {{1595, 1000}, {1657, 1000}},
     {{2420, 1000}, {2492, 1000}}},
};

class StereoInputWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(StereoInputWords, each_setter_writes_both_halves_in_one_frame) {
  start(GetParam());
  auto const digital = mixer->digital_input();
  // The EQ rows rely on four words per band, from offset 40 on the common layout, in the order
  // type, frequency, gain, Q. The Q of band 3 is therefore 1554 + 40 + 2 * 4 + 3 = 1605.
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    expect_frame([&] { return c.call(digital); }, is_32() ? c.wide : c.common);
  }
}

// Each row gives the words preset on the common layout, those on the wide one, and the values
// expected back in the same order. Bit 15 is the pre flag and the low bits are the level: at -10
// dB the left 0x8000 + 3 becomes 0x8000 + 1100 and the right 7 becomes 1100. Solo puts level 1200
// into the monitor words and keeps their flags, so 0x8000 becomes 33968. Main L is in the left
// half and main R in the right, so those rows have one word.
qelvo::testing::ModifyCase<MixerStereoInput> const MODIFY_CASES[] = {
    {"aux 1 send keeps each half's pre flag", [](auto const& d) { return d.set_aux_send_db(1, -10); },
     {{1565, 0x8000 + 3}, {1627, 7}}, {{2380, 0x8000 + 3}, {2452, 7}}, {0x8000 + 1100, 1100}},
    {"aux 1 pre on keeps each half's level", [](auto const& d) { return d.set_aux_send_pre_fader(1, true); },
     {{1565, 3}, {1627, 7}}, {{2380, 3}, {2452, 7}}, {0x8000 + 3, 0x8000 + 7}},
    {"FX 1 send off", [](auto const& d) { return d.set_fx_send_db(1, std::nullopt); },
     {{1577, 0x8000 + 900}, {1639, 900}}, {{2400, 0x8000 + 900}, {2472, 900}}, {0x8000, 0}},
    {"FX 1 pre off", [](auto const& d) { return d.set_fx_send_pre_fader(1, false); },
     {{1577, 0x8000 + 900}, {1639, 900}}, {{2400, 0x8000 + 900}, {2472, 900}}, {900, 900}},
    {"main L: the left half only, bit 14 not kept", [](auto const& d) { return d.set_main_send_db("L", -10); },
     {{1573, 0xC000 + 5}}, {{2396, 0xC000 + 5}}, {0x8000 + 1100}},
    {"main R: the right half only", [](auto const& d) { return d.set_main_send_db("r", -10); }, {{1636, 5}},
     {{2469, 5}}, {1100}},
    {"main R pre on", [](auto const& d) { return d.set_main_send_pre_fader("R", true); }, {{1636, 5}}, {{2469, 5}},
     {0x8000 + 5}},
    {"solo on, four words", [](auto const& d) { return d.set_solo(true); },
     {{1575, 0x8000}, {1576, 0}, {1637, 0}, {1638, 0x8000}}, {{2398, 0x8000}, {2399, 0}, {2470, 0}, {2471, 0x8000}},
     {33968, 1200, 1200, 33968}},
    {"monitor pre off", [](auto const& d) { return d.set_monitor_pre_fader(false); },
     {{1575, 33968}, {1576, 1200}, {1637, 0x8000}, {1638, 0}}, {{2398, 33968}, {2399, 1200}, {2470, 0x8000}, {2471, 0}},
     {1200, 1200, 0, 0}},
};

TEST_P(StereoInputWords, a_shared_word_keeps_the_bits_it_does_not_own) {
  start(GetParam());
  auto const digital = mixer->digital_input();
  expect_modify_cases(digital, MODIFY_CASES);
}

// This runs both parameterized tests above, once per word layout.
INSTANTIATE_TEST_SUITE_P(Layouts, StereoInputWords, ::testing::Values("vantrel16", "vantrel32"));

TEST_F(HandleTest, each_half_of_a_digital_send_is_read_with_its_own_request) {
  start("vantrel16");
  settle();
  // Clearing after the settling keeps reads made during start out of the count.
  sim->clear_traffic();
  // Solo has to read first, because the pre flags it must keep sit in the same words. The left
  // pair 1575 and 1576 and the right pair 1637 and 1638 lie 62 numbers apart, and each pair is
  // fetched by its own request.
  run(mixer->digital_input().set_solo(true));
  settle();
  int read_requests = 0;
  // Byte 2 of a message is its command number.
  for (auto const& entry : sim->traffic()) read_requests += entry.bytes[2] == command::READ ? 1 : 0;
  EXPECT_EQ(read_requests, 3);  // left pair, right pair, the settling read
}

TEST_F(HandleTest, digital_input_refusals) {
  start("vantrel16");
  auto const d = mixer->digital_input();
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // Some rows pass two bad arguments to fix the order of the checks: aux 9 with +5 dB reports the
  // aux, effect 3 the effect and side M the side. Ratio and makeup are stopped by the word size
  // instead of a range: -1 scales to -100, and -121 dB to (-121 + 120) * 10 = -10, neither of
  // which an unsigned 16-bit word can hold.
  Case const cases[] = {
      {"fader level", [&] { return d.set_fader_db(10.5); }, "level must be between -120 dB and +10 dB"},
      {"fader raw", [&] { return d.set_fader_raw(-1); }, "raw fader value must be between 0 and 1300"},
      {"pan", [&] { return d.set_pan(-1.5); }, "pan must be between -1.0 and +1.0"},
      {"delay", [&] { return d.set_delay_ms(11); }, "digital input delay must be between 0 and 10 ms"},
      {"gate threshold", [&] { return d.set_gate_threshold_db(-81); }, "gate threshold must be between -80 and 0 dB"},
      {"gate attack", [&] { return d.set_gate_attack_ms(1001); }, "gate attack must be between 1 and 1000 ms"},
      {"gate decay", [&] { return d.set_gate_decay(3); }, "gate decay must be one of 2, 4, 8, 16, or 32"},
      {"negative ratio", [&] { return d.set_compressor_ratio(-1); }, "value must fit in two bytes"},
      {"makeup below -120", [&] { return d.set_compressor_makeup_db(-121); }, "value must fit in two bytes"},
      {"high-pass", [&] { return d.set_high_pass_hz(2001); }, "high-pass frequency must be between 19.7 and 2000 Hz"},
      {"low-pass", [&] { return d.set_low_pass_hz(19); }, "low-pass frequency must be between 20 and 20000 Hz"},
      {"no EQ field, whatever the band", [&] { return d.set_eq_raw(0); }, "at least one EQ field is required"},
      {"EQ band", [&] { return d.set_eq_raw(5, 1); }, "EQ band must be between 1 and 4"},
      {"EQ Q", [&] { return d.set_eq_q(1, 28.09); }, "EQ Q must be between 0.60 and 28.08"},
      {"EQ frequency", [&] { return d.set_eq_frequency_hz(1, 20001); }, "frequency must be between 19.7 and 20000 Hz"},
      {"aux before level", [&] { return d.set_aux_send_db(9, 5); }, "auxiliary must be between 1 and 8"},
      {"aux level", [&] { return d.set_aux_send_db(8, 5); }, "level must be between -120 dB and +0 dB"},
      {"aux pre", [&] { return d.set_aux_send_pre_fader(9, true); }, "auxiliary must be between 1 and 8"},
      {"effect before level", [&] { return d.set_fx_send_db(3, 5); }, "effect must be between 1 and 2"},
      {"effect pre", [&] { return d.set_fx_send_pre_fader(0, true); }, "effect must be between 1 and 2"},
      {"side", [&] { return d.set_main_send_db("M", 5); }, "side must be 'L' or 'R'"},
      {"side of pre", [&] { return d.set_main_send_pre_fader("", true); }, "side must be 'L' or 'R'"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
}

TEST_F(HandleTest, a_digital_main_send_level_out_of_range_fails_after_the_read_and_writes_nothing) {
  start("vantrel16");
  settle();
  sim->clear_traffic();
  expect_error<ValueError>([&] { run(mixer->digital_input().set_main_send_db("L", 1)); },
                           "level must be between -120 dB and +0 dB");
  // Write frames are checked instead of all traffic, because the read request has already gone out
  // when the level is judged. The +1 dB used here would pass for the fader, whose limit is +10 dB,
  // but a send stops at 0 dB.
  EXPECT_TRUE(write_frames().empty());
}

}  // namespace
}  // namespace qelvo::console
