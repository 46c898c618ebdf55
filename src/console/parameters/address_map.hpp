#pragma once
#include <string_view>

#include "console/models/mixer_model.hpp"

namespace qelvo::console {

// Fixed parameter numbers of the common layout (Vantrel 16/24, Krovel 20). The comment names
// what stands in for each on the active model; `shifted` carries the section bases over.
inline constexpr int INPUT_CHANNEL_PARAMETER_BASE = 66;    // input_parameter_base()
inline constexpr int INPUT_CHANNEL_PARAMETER_STRIDE = 62;  // input_stride()
inline constexpr int INPUT_PHANTOM_PARAMETER_BASE = 65;    // input_parameter_base() - 1
inline constexpr int INPUT_FADER_PARAMETER_BASE = 76;      // input_parameter_base() + 10
inline constexpr int INPUT_FADER_OFFSET = 10;              // same in both layouts
inline constexpr int INPUT_AUX_SEND_OFFSET = 11;           // aux a at 11 + a - 1, never mapped
inline constexpr int INPUT_MAIN_L_OFFSET = 19;             // input_main_offsets()
inline constexpr int INPUT_MAIN_R_OFFSET = 20;
inline constexpr int INPUT_MONITOR_LEFT_OFFSET = 21;  // input_monitor_offsets()
inline constexpr int INPUT_MONITOR_RIGHT_OFFSET = 22;
inline constexpr int INPUT_FX_SEND_OFFSET = 23;  // input_fx_send_offset()
inline constexpr int DIGITAL_LEFT_BASE = 1554;   // digital_bases()
inline constexpr int DIGITAL_RIGHT_BASE = 1616;
inline constexpr int AUX_BUS_BASE = 1676;  // aux_bus_base()
inline constexpr int AUX_BUS_STRIDE = 109;  // aux and main bus blocks, both layouts
inline constexpr int MASTER_LEFT_BASE = 2548;  // master_bases()
inline constexpr int MASTER_RIGHT_BASE = 2657;
inline constexpr int DCA_BASE = 3019;  // dca_base()
inline constexpr int DCA_STRIDE = 9;   // both layouts
inline constexpr int MUTE_GROUP_BASE = 3057;  // mute_group_base()
// Phantom groups and the signal generator exist only in the common layout's map.
inline constexpr int PHANTOM_GROUP_BASE = 3078;
inline constexpr int PHANTOM_GROUP_STRIDE = 3;
inline constexpr int PHANTOM_GROUP_COUNT = 4;
inline constexpr int SIGNAL_GENERATOR_POWER_PARAMETER = 2769;
inline constexpr int SIGNAL_GENERATOR_BASE = 2770;  // mode; frequency, level, destinations follow
inline constexpr int FX_PROCESSOR_BASE = 2939;      // algorithm word of effect 1: fx_algorithm_bases()
inline constexpr int FX_PROCESSOR_STRIDE = 45;
inline constexpr int FX_RETURN_BASE = 2899;  // fx_return_base()
inline constexpr int FX_RETURN_STRIDE = 45;  // fx_return_stride()
inline constexpr int INPUT_LINK_PARAMETER = 3055;   // input_link_parameter()
inline constexpr int MASTER_LINK_PARAMETER = 3056;  // output_link_parameter()
inline constexpr int OBJECT_COLOR_BASE = 3110;      // color_bases()
// Recorder block: five sections of recorder_channel_count words from recorder_base().
inline constexpr int RECORD_INPUT_ROUTE_BASE = 2783;  // section 0: recorder_base()
inline constexpr int RECORD_OUTPUT_ROUTE_BASE = 2799;  // section 1
inline constexpr int INPUT_RECORD_LEVEL_BASE = 2815;   // section 2
inline constexpr int REC_RETURN_LEVEL_BASE = 2831;     // section 3
inline constexpr int INPUT_SOURCE_BASE = 2847;         // section 4: input_source_base()
inline constexpr int INPUT_PATCH_BASE = 2863;   // input_patch_base()
inline constexpr int OUTPUT_PATCH_BASE = 2889;  // output_patch_base()
// The console's active scene, at the same number on every model.
inline constexpr int ACTIVE_SCENE_PARAMETER = 4979;

// The constants of input_parameter(), which addresses the common layout's first 16 channels.
inline constexpr int INPUT_BASE = 66;
inline constexpr int INPUT_STRIDE = 62;
inline constexpr int INPUT_COUNT = 16;

// Logical offsets of the processing words of an input strip (and of each digital half):
// the physical offsets of the common layout. MixerModel::input_processing_offset maps them to
// the active layout. An unscoped enum so that the names are plain ints in address arithmetic.
struct InputOffset {
  enum Value : int {
    GATE_ENABLED = 0,
    GATE_THRESHOLD = 1,
    GATE_INTERNAL = 2,  // read and copied only
    GATE_ATTACK = 3,
    GATE_DECAY = 4,
    GATE_HOLD = 5,
    GAIN = 6,
    PHASE = 7,  // 0 = inverted
    MUTE = 8,   // 0 = muted
    PAN = 9,
    FADER = 10,
    AUX1 = 11,
    AUX2 = 12,
    AUX3 = 13,
    AUX4 = 14,
    AUX5 = 15,
    AUX6 = 16,
    AUX7 = 17,
    AUX8 = 18,
    MAIN_L = 19,
    MAIN_R = 20,
    MONITOR_LEFT = 21,
    MONITOR_RIGHT = 22,
    FX1 = 23,
    FX2 = 24,
    DELAY = 26,
    COMP_ENABLED = 27,
    COMP_RATIO = 28,
    COMP_ATTACK = 29,
    COMP_RELEASE = 30,
    COMP_THRESHOLD = 31,
    COMP_MAKEUP_GAIN = 33,
    EQ_ENABLED = 34,
    EQ_BYPASS = 34,  // the same word under its other name; 1 is EQ on either way
    HP_FILTER = 36,
    HP_FREQUENCY = 37,
    LP_FILTER = 38,
    LP_FREQUENCY = 39,
    EQ1_TYPE = 40,
    EQ1_FREQUENCY = 41,
    EQ1_GAIN = 42,
    EQ1_Q = 43,
    EQ2_TYPE = 44,
    EQ2_FREQUENCY = 45,
    EQ2_GAIN = 46,
    EQ2_Q = 47,
    EQ3_TYPE = 48,
    EQ3_FREQUENCY = 49,
    EQ3_GAIN = 50,
    EQ3_Q = 51,
    EQ4_TYPE = 52,
    EQ4_FREQUENCY = 53,
    EQ4_GAIN = 54,
    EQ4_Q = 55,
  };
};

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

using EffectAlgorithm = Fx1Algorithm;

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
