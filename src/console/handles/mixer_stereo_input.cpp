/*
 * Drives the two halves of the stereo digital input as one strip. Plain controls are checked,
 * converted to a raw value and passed to _write_offset, which gives both halves the same value.
 * Sends and monitor words hold a level or solo state together with a pre-fader flag, so their
 * setters go through modify_both or modify_word, which work from the current word. EQ fields take
 * a third path: set_eq_raw gathers the writes for both halves into one batch. The setters are not
 * coroutines, so their own checks throw at the call.
 */
#include "console/handles/mixer_stereo_input.hpp"

#include <algorithm>
#include <string>

#include "console/parameters/address_map.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// A second name for the digital input's limits: a range changed in that table changes the checks
// of the setters below.
constexpr StripRanges const& RANGES = DIGITAL_INPUT_RANGES;

}  // namespace

MixerStereoInput ZuvennMixer::digital_input() { return MixerStereoInput(*this); }

std::array<int, 2> MixerStereoInput::parameter_bases() const { return model().digital_bases(); }

// The offset must already be physical, that is, mapped by the model. The order, left then right,
// matters to modify_both, which cuts the list in the middle.
std::vector<std::int64_t> MixerStereoInput::both(int physical_offset) const {
  auto const bases = parameter_bases();
  return {bases[0] + physical_offset, bases[1] + physical_offset};
}

net::awaitable<void> MixerStereoInput::_write_offset(int offset, std::int64_t value) const {
  // The model maps the logical offset to its physical place first. The value is not checked here;
  // that is up to the calling setter.
  return write_same(*_mixer, both(model().input_processing_offset(offset)), value);
}

std::vector<std::int64_t> MixerStereoInput::aux_send_words(std::int64_t auxiliary) const {
  int const count = model().auxiliary_count;
  // Checked in 64 bits before the narrowing cast below, so a large number cannot turn into a valid
  // aux.
  if (auxiliary < 1 || auxiliary > count) {
    throw ValueError("auxiliary must be between 1 and " + std::to_string(count));
  }
  return both(model().input_aux_send_offset(static_cast<int>(auxiliary)));
}

std::vector<std::int64_t> MixerStereoInput::fx_send_words(std::int64_t effect) const {
  int const count = model().effect_count;
  if (effect < 1 || effect > count) throw ValueError("effect must be between 1 and " + std::to_string(count));
  return both(model().input_effect_send_offset(static_cast<int>(effect)));
}

int MixerStereoInput::main_send_word(std::string const& side) const {
  auto const index = static_cast<std::size_t>(main_side_index(side, "side must be 'L' or 'R'"));
  // One index picks both the half and the word inside it: L is bases[0] + offsets[0], R is
  // bases[1] + offsets[1]. The crossed words, such as the left half's main R, are not addressed.
  return parameter_bases()[index] + model().input_main_offsets()[index];
}

// Needs an even number of words, all of the left half's first. Two send words become groups of one
// and one, four monitor words two and two. The change receives a current word and returns the new
// one, which lets it keep the settings it does not concern.
net::awaitable<void> MixerStereoInput::modify_both(std::vector<std::int64_t> words, WordChange change) const {
  auto const half = words.size() / 2;
  ReadGroup left(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(half));
  ReadGroup right(words.begin() + static_cast<std::ptrdiff_t>(half), words.end());
  return modify_words(*_mixer, {std::move(left), std::move(right)}, std::move(change));
}

net::awaitable<void> MixerStereoInput::set_fader_raw(std::int64_t value) const {
  RANGES.fader_raw.check(value);
  return _write_offset(InputOffset::FADER, value);
}

net::awaitable<void> MixerStereoInput::set_fader_db(std::optional<double> db) const {
  // No value skips the dB check and is left to the conversion; the raw result still passes the raw
  // check in set_fader_raw.
  if (db) RANGES.fader_db.check(*db);
  return set_fader_raw(_level_db_to_raw(db, FADER_MAXIMUM_DB));
}

net::awaitable<void> MixerStereoInput::set_mute(bool muted) const {
  // Mute and phase use the inverted conversion, unlike the gate, compressor and EQ enable words.
  return _write_offset(InputOffset::MUTE, inverted_switch_to_raw(muted));
}

net::awaitable<void> MixerStereoInput::set_pan(double pan) const {
  RANGES.pan.check(pan);
  return _write_offset(InputOffset::PAN, pan_to_raw(pan));
}

net::awaitable<void> MixerStereoInput::set_phase_inverted(bool inverted) const {
  return _write_offset(InputOffset::PHASE, inverted_switch_to_raw(inverted));
}

net::awaitable<void> MixerStereoInput::set_delay_ms(double milliseconds) const {
  RANGES.delay_ms.check(milliseconds);
  return _write_offset(InputOffset::DELAY, delay_to_raw(milliseconds));
}

net::awaitable<void> MixerStereoInput::set_gate_enabled(bool enabled) const {
  return _write_offset(InputOffset::GATE_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerStereoInput::set_gate_threshold_db(double db) const {
  RANGES.gate_threshold_db.check(db);
  return _write_offset(InputOffset::GATE_THRESHOLD, gate_threshold_to_raw(db));
}

net::awaitable<void> MixerStereoInput::set_gate_attack_ms(double milliseconds) const {
  RANGES.gate_attack_ms.check(milliseconds);
  return _write_offset(InputOffset::GATE_ATTACK, gate_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerStereoInput::set_gate_decay(double multiplier) const {
  // The multiplier is not compared with RANGES; a refusal can only come from the conversion.
  return _write_offset(InputOffset::GATE_DECAY, gate_decay_to_raw(multiplier));
}

net::awaitable<void> MixerStereoInput::set_gate_hold_ms(double milliseconds) const {
  RANGES.gate_hold_ms.check(milliseconds);
  return _write_offset(InputOffset::GATE_HOLD, gate_hold_to_raw(milliseconds));
}

net::awaitable<void> MixerStereoInput::set_compressor_enabled(bool enabled) const {
  return _write_offset(InputOffset::COMP_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerStereoInput::set_compressor_ratio(double ratio) const {
  RANGES.compressor.ratio.check(ratio);
  return _write_offset(InputOffset::COMP_RATIO, compressor_ratio_to_raw(ratio));
}

net::awaitable<void> MixerStereoInput::set_compressor_attack_ms(double milliseconds) const {
  RANGES.compressor.attack_ms.check(milliseconds);
  return _write_offset(InputOffset::COMP_ATTACK, compressor_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerStereoInput::set_compressor_release_ms(double milliseconds) const {
  RANGES.compressor.release_ms.check(milliseconds);
  return _write_offset(InputOffset::COMP_RELEASE, compressor_release_to_raw(milliseconds));
}

net::awaitable<void> MixerStereoInput::set_compressor_threshold_db(double db) const {
  RANGES.compressor.threshold_db.check(db);
  return _write_offset(InputOffset::COMP_THRESHOLD, _signed_tenths(db));
}

net::awaitable<void> MixerStereoInput::set_compressor_makeup_db(double db) const {
  RANGES.compressor.makeup_db.check(db);
  return _write_offset(InputOffset::COMP_MAKEUP_GAIN, makeup_gain_to_raw(db));
}

net::awaitable<void> MixerStereoInput::set_eq_enabled(bool enabled) const {
  return _write_offset(InputOffset::EQ_ENABLED, switch_to_raw(enabled));
}

// There is no separate bypass word: this writes the EQ enable word with the opposite value, so the
// later of the two calls wins.
net::awaitable<void> MixerStereoInput::set_eq_bypass(bool bypassed) const { return set_eq_enabled(!bypassed); }

net::awaitable<void> MixerStereoInput::set_high_pass_filter_raw(std::int64_t value) const {
  // The raw value goes out as given, without a range check.
  return _write_offset(InputOffset::HP_FILTER, value);
}

// Unlike an input channel, the digital input takes the split form: whole hertz from 100 Hz.
net::awaitable<void> MixerStereoInput::set_high_pass_hz(std::optional<double> hz) const {
  // Off has a raw value of its own and is not a frequency, so it must leave before the range check
  // and the hertz conversion.
  if (!hz) return _write_offset(InputOffset::HP_FREQUENCY, HIGH_PASS_OFF_RAW);
  RANGES.high_pass_hz.check(*hz);
  return _write_offset(InputOffset::HP_FREQUENCY, _frequency_hz_to_raw(*hz));
}

net::awaitable<void> MixerStereoInput::set_low_pass_filter_raw(std::int64_t value) const {
  return _write_offset(InputOffset::LP_FILTER, value);
}

net::awaitable<void> MixerStereoInput::set_low_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.low_pass_hz.check(*hz);
  // Here the missing value is passed on, since this conversion accepts an optional and picks the
  // raw value for it.
  return _write_offset(InputOffset::LP_FREQUENCY, low_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerStereoInput::set_eq_raw(std::int64_t band, std::optional<std::int64_t> kind,
                                                  std::optional<std::int64_t> frequency,
                                                  std::optional<std::int64_t> gain,
                                                  std::optional<std::int64_t> q) const {
  // Only the fields that were given remain, so the others are not written and keep their value on
  // the console.
  auto const fields = EqBandFields{kind, frequency, gain, q}.present();
  if (fields.empty()) no_eq_field();
  int const band_type = eq_offset(band, "type");  // checks the band
  std::vector<ParameterWrite> writes;
  for (int const base : parameter_bases()) {
    for (auto const& [field, value] : fields) {
      // The field's number is added to the band's type offset while still logical, and the sum is
      // then mapped by the model. Mapping first and adding later would assume that a band's words
      // lie side by side. Gain and Q for one band give four writes: two for the left half, then
      // two for the right.
      writes.push_back({base + model().input_processing_offset(band_type + static_cast<int>(field)), value});
    }
  }
  return _mixer->write_parameters(std::move(writes));
}

net::awaitable<void> MixerStereoInput::set_eq_gain_db(std::int64_t band, double db) const {
  RANGES.eq_gain_db.check(db);
  // The arguments go by position: type and frequency stay empty, the third is the gain.
  return set_eq_raw(band, std::nullopt, std::nullopt, eq_gain_to_raw(db));
}

net::awaitable<void> MixerStereoInput::set_eq_q(std::int64_t band, double q) const {
  RANGES.eq_q.check(q);
  return set_eq_raw(band, std::nullopt, std::nullopt, std::nullopt, eq_q_to_raw(q));
}

net::awaitable<void> MixerStereoInput::set_eq_frequency_hz(std::int64_t band, double hz) const {
  return set_eq_raw(band, std::nullopt, _frequency_hz_to_raw(hz));
}

net::awaitable<void> MixerStereoInput::set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const {
  // The words are looked up before the level is converted, so a wrong aux number is reported ahead
  // of a wrong level.
  auto words = aux_send_words(auxiliary);
  long const level = _level_db_to_raw(db, SEND_MAXIMUM_DB);
  // The level is captured by value because the change runs after the read, when this function has
  // already returned; a reference would dangle.
  return modify_both(std::move(words), [level](long current) { return with_send_level(current, level); });
}

net::awaitable<void> MixerStereoInput::set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const {
  // Level and pre-fader flag share the send word, so writing the flag alone would lose the level.
  return modify_both(aux_send_words(auxiliary), [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerStereoInput::set_fx_send_db(std::int64_t effect, std::optional<double> db) const {
  // Same order as for the aux sends: effect number first, then level, both settled before the
  // read.
  auto words = fx_send_words(effect);
  long const level = _level_db_to_raw(db, SEND_MAXIMUM_DB);
  return modify_both(std::move(words), [level](long current) { return with_send_level(current, level); });
}

net::awaitable<void> MixerStereoInput::set_fx_send_pre_fader(std::int64_t effect, bool pre_fader) const {
  return modify_both(fx_send_words(effect), [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

// The level is converted after the read: an out-of-range level fails then, with nothing written.
net::awaitable<void> MixerStereoInput::set_main_send_db(std::string const& side, std::optional<double> db) const {
  // A single word on one half, so modify_word is used and the other half's main send stays as it
  // is.
  return modify_word(*_mixer, main_send_word(side),
                     [db](long current) { return with_send_level(current, _level_db_to_raw(db, SEND_MAXIMUM_DB)); });
}

net::awaitable<void> MixerStereoInput::set_main_send_pre_fader(std::string const& side, bool pre_fader) const {
  return modify_word(*_mixer, main_send_word(side),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

std::vector<std::int64_t> MixerStereoInput::monitor_words() const {
  auto const offsets = model().input_monitor_offsets();
  auto const bases = parameter_bases();
  // Grouped by half, not by side, because modify_both splits after the second word. Listing both
  // left words first would put words of different halves into one read group.
  return {bases[0] + offsets[0], bases[0] + offsets[1], bases[1] + offsets[0], bases[1] + offsets[1]};
}

net::awaitable<void> MixerStereoInput::set_solo(bool soloed) const {
  // Solo is set in all four monitor words. They carry the pre-fader flag as well, hence the change
  // to the current word instead of a plain write.
  return modify_both(monitor_words(), [soloed](long current) { return with_solo(current, soloed); });
}

net::awaitable<void> MixerStereoInput::set_monitor_pre_fader(bool pre_fader) const {
  // Touches the same four words as set_solo and starts from their current content, so the solo
  // state is kept.
  return modify_both(monitor_words(), [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

}  // namespace qelvo::console
