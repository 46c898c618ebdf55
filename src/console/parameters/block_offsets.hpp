#pragma once
#include <array>
#include <cstddef>

namespace qelvo::console {

// Words of an aux or main bus block (MixerModel::bus_stride() words), from the block's base;
// the same in both layouts. Unscoped enums, so that the names are plain ints in arithmetic.
struct BusOffset {
  enum Value : int {
    FADER = 0,
    PHASE = 1,  // 0 = inverted
    MUTE = 2,   // 0 = muted
    DELAY = 5,
    COMP_ENABLED = 6,
    COMP_RATIO = 7,
    COMP_ATTACK = 8,
    COMP_RELEASE = 9,
    COMP_THRESHOLD = 10,
    COMP_MAKEUP_GAIN = 11,
    MONITOR_LEFT = 12,
    MONITOR_RIGHT = 13,
    GEQ_ENABLED = 14,
    EQ_ENABLED = 15,
    HP_FILTER = 17,
    HP_FREQUENCY = 18,
    LP_FILTER = 19,
    LP_FREQUENCY = 20,
    FIRST_BAND = 21,          // BUS_PARAMETRIC_BANDS bands of EQ_BAND_WORDS words
    FIRST_GRAPHIC_GAIN = 51,  // then every fourth word, one per graphic band
  };
};
inline constexpr int BUS_PARAMETRIC_BANDS = 7;
// Centre frequencies of the graphic EQ bands, in Hz.
inline constexpr std::array<int, 15> BUS_GRAPHIC_FREQUENCIES{25,  40,   63,   100,  160,  250,   400,  630,
                                                             1000, 1600, 2500, 4000, 6300, 10000, 16000};
inline constexpr int BUS_GRAPHIC_BAND_WORDS = 4;

// An EQ band: kind, frequency, gain, Q, in this order.
inline constexpr int EQ_BAND_WORDS = 4;
inline constexpr int STRIP_EQ_BANDS = 4;
enum class EqField : int { kind = 0, frequency = 1, gain = 2, q = 3 };

// Word of one field of EQ band `band` (1-based) in bands that start at `first_band`; unchecked.
constexpr int eq_band_word(int first_band, int band, EqField field) {
  return first_band + EQ_BAND_WORDS * (band - 1) + static_cast<int>(field);
}
// Bus bands 1-7 are parametric, 8-22 graphic; a graphic band has only its gain word.
inline constexpr int BUS_EQ_BANDS = BUS_PARAMETRIC_BANDS + static_cast<int>(BUS_GRAPHIC_FREQUENCIES.size());
constexpr int bus_graphic_gain_word(int band) {
  return BusOffset::FIRST_GRAPHIC_GAIN + BUS_GRAPHIC_BAND_WORDS * (band - BUS_PARAMETRIC_BANDS - 1);
}

// Words of an FX return block, from its base; the main and monitor words follow the aux sends
// (MixerModel::fx_return_main_offsets and fx_return_monitor_offsets).
struct FxReturnOffset {
  enum Value : int { FADER = 0, MUTE = 1, FIRST_AUX = 2 };
};

// Words of an effect processor block, from its base: the FX return's EQ, then the algorithm
// word at FX_ALGORITHM_OFFSET.
struct ProcessorOffset {
  enum Value : int { EQ_ENABLED = 0, HP_FILTER = 2, HP_FREQUENCY = 3, LP_FILTER = 4, LP_FREQUENCY = 5, FIRST_BAND = 6 };
};
// Algorithm words count on by this for each processor.
inline constexpr int ALGORITHMS_PER_PROCESSOR = 16;

// Words of a DCA block (MixerModel::dca_stride() words) and of a mute group block: an on word,
// then (DCA only) the level, then four membership words.
struct DcaOffset {
  enum Value : int { ENABLED = 0, FADER = 1, FIRST_MEMBER = 4 };
};
struct MuteGroupOffset {
  enum Value : int { ACTIVE = 0, FIRST_MEMBER = 1 };
};
inline constexpr int GROUP_MEMBER_WORDS = 4;

// Words of a phantom group block: the on word, then the channel bits (16 channels a word).
struct PhantomGroupOffset {
  enum Value : int { ACTIVE = 0, INPUTS = 1, INPUTS_HIGH = 2 };
};
inline constexpr int PHANTOM_GROUP_CHANNELS_PER_WORD = 16;

// Sections of the recorder block (MixerModel::recorder_section_base), recorder_channel_count
// words each; word c - 1 of a section belongs to track or channel c. The 32-channel layout
// keeps only the two route sections per track.
struct RecorderSection {
  enum Value : int { INPUT_ROUTES = 0, OUTPUT_ROUTES = 1, RECORD_LEVELS = 2, RETURN_LEVELS = 3, PLAY_SOURCES = 4 };
};

// Words of the signal generator from its mode word; the destinations are aux 1..n, main L, main R.
struct GeneratorOffset {
  enum Value : int { MODE = 0, FREQUENCY = 1, LEVEL = 2, FIRST_DESTINATION = 3 };
};

}  // namespace qelvo::console
