#include "console/handles/mixer_buses.hpp"

#include <string>

#include "console/handles/handle_support.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

MixerAuxBus ZuvennMixer::aux_bus(std::int64_t number) {
  int const count = model().auxiliary_count;
  if (number < 1 || number > count) throw ValueError("aux bus must be between 1 and " + std::to_string(count));
  return MixerAuxBus(*this, static_cast<int>(number));
}

MixerOutputBus ZuvennMixer::master(std::string_view side) {
  return MixerOutputBus(*this, main_side_index(side, "master side must be 'L' or 'R'"));
}

int MixerAuxBus::parameter_base() const {
  if (is_main()) return model().master_bases()[static_cast<std::size_t>(_side)];
  return model().aux_bus_block_base(_number);
}

int MixerAuxBus::parameter(std::int64_t offset) const {
  if (offset < 0 || offset >= model().bus_stride()) throw ValueError("aux-bus offset must be between 0 and 108");
  return parameter_base() + static_cast<int>(offset);
}

net::awaitable<void> MixerAuxBus::write(int offset, std::int64_t value) const {
  return _mixer->write_parameter(parameter(offset), value);
}

std::vector<std::int64_t> MixerAuxBus::monitor_pair() const {
  return {parameter(BusOffset::MONITOR_LEFT), parameter(BusOffset::MONITOR_RIGHT)};
}

net::awaitable<void> MixerAuxBus::set_fader_raw(std::int64_t value) const {
  if (value < 0 || value > 1300) throw ValueError("raw fader value must be between 0 and 1300");
  return write(BusOffset::FADER, value);
}

net::awaitable<void> MixerAuxBus::set_fader_db(std::optional<double> db) const {
  return write(BusOffset::FADER, _level_db_to_raw(db, 10.0));
}

net::awaitable<void> MixerAuxBus::set_mute(bool muted) const {
  return write(BusOffset::MUTE, inverted_switch_to_raw(muted));
}

net::awaitable<void> MixerAuxBus::set_phase_inverted(bool inverted) const {
  return write(BusOffset::PHASE, inverted_switch_to_raw(inverted));
}

net::awaitable<void> MixerAuxBus::set_delay_ms(double milliseconds) const {
  require_between(milliseconds, 0.0, 10.0, "output delay must be between 0 and 10 ms");
  return write(BusOffset::DELAY, delay_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_monitor_pre_fader(bool pre_fader) const {
  return modify_words(*_mixer, {monitor_pair()},
                      [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerAuxBus::set_compressor_enabled(bool enabled) const {
  return write(BusOffset::COMP_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerAuxBus::set_compressor_ratio(double ratio) const {
  require_between(ratio, 1.0, 100.0, "compressor ratio must be between 1 and 100");
  return write(BusOffset::COMP_RATIO, compressor_ratio_to_raw(ratio));
}

net::awaitable<void> MixerAuxBus::set_compressor_attack_ms(double milliseconds) const {
  return write(BusOffset::COMP_ATTACK, compressor_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_compressor_release_ms(double milliseconds) const {
  return write(BusOffset::COMP_RELEASE, compressor_release_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_compressor_threshold_db(double db) const {
  return write(BusOffset::COMP_THRESHOLD, _signed_tenths(db));
}

net::awaitable<void> MixerAuxBus::set_compressor_makeup_db(double db) const {
  return write(BusOffset::COMP_MAKEUP_GAIN, makeup_gain_to_raw(db));
}

net::awaitable<void> MixerAuxBus::set_eq_enabled(bool enabled) const {
  return _mixer->write_parameter_verified(parameter(BusOffset::EQ_ENABLED), switch_to_raw(enabled));
}

net::awaitable<void> MixerAuxBus::set_eq_bypass(bool bypassed) const { return set_eq_enabled(!bypassed); }

net::awaitable<void> MixerAuxBus::set_graphic_eq_enabled(bool enabled) const {
  return _mixer->write_parameter_verified(parameter(BusOffset::GEQ_ENABLED), switch_to_raw(enabled));
}

net::awaitable<void> MixerAuxBus::set_high_pass_filter_raw(std::int64_t value) const {
  return write(BusOffset::HP_FILTER, value);
}

// Always the tenths form with bit 15, also at or above 100 Hz.
net::awaitable<void> MixerAuxBus::set_high_pass_hz(std::optional<double> hz) const {
  if (hz) require_between(*hz, 19.7, 2000.0, "high-pass frequency must be between 19.7 and 2000 Hz");
  return write(BusOffset::HP_FREQUENCY, high_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_low_pass_filter_raw(std::int64_t value) const {
  return write(BusOffset::LP_FILTER, value);
}

net::awaitable<void> MixerAuxBus::set_low_pass_hz(std::optional<double> hz) const {
  if (hz) require_between(*hz, 20.0, 20000.0, "low-pass frequency must be between 20 and 20000 Hz");
  return write(BusOffset::LP_FREQUENCY, low_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_raw(std::int64_t band, std::optional<std::int64_t> kind,
                                                     std::optional<std::int64_t> frequency,
                                                     std::optional<std::int64_t> gain,
                                                     std::optional<std::int64_t> q) const {
  if (band < 1 || band > BUS_EQ_BANDS) {
    throw ValueError("output EQ band must be between 1 and 22 (7 parametric + 15 graphic)");
  }
  auto const b = static_cast<int>(band);
  std::vector<ParameterWrite> writes;
  if (b <= BUS_PARAMETRIC_BANDS) {
    for (auto const& [field, value] : EqBandFields{kind, frequency, gain, q}.present()) {
      writes.push_back({parameter(eq_band_word(BusOffset::FIRST_BAND, b, field)), value});
    }
  } else {
    if (kind || frequency || q) throw ValueError("graphic bands 8..22 have fixed frequency/Q; only gain is writable");
    if (gain) writes.push_back({parameter(bus_graphic_gain_word(b)), *gain});
  }
  if (writes.empty()) no_eq_field();
  return _mixer->write_parameters(std::move(writes));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_gain_db(std::int64_t band, double db) const {
  return set_graphic_eq_raw(band, std::nullopt, std::nullopt, eq_gain_to_raw(db));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_frequency_hz(std::int64_t band, double hz) const {
  if (band < 1 || band > BUS_PARAMETRIC_BANDS) throw ValueError("frequency is fixed for graphic bands 8 through 22");
  return set_graphic_eq_raw(band, std::nullopt, _frequency_hz_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_q(std::int64_t band, double q) const {
  require_between(q, 0.6, 28.08, "output parametric EQ Q must be between 0.60 and 28.08");
  if (band < 1 || band > BUS_PARAMETRIC_BANDS) throw ValueError("Q applies only to output parametric bands 1 through 7");
  return set_graphic_eq_raw(band, std::nullopt, std::nullopt, std::nullopt, eq_q_to_raw(q));
}

namespace {

// Reads the pair fresh; only the word of the bus's own side gets the solo level.
net::awaitable<void> solo_one_side(ZuvennMixer& mixer, std::vector<std::int64_t> pair, std::size_t side, bool soloed) {
  auto const current = co_await mixer.read_parameter_values(pair);
  std::vector<ParameterWrite> writes;
  for (std::size_t i = 0; i < pair.size(); ++i) {
    long const word = current.at(static_cast<ParameterNumber>(pair[i]));
    writes.push_back({pair[i], with_solo(word, soloed && i == side)});
  }
  co_await mixer.write_parameters(std::move(writes));
}

}  // namespace

net::awaitable<void> MixerOutputBus::set_solo(bool soloed) const {
  return solo_one_side(mixer(), monitor_pair(), static_cast<std::size_t>(side()), soloed);
}

}  // namespace qelvo::console
