#pragma once
#include <string_view>

#include "console/models/mixer_model.hpp"

namespace qelvo::console {

// The 16/20/24-channel models share one parameter layout; the constants below are its numbers,
// read from the profile that uses it. `shifted` carries a section base over to the active model.
inline constexpr MixerModel const& COMMON_LAYOUT = MODELS[0];

inline constexpr int INPUT_CHANNEL_PARAMETER_BASE = COMMON_LAYOUT.input_parameter_base();
inline constexpr int INPUT_CHANNEL_PARAMETER_STRIDE = COMMON_LAYOUT.input_stride();
inline constexpr int INPUT_FADER_PARAMETER_BASE = INPUT_CHANNEL_PARAMETER_BASE + InputOffset::FADER;
inline constexpr int DIGITAL_LEFT_BASE = COMMON_LAYOUT.digital_bases()[0];
inline constexpr int DIGITAL_RIGHT_BASE = COMMON_LAYOUT.digital_bases()[1];
inline constexpr int AUX_BUS_BASE = COMMON_LAYOUT.aux_bus_base();
inline constexpr int AUX_BUS_STRIDE = COMMON_LAYOUT.bus_stride();
inline constexpr int MASTER_LEFT_BASE = COMMON_LAYOUT.master_bases()[0];
inline constexpr int MASTER_RIGHT_BASE = COMMON_LAYOUT.master_bases()[1];
inline constexpr int DCA_BASE = COMMON_LAYOUT.dca_base();
inline constexpr int DCA_STRIDE = COMMON_LAYOUT.dca_stride();
inline constexpr int MUTE_GROUP_BASE = COMMON_LAYOUT.mute_group_base();
// Phantom groups and the signal generator exist only in the common layout's map.
inline constexpr int PHANTOM_GROUP_BASE = 3078;
inline constexpr int PHANTOM_GROUP_STRIDE = 3;
inline constexpr int PHANTOM_GROUP_COUNT = 4;
inline constexpr int SIGNAL_GENERATOR_POWER_PARAMETER = 2769;
inline constexpr int SIGNAL_GENERATOR_BASE = 2770;  // mode; frequency, level, destinations follow
// Algorithm word of effect 1.
inline constexpr int FX_PROCESSOR_BASE = COMMON_LAYOUT.fx_processor_base(0) + FX_ALGORITHM_OFFSET;
inline constexpr int FX_PROCESSOR_STRIDE = COMMON_LAYOUT.fx_processor_stride();
inline constexpr int FX_RETURN_BASE = COMMON_LAYOUT.fx_return_base();
inline constexpr int INPUT_LINK_PARAMETER = COMMON_LAYOUT.input_link_parameter();
inline constexpr int MASTER_LINK_PARAMETER = COMMON_LAYOUT.output_link_parameter();
inline constexpr int OBJECT_COLOR_BASE = COMMON_LAYOUT.color_bases().channel;
// Recorder block: five sections of recorder_channel_count words from recorder_base().
inline constexpr int RECORD_INPUT_ROUTE_BASE = COMMON_LAYOUT.recorder_section_base(0);
inline constexpr int RECORD_OUTPUT_ROUTE_BASE = COMMON_LAYOUT.recorder_section_base(1);
inline constexpr int INPUT_RECORD_LEVEL_BASE = COMMON_LAYOUT.recorder_section_base(2);
inline constexpr int REC_RETURN_LEVEL_BASE = COMMON_LAYOUT.recorder_section_base(3);
inline constexpr int INPUT_SOURCE_BASE = COMMON_LAYOUT.input_source_base();
inline constexpr int INPUT_PATCH_BASE = COMMON_LAYOUT.input_patch_base();
inline constexpr int OUTPUT_PATCH_BASE = COMMON_LAYOUT.output_patch_base();
// The media unit's words: writing 1 to the request word asks for a status report, which comes
// after the next read of the status words (the request word among them, in this order).
inline constexpr int MEDIA_STATUS_REQUEST_PARAMETER = 3189;
inline constexpr int MEDIA_STATUS_PARAMETERS[] = {3190, 3178, 3179, 3180, 3181, 3182, 3183,
                                                  3184, 3185, 3186, 3187, 3188, 3189, 3191};
// The console's active scene, at the same number on every model.
inline constexpr int ACTIVE_SCENE_PARAMETER = 4979;

// The constants of input_parameter(), which addresses the common layout's first 16 channels.
inline constexpr int INPUT_BASE = INPUT_CHANNEL_PARAMETER_BASE;
inline constexpr int INPUT_STRIDE = INPUT_CHANNEL_PARAMETER_STRIDE;
inline constexpr int INPUT_COUNT = COMMON_LAYOUT.input_count;

// Algorithms of effect processor 1. The raw word holds the number + 16 x (processor - 1).
enum class Fx1Algorithm : int {
  REVERB_HALL = 1,
  REVERB_ROOM = 2,
  REVERB_PLATE = 3,
  REVERB_VOCAL_1 = 4,
  REVERB_VOCAL_2 = 5,
  VOCAL_ECHO_1 = 6,
  VOCAL_ECHO_2 = 7,
  DELAY_1 = 8,
  DELAY_2 = 9,
  MOD_DELAY = 10,
  REVERB_GATE = 11,
  PITCH_CHANGE = 12,
  CHORUS = 13,
  PHASER = 14,
  FLANGE = 15,
  TREMOLO = 16,
};

// Algorithms of every other processor; 1 to 9 name the same algorithms as Fx1Algorithm.
enum class Fx2Algorithm : int {
  REVERB_HALL = 1,
  REVERB_ROOM = 2,
  REVERB_PLATE = 3,
  REVERB_VOCAL_1 = 4,
  REVERB_VOCAL_2 = 5,
  VOCAL_ECHO_1 = 6,
  VOCAL_ECHO_2 = 7,
  DELAY_1 = 8,
  DELAY_2 = 9,
  EARLY_REF = 10,
  GATE_REVERB = 11,
  VOCAL_DOUBLER = 12,
  FLANGE = 13,
  SYMPHONIC = 14,
  DISTORTION = 15,
  TAP_DELAY = 16,
};

// Common-layout parameter of a logical offset of channel 1 to 16; ignores the active model.
// Throws ValueError for a channel outside 1..16 (tested first) or an offset outside 0..61.
int input_parameter(long channel, long offset);

// Logical offset of one EQ word: band 1..4, field "type", "frequency", "gain" or "q" in any
// letter case. Throws ValueError for a bad band (tested first) or field.
int eq_offset(long band, std::string_view field);

// The active model's number for a common-layout section constant; other numbers pass through.
// Throws ValueError "parameter map is not confirmed for this feature on VT32" for the phantom
// group and signal generator sections on 32-channel models.
long shifted(MixerModel const& model, long base);

}  // namespace qelvo::console
