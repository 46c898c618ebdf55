// The power-on show and the meter animation, per model.
#include <gtest/gtest.h>

#include <set>

#include "console/parameters/address_map.hpp"
#include "sim_device.hpp"
#include "show.hpp"

namespace qelvo::console::sim {
namespace {

using namespace std::chrono_literals;

TEST(Show, gives_every_model_a_live_mix_within_range) {
  for (auto const& model : MODELS) {
    SCOPED_TRACE(model.key);
    Show const show = make_show(model, 7);
    auto const& store = show.parameters;
    std::set<ParameterValue> faders;
    int unmuted = 0;
    for (int c = 1; c <= model.input_count; ++c) {
      // Channels count from 1, so channel 1 sits at the base itself and channel 3 two strides
      // further on.
      int const base = model.input_parameter_base() + (c - 1) * model.input_stride();
      // The offsets below are logical ones; the model maps each to its own layout before the store
      // is read.
      auto at = [&](int logical) { return store[base + model.input_processing_offset(logical)]; };
      EXPECT_LE(at(InputOffset::FADER), 1300);
      EXPECT_LE(at(InputOffset::PAN), 200);
      EXPECT_LE(at(InputOffset::GAIN), 48);
      EXPECT_LE(at(InputOffset::MUTE), 1);
      EXPECT_GE(at(InputOffset::COMP_RATIO), 100);
      EXPECT_LE(at(InputOffset::EQ1_GAIN), 1000);
      EXPECT_GE(at(InputOffset::EQ1_Q), 60);
      faders.insert(at(InputOffset::FADER));
      // A stored 1 means the channel is heard and 0 means it is muted, so the sum counts the
      // unmuted channels.
      unmuted += at(InputOffset::MUTE);
      EXPECT_FALSE(show.object_names[static_cast<std::size_t>(c - 1)].empty());
    }
    EXPECT_GT(faders.size(), 5u);
    // With 16 inputs the half is 8, so at least 9 must be unmuted.
    EXPECT_GT(unmuted, model.input_count / 2);
    for (int i = 0; i < model.object_count(); ++i) {
      // Not every object need have a colour parameter; those without one are skipped.
      if (auto colour = model.color_parameter_for_object(i)) {
        EXPECT_LE(store[*colour], 12);
      }
    }
    EXPECT_FALSE(show.object_names[static_cast<std::size_t>(model.object_indices().aux[0])].empty());
    EXPECT_EQ(store[ACTIVE_SCENE_PARAMETER], 1);
    EXPECT_EQ(store[model.master_bases()[0] + 2], 1);  // main not muted
  }
}

TEST(Show, is_the_same_for_the_same_seed) {
  auto const a = make_show(MODELS[1], 3);
  auto const b = make_show(MODELS[1], 3);
  EXPECT_TRUE(std::ranges::equal(a.parameters.words(), b.parameters.words()));
}

// Meters of a channel: the byte of channel c in its word.
int channel_level(SimDevice& device, int channel, std::chrono::steady_clock::time_point at) {
  // Two channels share a word, starting at word 2. Channel 12 gives 2 + 11 / 2 = 7 and, as 11 is
  // odd, the high byte.
  auto const word = device.parameter(static_cast<ParameterNumber>(2 + (channel - 1) / 2), at);
  // The cast makes the byte signed, so 0x80 reads as -128 and not as 128.
  return static_cast<std::int8_t>((channel - 1) % 2 ? word >> 8 : word & 0xFF);
}

TEST(Meters, move_with_the_signal_and_follow_mutes) {
  auto const epoch = std::chrono::steady_clock::now();
  SimDevice device(MODELS[0], {.meter_period = 50ms}, epoch);
  std::set<int> seen;
  // Time is passed in, not waited for: 40 steps of 50 ms cover two seconds of signal without
  // sleeping.
  for (int step = 0; step < 40; ++step) seen.insert(channel_level(device, 12, epoch + step * 50ms));
  EXPECT_GT(seen.size(), 5u);  // the lead voice moves
  for (int level : seen) EXPECT_LE(level, 0);
  EXPECT_GT(*seen.rbegin(), -60);

  // Eleven strides past the base lead to channel 12, the one measured above. Writing 0 there mutes
  // it.
  int const mute = MODELS[0].input_parameter_base() + 11 * MODELS[0].input_stride() + InputOffset::MUTE;
  device.set_on_console({{static_cast<ParameterNumber>(mute), 0}});
  EXPECT_EQ(channel_level(device, 12, epoch + 100s), -128);
  auto const main = device.parameter(47, epoch + 100s);
  // 0x8080 is a word with both halves at -128, the level the muted channel just showed, so any
  // other value means signal on at least one side.
  EXPECT_NE(main, 0x8080);  // the rest of the band still plays
}

TEST(Meters, cover_the_meter_words_of_the_32_channel_layout) {
  auto const epoch = std::chrono::steady_clock::now();
  SimDevice device(MODELS[4], {}, epoch);
  EXPECT_NE(device.parameter(2854, epoch + 1s), 0x8080);  // aux 1 and 2 carry monitor mixes
  EXPECT_NE(device.parameter(2864, epoch + 1s), 0x8080);  // the reverb
  // Parameter 43 must read back the stored value, because this layout keeps its meters elsewhere.
  EXPECT_EQ(device.parameter(43, epoch), device.parameters()[43]);  // not a meter word here
}

}  // namespace
}  // namespace qelvo::console::sim
