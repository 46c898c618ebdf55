#pragma once
#include <cstdint>
#include <string_view>

#include "console/parameters/conversions.hpp"

// Decoders of single raw console words into the units the front-end shows. Each is the
// inverse of the conversion the strip handles write with, and never fails: every 16-bit
// word decodes to something.
namespace qelvo::service::decode {

using Raw = std::uint32_t;  // a raw parameter word, 0 to 65535

// A high-pass frequency word meaning "filter off" (19.6 Hz, below the 19.7 Hz minimum).
inline constexpr Raw HIGH_PASS_OFF = static_cast<Raw>(console::HIGH_PASS_OFF_RAW);
// A low-pass frequency word meaning "filter off" (above the 20000 Hz maximum).
inline constexpr Raw LOW_PASS_OFF = static_cast<Raw>(console::LOW_PASS_OFF_RAW);
inline constexpr double HIGH_PASS_MINIMUM_HZ = 19.7;
inline constexpr Raw LOW_PASS_MAXIMUM_HZ = 20000;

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

}  // namespace qelvo::service::decode
