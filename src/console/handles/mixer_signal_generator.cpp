/*
 * Controls the test generator through words whose addresses pass through the mixer's shifted()
 * before use. Power and mode are sent with write_parameter_verified, while frequency, level and
 * destinations use the plain write. Destinations have no switch of their own: each is a level
 * word, found by its position after FIRST_DESTINATION.
 */
#include "console/handles/mixer_signal_generator.hpp"

#include <cctype>
#include <string>

#include "console/parameters/address_map.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Position of a destination among aux 1..n, main L, main R.
int destination_index(std::string_view destination, int auxiliary_count) {
  std::string name(destination);
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int aux = 1; aux <= auxiliary_count; ++aux) {
    // The whole name has to match, so "aux3" gives 2, while "AUX03" or a name with blanks falls
    // through to the error.
    if (name == "AUX" + std::to_string(aux)) return aux - 1;
  }
  // The mains follow the last aux: with 8 auxes AUX8 is 7, L is 8 and R is 9.
  if (name == "L") return auxiliary_count;
  if (name == "R") return auxiliary_count + 1;
  // The generator exists only on the 8-aux models, so its message names those.
  throw ValueError("destination must be AUX1..AUX8, L, or R");
}

}  // namespace

MixerSignalGenerator ZuvennMixer::signal_generator() { return MixerSignalGenerator(*this); }

net::awaitable<void> MixerSignalGenerator::set_enabled(bool enabled) const {
  return _mixer->write_parameter_verified(_mixer->shifted(SIGNAL_GENERATOR_POWER_PARAMETER), switch_to_raw(enabled));
}

net::awaitable<void> MixerSignalGenerator::off() const { return set_enabled(false); }

net::awaitable<void> MixerSignalGenerator::set_mode(std::int64_t mode) const {
  SIGNAL_GENERATOR_RANGES.mode.check(mode);
  return _mixer->write_parameter_verified(_mixer->shifted(SIGNAL_GENERATOR_BASE) + GeneratorOffset::MODE, mode);
}

net::awaitable<void> MixerSignalGenerator::set_frequency_hz(std::int64_t frequency) const {
  SIGNAL_GENERATOR_RANGES.frequency_hz.check(frequency);
  return _mixer->write_parameter(_mixer->shifted(SIGNAL_GENERATOR_BASE) + GeneratorOffset::FREQUENCY, frequency);
}

net::awaitable<void> MixerSignalGenerator::set_level_db(double db) const {
  long const parameter = _mixer->shifted(SIGNAL_GENERATOR_BASE) + GeneratorOffset::LEVEL;
  // No entry of SIGNAL_GENERATOR_RANGES is used here; the upper limit is the one for sends, handed
  // to the conversion.
  return _mixer->write_parameter(parameter, _level_db_to_raw(db, SEND_MAXIMUM_DB));
}

net::awaitable<void> MixerSignalGenerator::set_destination_enabled(std::string_view destination, bool enabled) const {
  int const index = destination_index(destination, _mixer->model().auxiliary_count);
  long const parameter = _mixer->shifted(SIGNAL_GENERATOR_BASE) + GeneratorOffset::FIRST_DESTINATION + index;
  // Switching on writes the raw level for 0 dB and switching off writes 0, so a different level
  // held in this word is not restored.
  return _mixer->write_parameter(parameter, enabled ? LEVEL_ZERO_DB_RAW : 0);
}

}  // namespace qelvo::console
