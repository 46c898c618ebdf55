/*
 * Checks the words written by the signal generator handle, how it reacts when the console ignores
 * a write, and what it refuses. One table of calls and expected words runs on three models that
 * share the same parameter numbers. The refusal tables use krovel20 for bad arguments and
 * vantrel32, where the map itself is refused, to fix which of two errors is reported.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_signal_generator.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

namespace net = boost::asio;
using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;
using Pairs = ParameterPairs;
using Call = std::function<net::awaitable<void>(MixerSignalGenerator const&)>;

constexpr char const* VT32 = "parameter map is not confirmed for this feature on VT32";

class GeneratorWords : public HandleTest, public ::testing::WithParamInterface<char const*> {};

TEST_P(GeneratorWords, each_operation_writes_its_word) {
  start(GetParam());
  struct Case {
    char const* name;
    Call call;
    Pairs words;
  };
  // A level is stored as (dB + 120) * 10, so -20 dB gives 1000 and 0 dB gives 1200. A destination
  // switch writes 1200 for on and 0 for off. AUX1 is 2773, so AUX8 is 2773 + 7 = 2780, with L and
  // R right after it; the letter case of the name does not matter.
  Case const cases[] = {
      {"power on", [](auto const& g) { return g.set_enabled(true); }, {{2769, 1}}},
      {"power off", [](auto const& g) { return g.set_enabled(false); }, {{2769, 0}}},
      {"off", [](auto const& g) { return g.off(); }, {{2769, 0}}},
      {"white noise", [](auto const& g) { return g.set_mode(1); }, {{2770, 1}}},
      {"sine", [](auto const& g) { return g.set_mode(3); }, {{2770, 3}}},
      {"lowest frequency", [](auto const& g) { return g.set_frequency_hz(20); }, {{2771, 20}}},
      {"highest frequency, unencoded", [](auto const& g) { return g.set_frequency_hz(20000); }, {{2771, 20000}}},
      {"level -120 dB", [](auto const& g) { return g.set_level_db(-120); }, {{2772, 0}}},
      {"level -20 dB", [](auto const& g) { return g.set_level_db(-20); }, {{2772, 1000}}},
      {"level 0 dB", [](auto const& g) { return g.set_level_db(0); }, {{2772, 1200}}},
      {"aux 1", [](auto const& g) { return g.set_destination_enabled("AUX1", true); }, {{2773, 1200}}},
      {"aux 3 in lower case, off", [](auto const& g) { return g.set_destination_enabled("aux3", false); },
       {{2775, 0}}},
      {"aux 8", [](auto const& g) { return g.set_destination_enabled("Aux8", true); }, {{2780, 1200}}},
      {"main left as l", [](auto const& g) { return g.set_destination_enabled("l", true); }, {{2781, 1200}}},
      {"main right", [](auto const& g) { return g.set_destination_enabled("R", true); }, {{2782, 1200}}},
  };
  auto const generator = mixer->signal_generator();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    expect_frame([&] { return c.call(generator); }, c.words);
    // expect_frame looks at what was sent, this line at what the simulator stored. Each case has a
    // single word, so the first pair is the whole expectation.
    EXPECT_EQ(sim->parameter(c.words[0].first), c.words[0].second);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, GeneratorWords, ::testing::Values("vantrel16", "vantrel24", "krovel20"));

TEST_F(HandleTest, generator_power_and_type_are_independent) {
  start("vantrel16");
  // The type starts at 2 so that a power write which also touched this word would show.
  preset({{2769, 0}, {2770, 2}});
  run(mixer->signal_generator().set_enabled(true));
  EXPECT_EQ(sim->parameter(2770), 2);
  run(mixer->signal_generator().off());
  // Choosing a type must not switch the generator on: 2769 keeps the 0 written by off.
  run(mixer->signal_generator().set_mode(3));
  EXPECT_EQ(sim->parameter(2769), 0);
}

TEST_F(HandleTest, generator_switch_not_taken_fails_and_keeps_the_link) {
  start("vantrel16");
  preset({{2769, 0}, {2770, 1}});
  // One ignored write would not make the call fail, because the switch is read back and written a
  // second time. Two ignored writes use up both attempts, hence the two write frames counted
  // below.
  sim->ignore_next_write(2769);
  sim->ignore_next_write(2769);
  settle();
  // Earlier frames must be gone, or they could add to that count.
  sim->clear_traffic();
  expect_error<ProtocolError>([&] { run(mixer->signal_generator().set_enabled(true)); },
                              "mixer did not apply parameter 2769: expected 1, received 0");
  EXPECT_EQ(write_frames().size(), 2u);
  EXPECT_TRUE(mixer->connected());
  // Taken on the repeated write: no error.
  sim->ignore_next_write(2770);
  run(mixer->signal_generator().set_mode(2));
  EXPECT_EQ(sim->parameter(2770), 2);
}

TEST_F(HandleTest, generator_refusals) {
  start("krovel20");
  auto const g = mixer->signal_generator();
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // The level is checked as given, before scaling: -120.01 dB would round to word 0 and is still
  // refused. AUX01 shows that a destination is matched as a name, not read as a number.
  Case const cases[] = {
      {"mode 0", [&] { return g.set_mode(0); }, "signal mode must be 1, 2, or 3"},
      {"mode 4", [&] { return g.set_mode(4); }, "signal mode must be 1, 2, or 3"},
      {"frequency 19", [&] { return g.set_frequency_hz(19); }, "sine frequency must be between 20 and 20000 Hz"},
      {"frequency 20001", [&] { return g.set_frequency_hz(20001); }, "sine frequency must be between 20 and 20000 Hz"},
      {"level above 0 dB", [&] { return g.set_level_db(0.05); }, "level must be between -120 dB and +0 dB"},
      {"level below -120 dB", [&] { return g.set_level_db(-120.01); }, "level must be between -120 dB and +0 dB"},
      {"aux 9", [&] { return g.set_destination_enabled("AUX9", true); }, "destination must be AUX1..AUX8, L, or R"},
      {"aux 0", [&] { return g.set_destination_enabled("aux0", true); }, "destination must be AUX1..AUX8, L, or R"},
      {"padded aux", [&] { return g.set_destination_enabled("AUX01", true); }, "destination must be AUX1..AUX8, L, or R"},
      {"unknown", [&] { return g.set_destination_enabled("LR", false); }, "destination must be AUX1..AUX8, L, or R"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
}

TEST_F(HandleTest, generator_on_32_channels_refuses_every_operation) {
  start("vantrel32");
  auto const g = mixer->signal_generator();
  struct Case {
    char const* name;
    std::function<net::awaitable<void>()> call;
    char const* message;
  };
  // Mode, frequency and destination are checked before the map, so a bad value gets its own
  // message. The level is checked after it, so +5 dB reports the map. AUX14 gets as far as the map
  // check here, although AUX9 is refused on krovel20.
  Case const cases[] = {
      {"power", [&] { return g.set_enabled(true); }, VT32},
      {"off", [&] { return g.off(); }, VT32},
      {"mode", [&] { return g.set_mode(1); }, VT32},
      {"frequency", [&] { return g.set_frequency_hz(1000); }, VT32},
      {"level", [&] { return g.set_level_db(-10); }, VT32},
      {"bad level: the map first", [&] { return g.set_level_db(5); }, VT32},
      {"destination", [&] { return g.set_destination_enabled("AUX14", true); }, VT32},
      {"bad mode: its own message", [&] { return g.set_mode(4); }, "signal mode must be 1, 2, or 3"},
      {"bad frequency", [&] { return g.set_frequency_hz(10); }, "sine frequency must be between 20 and 20000 Hz"},
      {"bad destination", [&] { return g.set_destination_enabled("X", true); }, "destination must be AUX1..AUX8, L, or R"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
}

}  // namespace
}  // namespace qelvo::console
