#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/parameters/value_ranges.hpp"

namespace qelvo::console {

// Unit -> raw word conversions. Formulas are evaluated in double precision in the order
// written, and every rounding goes to the nearest integer with ties to even.
// Results are wide signed integers on purpose: the encodings without a range check of their
// own may produce a word outside 16 bits, which the frame layer then refuses.

// Round to nearest, ties to even. Throws ValueError for NaN or an infinity (no integer exists).
long long _round_even(double value);

// Bit 15 of a send word is the pre-fader flag. A write keeps bits 0-14 as the level; a read
// takes bits 0-13 only (bit 14 is not decoded).
inline constexpr long SEND_PRE_FADER_BIT = 0x8000;
inline constexpr long SEND_LEVEL_WRITE_MASK = 0x7FFF;
inline constexpr long SEND_LEVEL_READ_MASK = 0x3FFF;
// Bit 15 of a signed-tenths word is the sign; of a split frequency word, "tenths of a hertz".
// Bits 0-14 hold the magnitude.
inline constexpr long SIGN_BIT = 0x8000;
inline constexpr long TENTHS_FLAG = 0x8000;
inline constexpr long MAGNITUDE_MASK = 0x7FFF;
// Level words: tenths of a dB above -120 dB, so 0 dB is this word; 0 is "off" for faders.
inline constexpr long LEVEL_ZERO_DB_RAW = 1200;
// EQ band gain words: tenths of a dB around this word, which is 0 dB.
inline constexpr long EQ_GAIN_ZERO_DB_RAW = 500;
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

// The multiplier itself; anything but 2, 4, 8, 16 or 32 is a ValueError
// "gate decay must be one of 2, 4, 8, 16, or 32".
long gate_decay_to_raw(double multiplier);
long gate_hold_to_raw(double milliseconds);      // whole ms; a fraction rounds (ties to even)
// Effect tap interval: steps of TAP_STEP_MS, rounded (ties to even).
inline constexpr double TAP_STEP_MS = 5.0;
long tap_interval_to_raw(double milliseconds);
double cut_percent(double percent);              // record levels: whole percent, cut toward zero
// Switches hold 1 for on; mute, phase and the recorder play source hold 0 for the active state.
constexpr long switch_to_raw(bool on) { return on ? 1 : 0; }
constexpr long inverted_switch_to_raw(bool active) { return active ? 0 : 1; }

// Bits of an input channel's main send word that a level write keeps: the pre-fader flag and bit 14.
inline constexpr long MAIN_SEND_KEEP_MASK = 0xC000;

// Send word with a new level in bits 0-14, keeping the pre-fader flag of the current word.
constexpr long with_send_level(long current, long level) { return (current & SEND_PRE_FADER_BIT) | level; }
// An input channel's main send word with a new level, keeping bits 14 and 15.
constexpr long with_main_send_level(long current, long level) { return (current & MAIN_SEND_KEEP_MASK) | level; }
// A monitor word soloed (level 0 dB) or not (level 0), keeping its pre-fader flag.
constexpr long with_solo(long current, bool soloed) { return with_send_level(current, soloed ? SOLO_ON_LEVEL : 0); }
// Send word with the pre-fader flag set or cleared, keeping the current level bits.
constexpr long with_pre_fader(long current, bool pre_fader) {
  return (current & SEND_LEVEL_WRITE_MASK) | (pre_fader ? SEND_PRE_FADER_BIT : 0);
}

// Raw word -> unit decoders into the units the front-end shows: the inverses of the encodings
// above. None fails: every 16-bit word decodes to something.
namespace decode {

using Raw = std::uint32_t;  // a raw parameter word, 0 to 65535

// A high-pass frequency word meaning "filter off" (19.6 Hz, below the 19.7 Hz minimum).
inline constexpr Raw HIGH_PASS_OFF = static_cast<Raw>(HIGH_PASS_OFF_RAW);
// A low-pass frequency word meaning "filter off" (above the 20000 Hz maximum).
inline constexpr Raw LOW_PASS_OFF = static_cast<Raw>(LOW_PASS_OFF_RAW);
// The filter frequencies shown stay within what the handles accept.
inline constexpr double HIGH_PASS_MINIMUM_HZ = HIGH_PASS_HZ.minimum;
inline constexpr Raw LOW_PASS_MAXIMUM_HZ = static_cast<Raw>(LOW_PASS_HZ.maximum);

// Fader, send and DCA level: 0 is off (-100.0), otherwise tenths of a dB above -120 dB.
double level(Raw raw);
// Tenths of a dB above -120 dB with no off value (compressor make-up, generator level).
double gain_level(Raw raw);
// Bit 15 is the sign, bits 0-14 the magnitude in tenths (0x8000 decodes to -0.0).
double signed_tenths(Raw raw);
// Bit 15 set: tenths of a Hz in bits 0-14; clear: whole Hz. Always a decimal number.
double frequency(Raw raw);
// Pan position: 0 full left, 100 centre, 200 full right, as -1.0 to +1.0.
double pan(Raw raw);
// Delay, compressor attack and release: tenths of a millisecond.
double tenths(Raw raw);
// Compressor ratio: hundredths.
double hundredths(Raw raw);
// EQ band gain: 500 is 0 dB, tenths of a dB.
double eq_gain(Raw raw);
// EQ band Q: hundredths.
double eq_q(Raw raw);
// Switches that hold 1 for on.
bool flag(Raw raw);
// Mute and phase words hold 0 for muted or inverted.
bool inverted_flag(Raw raw);

// A send word: level in bits 0-13, pre-fader flag in bit 15; bit 14 is not decoded.
struct Send {
  double level;
  bool pre;
};
Send send(Raw raw);

// A monitor pair (left and right words): the strip is soloed when either word carries a
// level, and monitored pre-fader when either carries the pre flag.
struct Monitor {
  bool solo;
  bool pre;
};
Monitor monitor(Raw left, Raw right);

// Low-pass type words hold the shape code plus one, so the same codes serve both filters.
enum class FilterPass { high, low };
struct FilterShape {
  std::string_view name;  // "butterworth", "bessel" or "linkwitz_riley"
  int slope;              // dB per octave: 12 or 24
};
FilterShape filter_shape(Raw raw, FilterPass pass);

}  // namespace decode

}  // namespace qelvo::console
