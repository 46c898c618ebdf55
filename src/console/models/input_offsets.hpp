#pragma once

namespace qelvo::console {

// Logical offsets of the processing words of an input strip (and of each digital half):
// the physical offsets of the common layout. MixerModel::input_processing_offset maps them to
// the active layout. An unscoped enum so that the names are plain ints in address arithmetic.
struct InputOffset {
  enum Value : int {
    HIZ = -2,      // the full block's first words, channels 1 and 2 only
    PHANTOM = -1,  // before the processing words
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

}  // namespace qelvo::console
