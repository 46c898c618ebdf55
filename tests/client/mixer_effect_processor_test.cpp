/*
 * Checks how the effect handle turns algorithm numbers, control words and tap intervals into
 * parameter words, and how it decodes an algorithm word again. Algorithms are numbered 1 to 16 for
 * the caller, but the word sent continues across processors: (processor - 1) * 16 + algorithm.
 * Encoding and decoding must therefore agree on the processor the handle was made for. The base
 * addresses and the number of processors depend on the layout, so each layout has its own test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "console/handles/mixer_effect_processor.hpp"
#include "handle_fixture.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;
using qelvo::testing::HandleTest;

TEST_F(HandleTest, effect_algorithm_words_on_the_common_layout) {
  start("vantrel24");
  auto const one = mixer->effect(1);
  auto const two = mixer->effect(2);
  EXPECT_EQ(one.parameter_base(), 2939);
  EXPECT_EQ(two.parameter_base(), 2984);
  EXPECT_EQ(one.algorithm_enum(), AlgorithmList::FX1);
  EXPECT_EQ(two.algorithm_enum(), AlgorithmList::FX2);
  expect_frame([&] { return one.set_algorithm(1); }, {{2939, 1}});
  expect_frame([&] { return one.set_algorithm(Fx1Algorithm::TREMOLO); }, {{2939, 16}});
  // Algorithm 1 on processor 2 is sent as 16 + 1 = 17; the enum value TAP_DELAY goes through the
  // same shift and ends at 32.
  expect_frame([&] { return two.set_algorithm(1); }, {{2984, 17}});
  expect_frame([&] { return two.set_algorithm(Fx2Algorithm::TAP_DELAY); }, {{2984, 32}});
  expect_frame([&] { return two.set_parameters_raw(0, 65535); }, {{2985, 0}, {2986, 65535}});
  expect_frame([&] { return one.tap_tempo(500); }, {{2940, 100}});
  // The word counts steps of 5 ms. 22.5 ms is 4.5 steps and must come out as 4, not 5. The
  // interval goes to offset 1, the same word as the first argument of set_parameters_raw.
  expect_frame([&] { return one.tap_tempo(22.5); }, {{2940, 4}});
  expect_frame([&] { return two.tap_tempo(20); }, {{2985, 4}});
  expect_frame([&] { return two.tap_tempo(2000); }, {{2985, 400}});
  expect_error<ValueError>([&] { mixer->effect(3); }, "effect processor must be between 1 and 2");
  expect_error<ValueError>([&] { mixer->effect(0); }, "effect processor must be between 1 and 2");
}

TEST_F(HandleTest, effect_algorithm_words_on_the_32_channel_layout) {
  start("krovel32");
  struct Case {
    int processor;
    int base;
    long first_word;
  };
  // Bases are 31 words apart and first words 16 apart. For processor 4, algorithm 16 encodes as 49
  // + 15 = 64.
  Case const cases[] = {{1, 2753, 1}, {2, 2784, 17}, {3, 2815, 33}, {4, 2846, 49}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.processor);
    auto const fx = mixer->effect(c.processor);
    EXPECT_EQ(fx.parameter_base(), c.base);
    EXPECT_EQ(fx.encode_algorithm(16), c.first_word + 15);
    expect_frame([&] { return fx.set_algorithm(1); }, {{c.base, c.first_word}});
    expect_frame([&] { return fx.set_parameters_raw(5, 6); }, {{c.base + 1, 5}, {c.base + 2, 6}});
  }
  expect_error<ValueError>([&] { mixer->effect(5); }, "effect processor must be between 1 and 4");
}

TEST_F(HandleTest, effect_algorithm_decoding) {
  start("vantrel32");
  EXPECT_EQ(mixer->effect(1).decode_algorithm(16), AlgorithmMember(Fx1Algorithm::TREMOLO));
  EXPECT_EQ(mixer->effect(2).decode_algorithm(17), AlgorithmMember(Fx2Algorithm::REVERB_HALL));
  // 40 - 32 = 8 is looked up in Fx2Algorithm, which processors 2 to 4 share; only processor 1 uses
  // Fx1Algorithm here.
  EXPECT_EQ(mixer->effect(3).decode_algorithm(40), AlgorithmMember(Fx2Algorithm::DELAY_1));
  EXPECT_EQ(mixer->effect(4).decode_algorithm(64), AlgorithmMember(Fx2Algorithm::TAP_DELAY));
  expect_error<ValueError>([&] { mixer->effect(1).decode_algorithm(17); }, "raw FX1 algorithm is outside its valid range");
  expect_error<ValueError>([&] { mixer->effect(1).decode_algorithm(0); }, "raw FX1 algorithm is outside its valid range");
  // 32 is a valid word, but it is the last one of processor 2, so processor 3 must not accept it.
  expect_error<ValueError>([&] { mixer->effect(3).decode_algorithm(32); }, "raw FX3 algorithm is outside its valid range");
}

TEST_F(HandleTest, effect_refusals) {
  start("vantrel16");
  auto const fx = mixer->effect(2);
  struct Case {
    char const* name;
    std::function<boost::asio::awaitable<void>()> call;
    char const* message;
  };
  // Without the range check, algorithm 0 would encode as 16 and 17 as 33, words that belong to
  // neighbouring processors. The tap limits apply before conversion: 2000.5 ms is 400.1 steps,
  // which would otherwise round to a valid 400.
  Case const cases[] = {
      {"algorithm 0", [&] { return fx.set_algorithm(0); }, "effect algorithm must be between 1 and 16"},
      {"algorithm 17", [&] { return fx.set_algorithm(17); }, "effect algorithm must be between 1 and 16"},
      {"tap below", [&] { return fx.tap_tempo(19); }, "tap interval must be between 20 and 2000 ms"},
      {"tap above", [&] { return fx.tap_tempo(2000.5); }, "tap interval must be between 20 and 2000 ms"},
      {"control word beyond 16 bits", [&] { return fx.set_parameters_raw(5, 70000); }, "value must fit in two bytes"},
  };
  for (auto const& k : cases) {
    SCOPED_TRACE(k.name);
    expect_refused(k.call, k.message);
  }
  expect_error<ValueError>([&] { fx.encode_algorithm(17); }, "effect algorithm must be between 1 and 16");
}

}  // namespace
}  // namespace qelvo::console
