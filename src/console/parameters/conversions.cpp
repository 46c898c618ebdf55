/*
 * Turns mixer settings in decibels, hertz, milliseconds and ratios into raw parameter words, and
 * decodes such words back into units. Apart from gate_decay_to_raw, which matches fixed values,
 * and cut_percent, which truncates, the encoders round through _round_even, so ties are handled
 * alike and NaN or infinity ends in a ValueError. The functions share no state and can be called
 * in any order.
 */
#include "console/parameters/conversions.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

#include "errors.hpp"

namespace qelvo::console {

long long _round_even(double value) {
  if (std::isnan(value)) throw ValueError("cannot convert float NaN to integer");
  if (std::isinf(value)) throw ValueError("cannot convert float infinity to integer");
  // Beyond 2^53 every double is already whole; clamp so the cast stays defined. Such a value
  // is far outside 16 bits either way and is refused where the word is framed.
  constexpr double LIMIT = 9007199254740992.0;
  if (value >= LIMIT) return static_cast<long long>(LIMIT);
  if (value <= -LIMIT) return -static_cast<long long>(LIMIT);
  // Independent of the caller's rounding mode: floor, then settle the half by parity.
  double const below = std::floor(value);
  double const fraction = value - below;  // exact for |value| < 2^53
  auto const whole = static_cast<long long>(below);
  // Since floor goes downward for negatives too, one rule serves both signs: 2.5 gives 2, 3.5
  // gives 4, and -2.5 (floor -3, odd) gives -2.
  if (fraction > 0.5) return whole + 1;
  if (fraction < 0.5) return whole;
  return (whole % 2 == 0) ? whole : whole + 1;
}

long _level_db_to_raw(std::optional<double> db, double maximum_db) {
  if (!db) return 0;
  // NaN passes this test, as both comparisons are false; _round_even then refuses it. A level of
  // exactly -120 dB encodes to 0, the same word as off.
  if (*db < -120.0 || *db > maximum_db) {
    throw ValueError(fmt::format("level must be between -120 dB and {:+g} dB", maximum_db));
  }
  return static_cast<long>(_round_even((*db + 120.0) * 10.0));
}

long _signed_tenths(double db) {
  long const magnitude = static_cast<long>(_round_even(std::fabs(db) * 10.0));
  // The sign comes from the input, not the rounded magnitude: -3.5 dB gives 35 + 32768 = 32803,
  // and -0.04 dB gives 32768, a zero with the sign bit set.
  return db < 0.0 ? magnitude + SIGN_BIT : magnitude;
}

long _frequency_hz_to_raw(double hz) {
  if (hz < 19.7 || hz > 20000.0) throw ValueError("frequency must be between 19.7 and 20000 Hz");
  // The unit is chosen before rounding: 80 Hz becomes 32768 + 800 = 33568, and 99.96 Hz becomes
  // 1000 tenths with the flag still set, which decodes to 100.0.
  if (hz < 100.0) return TENTHS_FLAG + static_cast<long>(_round_even(hz * 10.0));
  return static_cast<long>(_round_even(hz));
}

void _bitmask_range_error(std::string_view label, long minimum, long maximum) {
  throw ValueError(std::string(label) + " members must be between " + std::to_string(minimum) + " and " +
                   std::to_string(maximum));
}

long pan_to_raw(double pan) { return static_cast<long>(_round_even((pan + 1.0) * 100.0)); }
long gain_to_raw(double db) { return static_cast<long>(_round_even(db)); }
long delay_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds * 10.0)); }
long gate_threshold_to_raw(double db) { return static_cast<long>(_round_even(-db)); }
long gate_attack_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds)); }
long compressor_ratio_to_raw(double ratio) { return static_cast<long>(_round_even(ratio * 100.0)); }
long compressor_attack_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds * 10.0)); }
long compressor_release_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds * 10.0)); }
long makeup_gain_to_raw(double db) { return static_cast<long>(_round_even((db + 120.0) * 10.0)); }
long eq_gain_to_raw(double db) { return static_cast<long>(_round_even(500.0 + db * 10.0)); }
long gate_decay_to_raw(double multiplier) {
  for (long const allowed : {2L, 4L, 8L, 16L, 32L}) {
    // Exact comparison with no tolerance, so 4.1 is refused rather than rounded to 4, and NaN
    // matches nothing.
    if (multiplier == static_cast<double>(allowed)) return allowed;
  }
  throw ValueError("gate decay must be one of 2, 4, 8, 16, or 32");
}
long gate_hold_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds)); }

long tap_interval_to_raw(double milliseconds) { return static_cast<long>(_round_even(milliseconds / TAP_STEP_MS)); }
double cut_percent(double percent) { return std::trunc(percent); }
long eq_q_to_raw(double q) { return static_cast<long>(_round_even(q * 100.0)); }

long high_pass_frequency_to_raw(std::optional<double> hz) {
  if (!hz) return HIGH_PASS_OFF_RAW;
  // Unlike _frequency_hz_to_raw, this keeps tenths above 100 Hz as well: 120 Hz gives 32768 + 1200
  // = 33968.
  return TENTHS_FLAG + static_cast<long>(_round_even(*hz * 10.0));
}

long low_pass_frequency_to_raw(std::optional<double> hz) {
  if (!hz) return LOW_PASS_OFF_RAW;
  return static_cast<long>(_round_even(*hz));
}

namespace decode {

// The decoded values are decimals with one or two places. Dividing the exact integer
// numerator once gives the double nearest that decimal, which is what rounding the
// floating-point formula to those places would give, without its error.

double level(Raw raw) { return raw == 0 ? -100.0 : gain_level(raw); }

double gain_level(Raw raw) { return (double(raw) - double(LEVEL_ZERO_DB_RAW)) / 10.0; }

double signed_tenths(Raw raw) {
  double const magnitude = double(raw & MAGNITUDE_MASK) / 10.0;
  return (raw & SIGN_BIT) != 0 ? -magnitude : magnitude;
}

double frequency(Raw raw) {
  if ((raw & TENTHS_FLAG) != 0) return double(raw & MAGNITUDE_MASK) / 10.0;
  return double(raw);
}

double pan(Raw raw) { return (double(raw) - 100.0) / 100.0; }

double tenths(Raw raw) { return double(raw) / 10.0; }

double hundredths(Raw raw) { return double(raw) / 100.0; }

double eq_gain(Raw raw) { return (double(raw) - double(EQ_GAIN_ZERO_DB_RAW)) / 10.0; }

double eq_q(Raw raw) { return double(raw) / 100.0; }

bool flag(Raw raw) { return raw != 0; }

bool inverted_flag(Raw raw) { return raw == 0; }

// The mask is applied before level() tests for zero, so a word holding just the pre-fader flag
// decodes as off with pre set.
Send send(Raw raw) { return {level(static_cast<Raw>(raw & SEND_LEVEL_READ_MASK)), (raw & SEND_PRE_FADER_BIT) != 0}; }

Monitor monitor(Raw left, Raw right) {
  // Joining the two words with OR lets either side alone set a result. The level test covers bits
  // 0-14, one bit more than send() reads.
  return {((left | right) & MAGNITUDE_MASK) != 0, ((left | right) & SEND_PRE_FADER_BIT) != 0};
}

FilterShape filter_shape(Raw raw, FilterPass pass) {
  // The subtraction is done in signed long, so a low-pass word of 0 becomes -1 and takes the
  // default instead of wrapping. Low-pass word 23 becomes code 22: bessel, 24 dB per octave.
  long const code = pass == FilterPass::low ? long(raw) - 1 : long(raw);
  int const slope = code >= 20 ? 24 : 12;
  switch (code) {
    case 10:
    case 22:
      return {"bessel", slope};
    case 12:
    case 24:
      return {"linkwitz_riley", slope};
    default:  // 8 and 20, and every unknown code
      return {"butterworth", slope};
  }
}

}  // namespace decode

}  // namespace qelvo::console
