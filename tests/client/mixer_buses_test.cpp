/*
 * Checks the words that aux and main bus handles write on a simulated console. One table of
 * operations, with words counted from the start of a bus block, is run on aux and main buses of
 * several models, so the block layout is tested once and only the start differs. Separate tests
 * cover the monitor and solo words, which hold a flag beside a level and so depend on what the
 * console held before. The last tests check the factories and the refusals, where the exact
 * message also shows which argument is examined first.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_buses.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerAuxBus const&)>;

// Words relative to the bus block, which lies at the same place in every bus.
struct WordCase {
  char const* name;
  Call call;
  // The test adds the bus's first word to these numbers, so {5, 22} on a block at 1785 is expected
  // as word 1790.
  Pairs block_words;
};

// Levels are stored as 1200 plus ten times the dB, so +10 gives 1300 and -120 gives 0, the same
// word as off. Bit 15 marks a negative threshold or a frequency in tenths: -20 dB is 32768 + 200
// and 150 Hz is 32768 + 1500. Phase and mute are stored the other way round, with 0 for inverted
// or muted. EQ bands take four words each from 21, so the gain of band 7 is 21 + 6 * 4 + 2 = 47,
// and +2 dB there is 500 + 20.
WordCase const WORD_CASES[] = {
    {"fader off", [](auto const& b) { return b.set_fader_db(std::nullopt); }, {{0, 0}}},
    {"fader +10 dB", [](auto const& b) { return b.set_fader_db(10); }, {{0, 1300}}},
    {"fader -120 dB", [](auto const& b) { return b.set_fader_db(-120); }, {{0, 0}}},
    {"fader raw", [](auto const& b) { return b.set_fader_raw(500); }, {{0, 500}}},
    {"phase inverted", [](auto const& b) { return b.set_phase_inverted(true); }, {{1, 0}}},
    {"muted", [](auto const& b) { return b.set_mute(true); }, {{2, 0}}},
    {"not muted", [](auto const& b) { return b.set_mute(false); }, {{2, 1}}},
    {"delay, half to even", [](auto const& b) { return b.set_delay_ms(2.25); }, {{5, 22}}},
    {"compressor on", [](auto const& b) { return b.set_compressor_enabled(true); }, {{6, 1}}},
    {"ratio", [](auto const& b) { return b.set_compressor_ratio(100); }, {{7, 10000}}},
    {"attack", [](auto const& b) { return b.set_compressor_attack_ms(0.5); }, {{8, 5}}},
    {"release", [](auto const& b) { return b.set_compressor_release_ms(2000); }, {{9, 20000}}},
    {"threshold", [](auto const& b) { return b.set_compressor_threshold_db(-20); }, {{10, 32968}}},
    {"makeup", [](auto const& b) { return b.set_compressor_makeup_db(-10); }, {{11, 1100}}},
    {"graphic EQ on", [](auto const& b) { return b.set_graphic_eq_enabled(true); }, {{14, 1}}},
    {"EQ on", [](auto const& b) { return b.set_eq_enabled(true); }, {{15, 1}}},
    {"EQ bypassed", [](auto const& b) { return b.set_eq_bypass(true); }, {{15, 0}}},
    {"high-pass type", [](auto const& b) { return b.set_high_pass_filter_raw(20); }, {{17, 20}}},
    {"high-pass 150 Hz in tenths", [](auto const& b) { return b.set_high_pass_hz(150); }, {{18, 34268}}},
    {"high-pass off", [](auto const& b) { return b.set_high_pass_hz(std::nullopt); }, {{18, 32964}}},
    {"low-pass type", [](auto const& b) { return b.set_low_pass_filter_raw(21); }, {{19, 21}}},
    {"low-pass off", [](auto const& b) { return b.set_low_pass_hz(std::nullopt); }, {{20, 20600}}},
    {"low-pass", [](auto const& b) { return b.set_low_pass_hz(20); }, {{20, 20}}},
    {"parametric band 1, every field", [](auto const& b) { return b.set_graphic_eq_raw(1, 1, 2, 3, 4); },
     {{21, 1}, {22, 2}, {23, 3}, {24, 4}}},
    {"band 7 gain", [](auto const& b) { return b.set_graphic_eq_gain_db(7, 2); }, {{47, 520}}},
    {"band 22 gain", [](auto const& b) { return b.set_graphic_eq_gain_db(22, -3.5); }, {{107, 465}}},
    {"band 8 gain", [](auto const& b) { return b.set_graphic_eq_raw(8, std::nullopt, std::nullopt, 510); }, {{51, 510}}},
    {"band 3 frequency", [](auto const& b) { return b.set_graphic_eq_frequency_hz(3, 50); }, {{30, 33268}}},
    {"band 7 Q", [](auto const& b) { return b.set_graphic_eq_q(7, 1.4); }, {{48, 140}}},
};

struct Bus {
  char const* model;
  // Called only after the mixer has been started, since a handle is made from a live mixer. Main
  // buses are turned into a MixerAuxBus so that one call type serves every row.
  std::function<MixerAuxBus(ZuvennMixer&)> make;
  // First word of the bus: blocks are 109 words long, so aux 2 of the 16-channel model starts at
  // 1676 + 109 = 1785.
  int block;
};

// The rows mix both layouts, aux and main buses, and upper and lower case side letters.
Bus const BUSES[] = {
    {"vantrel16", [](ZuvennMixer& m) { return m.aux_bus(2); }, 1785},
    {"vantrel32", [](ZuvennMixer& m) { return m.aux_bus(14); }, 2890 + 13 * 109},
    {"vantrel24", [](ZuvennMixer& m) { return MixerAuxBus(m.master("L")); }, 2548},
    {"vantrel32", [](ZuvennMixer& m) { return MixerAuxBus(m.master("r")); }, 4743},
};

class BusWords : public HandleTest, public ::testing::WithParamInterface<Bus> {};

TEST_P(BusWords, each_operation_writes_its_block_word) {
  start(GetParam().model);
  auto const bus = GetParam().make(*mixer);
  // Checked first, because a wrong start would make every row below fail at once.
  EXPECT_EQ(bus.parameter_base(), GetParam().block);
  for (auto const& c : WORD_CASES) {
    SCOPED_TRACE(c.name);
    Pairs expected;
    for (auto const& [word, value] : c.block_words) {
      expected.emplace_back(static_cast<ParameterNumber>(GetParam().block + word), value);
    }
    // The comparison covers the whole list of write frames, so an extra frame or an extra word
    // fails as well.
    expect_frame([&] { return c.call(bus); }, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Buses, BusWords, ::testing::ValuesIn(BUSES));

// The pre-fader flag is bit 15 of both monitor words. Turning it on makes 1200 into 33968 and 0
// into 32768; turning it off must give back the same levels.
TEST_F(HandleTest, monitor_pre_fader_keeps_the_levels) {
  start("vantrel16");
  preset({{1676 + 12, 1200}, {1676 + 13, 0}});
  expect_frame([&] { return mixer->aux_bus(1).set_monitor_pre_fader(true); }, {{1688, 33968}, {1689, 32768}});
  expect_frame([&] { return mixer->aux_bus(1).set_monitor_pre_fader(false); }, {{1688, 1200}, {1689, 0}});
}

TEST_F(HandleTest, a_main_bus_solos_on_its_own_side_only) {
  start("vantrel32");
  preset({{4743 + 12, 32768}, {4743 + 13, 0}});
  // Word 12 of the block is the left side and word 13 the right. Solo on R puts 1200, which is 0
  // dB, in the right word and leaves the left level at 0 with its flag kept.
  expect_frame([&] { return mixer->master("R").set_solo(true); }, {{4755, 32768}, {4756, 1200}});
  // Both sides start with a level here, and solo off must bring both to 0, not just the bus's own
  // side; the flag in the left word stays.
  preset({{4634 + 12, 33968}, {4634 + 13, 1200}});
  expect_frame([&] { return mixer->master("l").set_solo(false); }, {{4646, 32768}, {4647, 0}});
  // The level 5 left on the other side must go to 0 when L is soloed, while both flags stay set.
  preset({{4634 + 12, 0x8000}, {4634 + 13, 0x8000 + 5}});
  expect_frame([&] { return mixer->master("L").set_solo(true); }, {{4646, 33968}, {4647, 0x8000}});
}

TEST_F(HandleTest, bus_factories_check_their_numbers) {
  start("vantrel16");
  // The factories check the number when called, so no coroutine has to be run for the error to
  // appear.
  expect_error<ValueError>([&] { mixer->aux_bus(9); }, "aux bus must be between 1 and 8");
  expect_error<ValueError>([&] { mixer->aux_bus(0); }, "aux bus must be between 1 and 8");
  expect_error<ValueError>([&] { mixer->master("C"); }, "master side must be 'L' or 'R'");
  expect_error<ValueError>([&] { mixer->master(""); }, "master side must be 'L' or 'R'");
  // A main bus reports its first word as its number, while an aux reports its index.
  EXPECT_EQ(mixer->master("r").number(), 2657);
  EXPECT_EQ(mixer->aux_bus(8).number(), 8);
  EXPECT_EQ(mixer->aux_bus(8).parameter(108), 1676 + 7 * 109 + 108);
  // A block has offsets 0 to 108, so 109 would already be the first word of the next bus.
  expect_error<ValueError>([&] { mixer->aux_bus(1).parameter(109); }, "aux-bus offset must be between 0 and 108");
  expect_error<ValueError>([&] { mixer->aux_bus(1).parameter(-1); }, "aux-bus offset must be between 0 and 108");
}

TEST_F(HandleTest, bus_refusals) {
  start("vantrel16");
  auto const b = mixer->aux_bus(3);
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // Some rows fix the order of the checks. A Q of 30 on band 9 breaks two rules and must be
  // reported for its range, and a call without fields on band 8 must complain about the missing
  // field, not the fixed band. Makeup has no dB limit of its own in this message: -121 dB works
  // out to 1200 - 1210 = -10, which does not fit in a word.
  Case const cases[] = {
      {"fader raw", [&] { return b.set_fader_raw(1301); }, "raw fader value must be between 0 and 1300"},
      {"fader level", [&] { return b.set_fader_db(10.5); }, "level must be between -120 dB and +10 dB"},
      {"delay", [&] { return b.set_delay_ms(10.5); }, "output delay must be between 0 and 10 ms"},
      {"ratio", [&] { return b.set_compressor_ratio(0.9); }, "compressor ratio must be between 1 and 100"},
      {"makeup below the word", [&] { return b.set_compressor_makeup_db(-121); }, "value must fit in two bytes"},
      {"high-pass", [&] { return b.set_high_pass_hz(19.6); }, "high-pass frequency must be between 19.7 and 2000 Hz"},
      {"low-pass", [&] { return b.set_low_pass_hz(20000.5); }, "low-pass frequency must be between 20 and 20000 Hz"},
      {"band range", [&] { return b.set_graphic_eq_raw(23, std::nullopt, std::nullopt, 500); },
       "output EQ band must be between 1 and 22 (7 parametric + 15 graphic)"},
      {"graphic Q", [&] { return b.set_graphic_eq_raw(9, std::nullopt, std::nullopt, std::nullopt, 100); },
       "graphic bands 8..22 have fixed frequency/Q; only gain is writable"},
      {"no field", [&] { return b.set_graphic_eq_raw(3); }, "at least one EQ field is required"},
      {"no field on a graphic band", [&] { return b.set_graphic_eq_raw(8); }, "at least one EQ field is required"},
      {"Q range before band", [&] { return b.set_graphic_eq_q(9, 30); },
       "output parametric EQ Q must be between 0.60 and 28.08"},
      {"Q band", [&] { return b.set_graphic_eq_q(9, 1.4); }, "Q applies only to output parametric bands 1 through 7"},
      {"graphic frequency", [&] { return b.set_graphic_eq_frequency_hz(8, 1000); },
       "frequency is fixed for graphic bands 8 through 22"},
      {"frequency range", [&] { return b.set_graphic_eq_frequency_hz(1, 20001); },
       "frequency must be between 19.7 and 20000 Hz"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    // Besides the text, this checks that the refused call sent nothing to the console.
    expect_refused(k.call, k.message);
  }
}

}  // namespace
}  // namespace qelvo::console
