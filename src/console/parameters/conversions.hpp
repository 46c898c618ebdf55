#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::console {

// Unit -> raw word conversions. Formulas are evaluated in double precision in the order
// written, and every rounding goes to the nearest integer with ties to even.
// Results are wide signed integers on purpose: the encodings without a range check of their
// own may produce a word outside 16 bits, which the frame layer then refuses.

// Round to nearest, ties to even. Throws ValueError for NaN or an infinity (no integer exists).
long long _round_even(double value);

// Bit 15 of a send word is the pre-fader flag; bits 0-14 hold the level.
inline constexpr long SEND_PRE_FADER_BIT = 0x8000;
inline constexpr long SEND_LEVEL_MASK = 0x7FFF;
// Bit 15 of a signed-tenths word is the sign; of a split frequency word, "tenths of a hertz".
inline constexpr long SIGN_BIT = 0x8000;
inline constexpr long TENTHS_FLAG = 0x8000;
// Filter words written for "off".
inline constexpr long HIGH_PASS_OFF_RAW = 32964;  // 0x80C4: 19.6 Hz in tenths
inline constexpr long LOW_PASS_OFF_RAW = 20600;
// Solo puts this level in both words of a monitor pair.
inline constexpr long SOLO_ON_LEVEL = 1200;

// Fader/send/DCA level: absent is off (0); otherwise round((dB + 120) x 10).
// Throws ValueError "level must be between -120 dB and {maximum_db:+g} dB".
long _level_db_to_raw(std::optional<double> db, double maximum_db);

// Magnitude round(|dB| x 10) with bit 15 set when dB is below zero. Unchecked.
long _signed_tenths(double db);

// Below 100 Hz: tenths of a hertz with bit 15 set; from 100 Hz: whole hertz.
// Throws ValueError "frequency must be between 19.7 and 20000 Hz".
long _frequency_hz_to_raw(double hz);

// Throws ValueError "{label} members must be between {minimum} and {maximum}".
[[noreturn]] void _bitmask_range_error(std::string_view label, long minimum, long maximum);

// Bit (value - minimum) for each value; repeats set the same bit, empty gives 0.
// The range is at most 63 values wide (the console's masks are 8 or 16 bits).
template <class Values>
long _bitmask(Values const& values, long minimum, long maximum, std::string_view label) {
  long mask = 0;
  for (auto const value : values) {
    long const v = static_cast<long>(value);
    if (v < minimum || v > maximum) _bitmask_range_error(label, minimum, maximum);
    mask |= 1L << (v - minimum);
  }
  return mask;
}

// Encodings shared by the strip handles. None checks its range: each handle enforces its own.
long pan_to_raw(double pan);                     // -1.0..+1.0 -> 0..200, centre 100
long gain_to_raw(double db);                     // input gain, whole dB
long delay_to_raw(double milliseconds);          // tenths of a millisecond
long gate_threshold_to_raw(double db);           // round(-dB): 0 dB -> 0, -80 dB -> 80
long gate_attack_to_raw(double milliseconds);    // whole ms
long compressor_ratio_to_raw(double ratio);      // ratio x 100
long compressor_attack_to_raw(double milliseconds);   // tenths of a millisecond
long compressor_release_to_raw(double milliseconds);  // tenths of a millisecond
long makeup_gain_to_raw(double db);              // round((dB + 120) x 10)
long eq_gain_to_raw(double db);                  // round(500 + dB x 10): 500 is 0 dB
long eq_q_to_raw(double q);                      // Q x 100
// Tenths of a hertz with bit 15 set at any frequency; absent (off) gives HIGH_PASS_OFF_RAW.
long high_pass_frequency_to_raw(std::optional<double> hz);
// Whole hertz; absent (off) gives LOW_PASS_OFF_RAW.
long low_pass_frequency_to_raw(std::optional<double> hz);

// Send word with a new level in bits 0-14, keeping the pre-fader flag of the current word.
constexpr long with_send_level(long current, long level) { return (current & SEND_PRE_FADER_BIT) | level; }
// Send word with the pre-fader flag set or cleared, keeping the current level bits.
constexpr long with_pre_fader(long current, bool pre_fader) {
  return (current & SEND_LEVEL_MASK) | (pre_fader ? SEND_PRE_FADER_BIT : 0);
}

}  // namespace qelvo::console
