#pragma once
// What each kind of handle accepts for its controls, and the text that refuses the rest: one
// table per handle kind. Where two kinds differ (a narrower fader, a control left unchecked, a
// text of its own) the difference is a row of these tables, on purpose.
#include <limits>
#include <string_view>

#include "console/parameters/block_offsets.hpp"

namespace qelvo::console {

// A control's accepted values, bounds included, and the refusal of anything else.
struct ValueRange {
  double minimum = -std::numeric_limits<double>::infinity();
  double maximum = std::numeric_limits<double>::infinity();
  std::string_view refusal;  // empty: the handle writes the control without a check

  // Throws ValueError(refusal) for a value outside the range (NaN too); an unchecked control
  // lets everything through to its conversion and the frame layer's 16-bit check.
  void check(double value) const;
};

// Written without a check of the handle's own.
inline constexpr ValueRange UNCHECKED{};

// Fader words hold levels up to +10 dB; sends and the generator's level go up to 0 dB.
inline constexpr double FADER_MAXIMUM_DB = 10.0;
inline constexpr double SEND_MAXIMUM_DB = 0.0;
inline constexpr long FADER_RAW_MAXIMUM = 1300;  // +10 dB as a level word
inline constexpr long SEND_RAW_MAXIMUM = 1200;   // 0 dB as a level word
static_assert(FADER_RAW_MAXIMUM == (FADER_MAXIMUM_DB + 120.0) * 10.0);
static_assert(SEND_RAW_MAXIMUM == (SEND_MAXIMUM_DB + 120.0) * 10.0);

// Rows that several kinds share word for word.
inline constexpr ValueRange FADER_RAW{0, FADER_RAW_MAXIMUM, "raw fader value must be between 0 and 1300"};
inline constexpr ValueRange PAN{-1.0, 1.0, "pan must be between -1.0 and +1.0"};
inline constexpr ValueRange GATE_THRESHOLD_DB{-80.0, 0.0, "gate threshold must be between -80 and 0 dB"};
inline constexpr ValueRange GATE_ATTACK_MS{1.0, 1000.0, "gate attack must be between 1 and 1000 ms"};
inline constexpr ValueRange COMPRESSOR_RATIO{1.0, 100.0, "compressor ratio must be between 1 and 100"};
// 19.6 Hz and 20600 Hz, just outside, are the words that switch the filters off.
inline constexpr ValueRange HIGH_PASS_HZ{19.7, 2000.0, "high-pass frequency must be between 19.7 and 2000 Hz"};
inline constexpr ValueRange LOW_PASS_HZ{20.0, 20000.0, "low-pass frequency must be between 20 and 20000 Hz"};
inline constexpr ValueRange EQ_BAND{1, STRIP_EQ_BANDS, "EQ band must be between 1 and 4"};
inline constexpr ValueRange EQ_Q{0.6, 28.08, "EQ Q must be between 0.60 and 28.08"};

// The compressor of a strip or bus.
struct CompressorRanges {
  ValueRange ratio = UNCHECKED;
  ValueRange attack_ms = UNCHECKED;
  ValueRange release_ms = UNCHECKED;
  ValueRange threshold_db = UNCHECKED;
  ValueRange makeup_db = UNCHECKED;
};
inline constexpr CompressorRanges UNCHECKED_COMPRESSOR{};

// The strips' controls. A kind leaves out the rows of controls it does not have.
struct StripRanges {
  ValueRange fader_raw = UNCHECKED;
  ValueRange fader_db = UNCHECKED;  // before the level's own check, -120 dB to FADER_MAXIMUM_DB
  ValueRange send_raw = UNCHECKED;
  ValueRange pan_raw = UNCHECKED;
  ValueRange pan = UNCHECKED;
  ValueRange gain_db = UNCHECKED;
  ValueRange delay_ms = UNCHECKED;
  ValueRange gate_threshold_db = UNCHECKED;
  ValueRange gate_attack_ms = UNCHECKED;
  ValueRange gate_hold_ms = UNCHECKED;
  CompressorRanges compressor = UNCHECKED_COMPRESSOR;
  ValueRange high_pass_hz = UNCHECKED;
  ValueRange low_pass_hz = UNCHECKED;
  ValueRange eq_band = UNCHECKED;
  ValueRange eq_gain_db = UNCHECKED;
  ValueRange eq_q = UNCHECKED;
  ValueRange eq_frequency_band = UNCHECKED;  // the bands whose frequency can be set
  ValueRange eq_q_band = UNCHECKED;          // the bands whose Q can be set
  ValueRange input_record_level = UNCHECKED;
  ValueRange rec_return_level = UNCHECKED;
};

inline constexpr StripRanges INPUT_CHANNEL_RANGES{
    .fader_raw = FADER_RAW,
    .fader_db = {-100.0, FADER_MAXIMUM_DB, "fader level must be between -100 dB and +10 dB"},
    .send_raw = {0, SEND_RAW_MAXIMUM, "raw send value must be between 0 and 1200"},
    .pan_raw = {0, 200, "raw pan value must be between 0 and 200"},
    .pan = PAN,
    .gain_db = {0.0, 48.0, "input gain must be between 0 and 48 dB"},
    .delay_ms = {0.0, 10.0, "input delay must be between 0 and 10 ms"},
    .gate_threshold_db = GATE_THRESHOLD_DB,
    .gate_attack_ms = GATE_ATTACK_MS,
    .gate_hold_ms = {0.0, 5000.0, "gate hold must be between 0 and 5000 ms"},
    .compressor = {.ratio = COMPRESSOR_RATIO,
                   .attack_ms = {0.1, 1000.0, "compressor attack must be between 0.1 and 1000 ms"},
                   .release_ms = {1.0, 5000.0, "compressor release must be between 1 and 5000 ms"},
                   .threshold_db = {-80.0, 20.0, "compressor threshold must be between -80 and +20 dB"},
                   .makeup_db = {-120.0, 20.0, "compressor makeup gain must be between -120 and +20 dB"}},
    .high_pass_hz = HIGH_PASS_HZ,
    .low_pass_hz = LOW_PASS_HZ,
    .eq_band = EQ_BAND,
    .eq_gain_db = {-50.0, 50.0, "EQ gain must be between -50 and +50 dB"},
    .eq_q = EQ_Q,
    .input_record_level = {0.0, 100.0, "input record level must be between 0 and 100 percent"},
    .rec_return_level = {0.0, 100.0, "record return level must be between 0 and 100 percent"},
};

// The digital input takes the whole level range (-120 dB up) and leaves the gate hold, the
// compressor and the EQ gain unchecked.
inline constexpr StripRanges DIGITAL_INPUT_RANGES{
    .fader_raw = FADER_RAW,
    .fader_db = UNCHECKED,
    .pan = PAN,
    .delay_ms = {0.0, 10.0, "digital input delay must be between 0 and 10 ms"},
    .gate_threshold_db = GATE_THRESHOLD_DB,
    .gate_attack_ms = GATE_ATTACK_MS,
    .gate_hold_ms = UNCHECKED,
    .compressor = UNCHECKED_COMPRESSOR,
    .high_pass_hz = HIGH_PASS_HZ,
    .low_pass_hz = LOW_PASS_HZ,
    .eq_band = EQ_BAND,
    .eq_gain_db = UNCHECKED,
    .eq_q = EQ_Q,
};

// An FX return names itself in its fader text and leaves its aux send words and EQ gain unchecked.
inline constexpr StripRanges FX_RETURN_RANGES{
    .fader_raw = {0, FADER_RAW_MAXIMUM, "raw FX-return fader value must be between 0 and 1300"},
    .fader_db = UNCHECKED,
    .send_raw = UNCHECKED,
    .high_pass_hz = HIGH_PASS_HZ,
    .low_pass_hz = LOW_PASS_HZ,
    .eq_band = EQ_BAND,
    .eq_gain_db = UNCHECKED,
    .eq_q = EQ_Q,
};

// Aux and main buses: 22 bands (7 parametric + 15 graphic), texts of their own for the output
// EQ, and only the compressor ratio checked.
inline constexpr StripRanges OUTPUT_BUS_RANGES{
    .fader_raw = FADER_RAW,
    .fader_db = UNCHECKED,
    .delay_ms = {0.0, 10.0, "output delay must be between 0 and 10 ms"},
    .compressor = {.ratio = COMPRESSOR_RATIO},
    .high_pass_hz = HIGH_PASS_HZ,
    .low_pass_hz = LOW_PASS_HZ,
    .eq_band = {1, BUS_EQ_BANDS, "output EQ band must be between 1 and 22 (7 parametric + 15 graphic)"},
    .eq_gain_db = UNCHECKED,
    .eq_q = {0.6, 28.08, "output parametric EQ Q must be between 0.60 and 28.08"},
    .eq_frequency_band = {1, BUS_PARAMETRIC_BANDS, "frequency is fixed for graphic bands 8 through 22"},
    .eq_q_band = {1, BUS_PARAMETRIC_BANDS, "Q applies only to output parametric bands 1 through 7"},
};

inline constexpr StripRanges DCA_RANGES{
    .fader_raw = {0, FADER_RAW_MAXIMUM, "raw DCA fader value must be between 0 and 1300"},
    .fader_db = UNCHECKED,
};

// The effect processor: its algorithm number (in either list) and its tap interval.
struct ProcessorRanges {
  ValueRange algorithm;
  ValueRange tap_interval_ms;
};
inline constexpr ProcessorRanges EFFECT_PROCESSOR_RANGES{
    .algorithm = {1, ALGORITHMS_PER_PROCESSOR, "effect algorithm must be between 1 and 16"},
    .tap_interval_ms = {20.0, 2000.0, "tap interval must be between 20 and 2000 ms"},
};

// The signal generator (common layout only); its level is a send-like level up to SEND_MAXIMUM_DB.
struct GeneratorRanges {
  ValueRange mode;
  ValueRange frequency_hz;
};
inline constexpr GeneratorRanges SIGNAL_GENERATOR_RANGES{
    .mode = {1, 3, "signal mode must be 1, 2, or 3"},
    .frequency_hz = {20, 20000, "sine frequency must be between 20 and 20000 Hz"},
};

}  // namespace qelvo::console
