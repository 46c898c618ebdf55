/*
 * Pins the parameter addresses for the common layout and for the 32-channel one. Section bases go
 * through shifted, which translates a common base for the given model, while input_parameter and
 * eq_offset work on common numbers without a model. The last test computes addresses from the
 * model profiles instead and checks that the constants agree with them. Numbers are given
 * literally wherever a mistake in a constant would otherwise cancel itself out.
 */
#include "console/parameters/address_map.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::expect_error;

// Two names share offset 34, so changing one without the other would split a single word into two
// meanings.
static_assert(InputOffset::EQ_BYPASS == InputOffset::EQ_ENABLED && InputOffset::EQ_ENABLED == 34);
static_assert(static_cast<int>(Fx1Algorithm::TREMOLO) == 16);
static_assert(static_cast<int>(Fx2Algorithm::TAP_DELAY) == 16);

// Passes a reference on without copying, so model_for_name has to return one to an object that
// outlives the test.
MixerModel const& model(std::string_view key) { return model_for_name(key, true); }

TEST(address_map, shifted_carries_section_bases_to_the_active_layout) {
  struct Case {
    long base, common, wide;
  };
  // No single shift fits all sections: DIGITAL_LEFT_BASE moves up by 815, DIGITAL_RIGHT_BASE by
  // 825, and RECORD_INPUT_ROUTE_BASE down by 250. Some bases, such as 4979 and 0, come back
  // unchanged for both layouts.
  const Case cases[] = {
      {DIGITAL_LEFT_BASE, 1554, 2369},      {DIGITAL_RIGHT_BASE, 1616, 2441},
      {AUX_BUS_BASE, 1676, 2890},           {MASTER_LEFT_BASE, 2548, 4634},
      {MASTER_RIGHT_BASE, 2657, 4743},      {DCA_BASE, 3019, 4991},
      {MUTE_GROUP_BASE, 3057, 5064},        {MASTER_LINK_PARAMETER, 3056, 5109},
      {INPUT_LINK_PARAMETER, 3055, 5108},   {RECORD_INPUT_ROUTE_BASE, 2783, 2533},
      {INPUT_SOURCE_BASE, 2847, 2661},      {INPUT_PATCH_BASE, 2863, 2693},
      {OUTPUT_PATCH_BASE, 2889, 4855},      {FX_RETURN_BASE, 2899, 4873},
      {INPUT_FADER_PARAMETER_BASE, 76, 76}, {RECORD_OUTPUT_ROUTE_BASE, 2799, 2799},
      {ACTIVE_SCENE_PARAMETER, 4979, 4979}, {0, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.base);
    for (auto key : {"vantrel16", "vantrel24", "krovel20"}) EXPECT_EQ(shifted(model(key), c.base), c.common);
    for (auto key : {"vantrel32", "krovel32"}) EXPECT_EQ(shifted(model(key), c.base), c.wide);
  }
}

// These sections have no known place on 32 channels, so an error is raised rather than a common
// address that could hit another word. The message says VT32 for krovel32 too.
TEST(address_map, shifted_refuses_unmapped_sections_on_32_channels) {
  for (long base : {PHANTOM_GROUP_BASE, SIGNAL_GENERATOR_BASE, SIGNAL_GENERATOR_POWER_PARAMETER}) {
    SCOPED_TRACE(base);
    EXPECT_EQ(shifted(model("vantrel24"), base), base);
    for (auto key : {"vantrel32", "krovel32"}) {
      expect_error<ValueError>([&] { shifted(model(key), base); },
                               "parameter map is not confirmed for this feature on VT32");
    }
  }
}

// The address is 66 + (channel - 1) * 62 + offset: the fader of channel 3 is 66 + 124 + 10 = 200.
// Channels stop at 16 and offsets at 61, which gives 1057 as the highest result.
TEST(address_map, input_parameter) {
  EXPECT_EQ(input_parameter(1, 0), 66);
  EXPECT_EQ(input_parameter(1, 10), INPUT_FADER_PARAMETER_BASE);
  EXPECT_EQ(input_parameter(1, InputOffset::MAIN_L), 85);
  EXPECT_EQ(input_parameter(3, InputOffset::FADER), 200);
  EXPECT_EQ(input_parameter(16, InputOffset::EQ4_Q), 1051);
  EXPECT_EQ(input_parameter(16, 61), 66 + 15 * 62 + 61);

  struct Case {
    long channel, offset;
    std::string_view message;
  };
  const Case cases[] = {
      {0, 0, "input channel must be between 1 and 16"},
      {17, 0, "input channel must be between 1 and 16"},
      {17, 99, "input channel must be between 1 and 16"},  // the channel is tested first
      {std::numeric_limits<long>::min(), 0, "input channel must be between 1 and 16"},  // long is 32 bits on Windows
      {1, -1, "input-channel offset must be between 0 and 61"},
      {16, 62, "input-channel offset must be between 0 and 61"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.channel) + "/" + std::to_string(c.offset));
    expect_error<ValueError>([&] { input_parameter(c.channel, c.offset); }, c.message);
  }
}

// Each band takes four consecutive words in the order type, frequency, gain, q. Band 1 has its
// frequency at 41 and band 4 its type at 52. Field names match in any letter case but are not
// trimmed, so "q " is refused.
TEST(address_map, eq_offset) {
  struct Case {
    long band;
    std::string_view field;
    int offset;
  };
  const Case cases[] = {
      {1, "type", InputOffset::EQ1_TYPE},  {1, "frequency", 41},        {1, "gain", 42},
      {1, "q", 43},                         {2, "Frequency", InputOffset::EQ2_FREQUENCY},
      {3, "GAIN", InputOffset::EQ3_GAIN},   {4, "Q", InputOffset::EQ4_Q}, {4, "tYpE", 52},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.band) + " " + std::string(c.field));
    EXPECT_EQ(eq_offset(c.band, c.field), c.offset);
  }
  struct Failure {
    long band;
    std::string_view field, message;
  };
  const Failure failures[] = {
      {0, "gain", "EQ band must be between 1 and 4"},
      {5, "level", "EQ band must be between 1 and 4"},  // the band is tested first
      {2, "level", "field must be type, frequency, gain, or q"},
      {2, "", "field must be type, frequency, gain, or q"},
      {2, "q ", "field must be type, frequency, gain, or q"},
  };
  for (auto const& f : failures) {
    SCOPED_TRACE(f.message);
    expect_error<ValueError>([&] { eq_offset(f.band, f.field); }, f.message);
  }
}

TEST(address_map, active_model_addresses_follow_the_logical_offsets) {
  struct Case {
    std::string_view key;
    int fader_of_channel_3, main_l_of_channel_1, delay_of_channel_1;
  };
  // The same number can mean different things: 92 is the delay of channel 1 on vantrel24 but its
  // main left on vantrel32.
  const Case cases[] = {{"vantrel24", 200, 85, 92}, {"vantrel32", 219, 92, 101}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.key);
    MixerModel const& m = model(c.key);
    // The logical offset is translated by the profile before it is added, and the stride is the
    // model's own. For vantrel24 this gives 66 + 2 * 62 + 10 = 200.
    auto word = [&](int channel, int offset) {
      return m.input_parameter_base() + (channel - 1) * m.input_stride() + m.input_processing_offset(offset);
    };
    EXPECT_EQ(word(3, InputOffset::FADER), c.fader_of_channel_3);
    EXPECT_EQ(word(1, InputOffset::MAIN_L), c.main_l_of_channel_1);
    // Entries of input_main_offsets are already in the model's layout and are added without
    // translation.
    EXPECT_EQ(m.input_parameter_base() + m.input_main_offsets()[0], c.main_l_of_channel_1);
    EXPECT_EQ(word(1, InputOffset::DELAY), c.delay_of_channel_1);
  }
  // The common-layout constants agree with the common-layout profile.
  MixerModel const& common = model("vantrel16");
  EXPECT_EQ(common.input_parameter_base(), INPUT_CHANNEL_PARAMETER_BASE);
  EXPECT_EQ(common.input_stride(), INPUT_CHANNEL_PARAMETER_STRIDE);
  EXPECT_EQ(common.fx_algorithm_bases(), (std::vector<int>{FX_PROCESSOR_BASE, FX_PROCESSOR_BASE + FX_PROCESSOR_STRIDE}));
  EXPECT_EQ(common.color_bases().channel, OBJECT_COLOR_BASE);
  // The recorder section is made of blocks of one word per recorder channel. With 16 channels from
  // 2783, the two route blocks end at 2815, the record levels at 2831 and the return levels at
  // 2847, where the input sources begin.
  EXPECT_EQ(common.recorder_base() + 2 * common.recorder_channel_count, INPUT_RECORD_LEVEL_BASE);
  EXPECT_EQ(common.recorder_base() + 3 * common.recorder_channel_count, REC_RETURN_LEVEL_BASE);
  EXPECT_EQ(common.recorder_base() + 4 * common.recorder_channel_count, INPUT_SOURCE_BASE);
}

}  // namespace
}  // namespace qelvo::console
