#include "service/state/value_decoding.hpp"

namespace qelvo::service::decode {

namespace {
constexpr Raw SIGN_BIT = 0x8000;
constexpr Raw MAGNITUDE_MASK = 0x7FFF;
constexpr Raw SEND_LEVEL_MASK = 0x3FFF;
constexpr Raw LEVEL_ZERO_DB = 1200;  // raw level of 0 dB (tenths above -120 dB)
constexpr Raw EQ_GAIN_ZERO_DB = 500;
}  // namespace

// The decoded values are decimals with one or two places. Dividing the exact integer
// numerator once gives the double nearest that decimal, which is what rounding the
// floating-point formula to those places would give, without its error.

double level(Raw raw) { return raw == 0 ? -100.0 : gain_level(raw); }

double gain_level(Raw raw) { return (double(raw) - double(LEVEL_ZERO_DB)) / 10.0; }

double signed_tenths(Raw raw) {
  double const magnitude = double(raw & MAGNITUDE_MASK) / 10.0;
  return (raw & SIGN_BIT) != 0 ? -magnitude : magnitude;
}

double frequency(Raw raw) {
  if ((raw & SIGN_BIT) != 0) return double(raw & MAGNITUDE_MASK) / 10.0;
  return double(raw);
}

double pan(Raw raw) { return (double(raw) - 100.0) / 100.0; }

double tenths(Raw raw) { return double(raw) / 10.0; }

double hundredths(Raw raw) { return double(raw) / 100.0; }

double eq_gain(Raw raw) { return (double(raw) - double(EQ_GAIN_ZERO_DB)) / 10.0; }

double eq_q(Raw raw) { return double(raw) / 100.0; }

bool flag(Raw raw) { return raw != 0; }

bool inverted_flag(Raw raw) { return raw == 0; }

Send send(Raw raw) { return {level(raw & SEND_LEVEL_MASK), (raw & SIGN_BIT) != 0}; }

Monitor monitor(Raw left, Raw right) {
  return {((left | right) & MAGNITUDE_MASK) != 0, ((left | right) & SIGN_BIT) != 0};
}

FilterShape filter_shape(Raw raw, FilterPass pass) {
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

}  // namespace qelvo::service::decode
