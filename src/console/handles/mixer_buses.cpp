/*
 * Hands out aux and main bus handles and turns their setters into parameter writes. A setter
 * checks its value against RANGES where a range applies, converts it to the console's raw form,
 * and passes a block offset through parameter(), which adds the base of the aux number or main
 * side. The setters are plain functions that return an awaitable, so a refused argument throws at
 * the call and not at the co_await. Monitor words are read before they are rewritten, because one
 * word carries both the solo level and the pre-fader flag.
 */
#include "console/handles/mixer_buses.hpp"

#include <string>

#include "console/handles/handle_support.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

constexpr StripRanges const& RANGES = OUTPUT_BUS_RANGES;

}  // namespace

MixerAuxBus ZuvennMixer::aux_bus(std::int64_t number) {
  int const count = model().auxiliary_count;
  // Checked as a 64-bit value before the cast, so a huge number cannot wrap into a valid bus.
  if (number < 1 || number > count) throw ValueError("aux bus must be between 1 and " + std::to_string(count));
  return MixerAuxBus(*this, static_cast<int>(number));
}

MixerOutputBus ZuvennMixer::master(std::string_view side) {
  return MixerOutputBus(*this, main_side_index(side, "master side must be 'L' or 'R'"));
}

int MixerAuxBus::parameter_base() const {
  // A main bus is told by its side, 0 or 1; its _number stays 0 and is not used for the address.
  if (is_main()) return model().master_bases()[static_cast<std::size_t>(_side)];
  return model().aux_bus_block_base(_number);
}

int MixerAuxBus::parameter(std::int64_t offset) const {
  // The upper bound comes from the model's stride: with a stride of 109 the last accepted offset
  // is 108.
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
  RANGES.fader_raw.check(value);
  return write(BusOffset::FADER, value);
}

net::awaitable<void> MixerAuxBus::set_fader_db(std::optional<double> db) const {
  // An absent level skips the range check and goes to the conversion as it is.
  if (db) RANGES.fader_db.check(*db);
  return write(BusOffset::FADER, _level_db_to_raw(db, FADER_MAXIMUM_DB));
}

net::awaitable<void> MixerAuxBus::set_mute(bool muted) const {
  // Uses the inverted switch encoding, as phase does, unlike the compressor and EQ switches.
  return write(BusOffset::MUTE, inverted_switch_to_raw(muted));
}

net::awaitable<void> MixerAuxBus::set_phase_inverted(bool inverted) const {
  return write(BusOffset::PHASE, inverted_switch_to_raw(inverted));
}

net::awaitable<void> MixerAuxBus::set_delay_ms(double milliseconds) const {
  RANGES.delay_ms.check(milliseconds);
  return write(BusOffset::DELAY, delay_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_monitor_pre_fader(bool pre_fader) const {
  // Both monitor words form one group, so they share one read and one write. The lambda captures
  // by value because the coroutine can still run after this function has returned.
  return modify_words(*_mixer, {monitor_pair()},
                      [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerAuxBus::set_compressor_enabled(bool enabled) const {
  return write(BusOffset::COMP_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerAuxBus::set_compressor_ratio(double ratio) const {
  RANGES.compressor.ratio.check(ratio);
  return write(BusOffset::COMP_RATIO, compressor_ratio_to_raw(ratio));
}

net::awaitable<void> MixerAuxBus::set_compressor_attack_ms(double milliseconds) const {
  RANGES.compressor.attack_ms.check(milliseconds);
  return write(BusOffset::COMP_ATTACK, compressor_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_compressor_release_ms(double milliseconds) const {
  RANGES.compressor.release_ms.check(milliseconds);
  return write(BusOffset::COMP_RELEASE, compressor_release_to_raw(milliseconds));
}

net::awaitable<void> MixerAuxBus::set_compressor_threshold_db(double db) const {
  RANGES.compressor.threshold_db.check(db);
  return write(BusOffset::COMP_THRESHOLD, _signed_tenths(db));
}

net::awaitable<void> MixerAuxBus::set_compressor_makeup_db(double db) const {
  RANGES.compressor.makeup_db.check(db);
  return write(BusOffset::COMP_MAKEUP_GAIN, makeup_gain_to_raw(db));
}

net::awaitable<void> MixerAuxBus::set_eq_enabled(bool enabled) const {
  return _mixer->write_parameter_verified(parameter(BusOffset::EQ_ENABLED), switch_to_raw(enabled));
}

// Bypass is the EQ switch negated: true writes EQ_ENABLED as off, with the same read-back.
net::awaitable<void> MixerAuxBus::set_eq_bypass(bool bypassed) const { return set_eq_enabled(!bypassed); }

net::awaitable<void> MixerAuxBus::set_graphic_eq_enabled(bool enabled) const {
  return _mixer->write_parameter_verified(parameter(BusOffset::GEQ_ENABLED), switch_to_raw(enabled));
}

net::awaitable<void> MixerAuxBus::set_high_pass_filter_raw(std::int64_t value) const {
  return write(BusOffset::HP_FILTER, value);
}

// Always the tenths form with bit 15, also at or above 100 Hz.
net::awaitable<void> MixerAuxBus::set_high_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.high_pass_hz.check(*hz);
  return write(BusOffset::HP_FREQUENCY, high_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_low_pass_filter_raw(std::int64_t value) const {
  return write(BusOffset::LP_FILTER, value);
}

net::awaitable<void> MixerAuxBus::set_low_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.low_pass_hz.check(*hz);
  return write(BusOffset::LP_FREQUENCY, low_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_raw(std::int64_t band, std::optional<std::int64_t> kind,
                                                     std::optional<std::int64_t> frequency,
                                                     std::optional<std::int64_t> gain,
                                                     std::optional<std::int64_t> q) const {
  RANGES.eq_band.check(band);
  auto const b = static_cast<int>(band);
  std::vector<ParameterWrite> writes;
  // A parametric band gets one write for each given field: band 3 with a gain and a Q makes two. A
  // graphic band makes one, and band 9 with a Q throws before anything is sent.
  if (b <= BUS_PARAMETRIC_BANDS) {
    for (auto const& [field, value] : EqBandFields{kind, frequency, gain, q}.present()) {
      writes.push_back({parameter(eq_band_word(BusOffset::FIRST_BAND, b, field)), value});
    }
  } else {
    if (kind || frequency || q) throw ValueError("graphic bands 8..22 have fixed frequency/Q; only gain is writable");
    if (gain) writes.push_back({parameter(bus_graphic_gain_word(b)), *gain});
  }
  // Also reached by a graphic band with no gain.
  if (writes.empty()) no_eq_field();
  return _mixer->write_parameters(std::move(writes));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_gain_db(std::int64_t band, double db) const {
  // The gain is checked here and the band in set_graphic_eq_raw, so a bad gain is reported first.
  RANGES.eq_gain_db.check(db);
  return set_graphic_eq_raw(band, std::nullopt, std::nullopt, eq_gain_to_raw(db));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_frequency_hz(std::int64_t band, double hz) const {
  RANGES.eq_frequency_band.check(band);
  return set_graphic_eq_raw(band, std::nullopt, _frequency_hz_to_raw(hz));
}

net::awaitable<void> MixerAuxBus::set_graphic_eq_q(std::int64_t band, double q) const {
  RANGES.eq_q.check(q);
  RANGES.eq_q_band.check(band);
  return set_graphic_eq_raw(band, std::nullopt, std::nullopt, std::nullopt, eq_q_to_raw(q));
}

namespace {

// Reads the pair fresh; only the word of the bus's own side gets the solo level.
net::awaitable<void> solo_one_side(ZuvennMixer& mixer, std::vector<std::int64_t> pair, std::size_t side, bool soloed) {
  auto const current = co_await mixer.read_parameter_values(pair);
  std::vector<ParameterWrite> writes;
  for (std::size_t i = 0; i < pair.size(); ++i) {
    long const word = current.at(static_cast<ParameterNumber>(pair[i]));
    // Both words are written back, not just the bus's own. Soloing main R (side 1) passes false
    // for word 0 and true for word 1; with soloed false, both words are passed false.
    writes.push_back({pair[i], with_solo(word, soloed && i == side)});
  }
  co_await mixer.write_parameters(std::move(writes));
}

}  // namespace

net::awaitable<void> MixerOutputBus::set_solo(bool soloed) const {
  // For a handle from master(), side() is 0 or 1, so the cast gives an index into the pair; the -1
  // of an aux bus would match neither word.
  return solo_one_side(mixer(), monitor_pair(), static_cast<std::size_t>(side()), soloed);
}

}  // namespace qelvo::console
