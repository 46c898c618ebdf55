/*
 * Turns the operations on one input channel into reads and writes of console parameters. Addresses
 * start at the channel's processing base; parameter() maps a logical offset through the model,
 * while sends, monitor words, fader, phantom power and Hi-Z add their offset to the base directly,
 * and recorder words are found by section. Settings with a word of their own are written straight
 * away, whereas sends and monitor words go through modify_word or modify_words, since a level and
 * a pre-fader flag share them. The setters are not coroutines: a refused argument throws at the
 * call, before an awaitable exists.
 */
#include "console/handles/mixer_channel.hpp"

#include <array>
#include <string>

#include "console/handles/handle_support.hpp"
#include "console/parameters/address_map.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Highest logical offset that parameter() accepts; its error text spells out the same 61.
constexpr std::int64_t LAST_LOGICAL_OFFSET = 61;
constexpr StripRanges const& RANGES = INPUT_CHANNEL_RANGES;
// Also the lower bound of the sections that recorder_parameter refuses on the 32-channel model:
// this one and the two after it.
constexpr int INPUT_RECORD_LEVEL_SECTION = 2;
constexpr int REC_RETURN_LEVEL_SECTION = 3;
constexpr int INPUT_SOURCE_SECTION = 4;
// Hi-Z exists on the first two channels only.
constexpr int HIGH_IMPEDANCE_CHANNELS = 2;
// Indexed by the numeric value of EqField, so the order here must match that enum. The names also
// go to eq_offset to pick the word, so they are not just error text.
constexpr std::array<char const*, 4> EQ_FIELD_NAMES{"type", "frequency", "gain", "q"};
constexpr std::int64_t WORD_MAXIMUM = 0xFFFF;

}  // namespace

MixerChannel ZuvennMixer::channel(std::int64_t strip_number) { return MixerChannel(*this, channel_number(strip_number)); }

int MixerChannel::parameter_base() const { return model().input_processing_base(_number); }

int MixerChannel::fader_parameter() const { return parameter_base() + InputOffset::FADER; }

int MixerChannel::parameter(std::int64_t offset) const {
  if (offset < 0 || offset > LAST_LOGICAL_OFFSET) {
    throw ValueError("input-channel logical offset must be between 0 and 61");
  }
  // The model may place a logical offset elsewhere: with base 100 and logical offset 5 mapped to
  // 7, the address is 107.
  return parameter_base() + model().input_processing_offset(static_cast<int>(offset));
}

int MixerChannel::recorder_parameter(int section) const {
  // A channel past the recorder's count is refused for every section, before the section is looked
  // at.
  if (_number > model().recorder_channel_count) throw ValueError("REC/PLAY is not available on this input channel");
  if (model().is_32() && section >= INPUT_RECORD_LEVEL_SECTION) {
    throw ValueError("VT32 per-channel record level/return/play parameters are not confirmed");
  }
  // Channel numbers start at 1, hence the - 1: with a section base of 500, channel 3 gets 502.
  return model().recorder_section_base(section) + _number - 1;
}

net::awaitable<void> MixerChannel::write(int offset, std::int64_t value) const {
  // Takes a logical offset, since it goes through parameter(); an address already complete must go
  // to write_parameter instead, or the base would be added twice.
  return _mixer->write_parameter(parameter(offset), value);
}

int MixerChannel::aux_send_parameter(std::int64_t auxiliary) const {
  int const count = model().auxiliary_count;
  if (auxiliary < 1 || auxiliary > count) {
    throw ValueError("auxiliary must be between 1 and " + std::to_string(count));
  }
  // The send offset comes from the model ready for use and does not pass through
  // input_processing_offset.
  return parameter_base() + model().input_aux_send_offset(static_cast<int>(auxiliary));
}

int MixerChannel::fx_send_parameter(std::int64_t effect) const {
  int const count = model().effect_count;
  if (effect < 1 || effect > count) throw ValueError("effect must be between 1 and " + std::to_string(count));
  return parameter_base() + model().input_effect_send_offset(static_cast<int>(effect));
}

int MixerChannel::main_send_parameter(std::string const& side) const {
  // main_side_index answers 0 or 1 or throws, so it can index the pair of offsets directly.
  return parameter_base() + model().input_main_offsets()[main_side_index(side, "side must be 'L' or 'R'")];
}

std::vector<std::int64_t> MixerChannel::monitor_pair() const {
  auto const offsets = model().input_monitor_offsets();
  return {parameter_base() + offsets[0], parameter_base() + offsets[1]};
}

// --- levels, sends and monitoring

net::awaitable<void> MixerChannel::set_fader_raw(std::int64_t value) const {
  RANGES.fader_raw.check(value);
  return _mixer->write_parameter(fader_parameter(), value);
}

net::awaitable<void> MixerChannel::set_fader_db(double db) const {
  RANGES.fader_db.check(db);
  return set_fader_raw(_level_db_to_raw(db, FADER_MAXIMUM_DB));
}

// Writes raw 0 without conversion, as set_fader_db takes no absent level.
net::awaitable<void> MixerChannel::set_fader_off() const { return _mixer->write_parameter(fader_parameter(), 0); }

net::awaitable<void> MixerChannel::set_aux_send_raw(std::int64_t auxiliary, std::int64_t value) const {
  // Resolved before the level check, so a bad auxiliary number is reported first.
  int const word = aux_send_parameter(auxiliary);
  RANGES.send_raw.check(value);
  // The pre-fader flag sits in the same word, so the level is merged into the word as read instead
  // of written over it.
  return modify_word(*_mixer, word, [value](long current) { return with_send_level(current, value); });
}

net::awaitable<void> MixerChannel::set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const {
  return set_aux_send_raw(auxiliary, _level_db_to_raw(db, SEND_MAXIMUM_DB));
}

net::awaitable<void> MixerChannel::set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const {
  return modify_word(*_mixer, aux_send_parameter(auxiliary),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerChannel::set_fx_send_raw(std::int64_t effect, std::int64_t value) const {
  int const word = fx_send_parameter(effect);
  RANGES.send_raw.check(value);
  return modify_word(*_mixer, word, [value](long current) { return with_send_level(current, value); });
}

net::awaitable<void> MixerChannel::set_fx_send_db(std::int64_t effect, std::optional<double> db) const {
  return set_fx_send_raw(effect, _level_db_to_raw(db, SEND_MAXIMUM_DB));
}

net::awaitable<void> MixerChannel::set_fx_send_pre_fader(std::int64_t effect, bool pre_fader) const {
  return modify_word(*_mixer, fx_send_parameter(effect),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerChannel::set_main_send_raw(std::string const& side, std::int64_t value) const {
  int const word = main_send_parameter(side);
  RANGES.send_raw.check(value);
  // Main sends have their own level function, with_main_send_level, so the lambda of the aux and
  // effect sends does not fit here.
  return modify_word(*_mixer, word, [value](long current) { return with_main_send_level(current, value); });
}

net::awaitable<void> MixerChannel::set_main_send_db(std::string const& side, std::optional<double> db) const {
  long const level = _level_db_to_raw(db, SEND_MAXIMUM_DB);
  return set_main_send_raw(side, level);
}

net::awaitable<void> MixerChannel::set_main_send_pre_fader(std::string const& side, bool pre_fader) const {
  return modify_word(*_mixer, main_send_parameter(side),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerChannel::set_solo(bool soloed) const {
  // Both monitor words get the solo state here, unlike a main bus, which solos on its own side's
  // word alone.
  return modify_words(*_mixer, {monitor_pair()}, [soloed](long current) { return with_solo(current, soloed); });
}

net::awaitable<void> MixerChannel::set_monitor_pre_fader(bool pre_fader) const {
  return modify_words(*_mixer, {monitor_pair()},
                      [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

// --- input stage

net::awaitable<void> MixerChannel::set_pan_raw(std::int64_t value) const {
  RANGES.pan_raw.check(value);
  return write(InputOffset::PAN, value);
}

net::awaitable<void> MixerChannel::set_pan(double pan) const {
  // -1.0 is full left and 1.0 full right, as the stereo link uses them; the raw form is checked
  // once more in set_pan_raw.
  RANGES.pan.check(pan);
  return set_pan_raw(pan_to_raw(pan));
}

net::awaitable<void> MixerChannel::set_gain_db(double db) const {
  RANGES.gain_db.check(db);
  return write(InputOffset::GAIN, gain_to_raw(db));
}

net::awaitable<void> MixerChannel::set_phantom_power(bool enabled) const {
  // Addressed from the base without the logical mapping, the same way the stereo link copies this
  // word.
  return _mixer->write_parameter(parameter_base() + InputOffset::PHANTOM, switch_to_raw(enabled));
}

net::awaitable<void> MixerChannel::set_high_impedance(bool enabled) const {
  // Refused before an address is built, so a call on channel 3 sends nothing.
  if (_number > HIGH_IMPEDANCE_CHANNELS) throw ValueError("Hi-Z is available only on input channels 1 and 2");
  return _mixer->write_parameter(parameter_base() + InputOffset::HIZ, switch_to_raw(enabled));
}

net::awaitable<void> MixerChannel::set_phase_inverted(bool inverted) const {
  // Phase and mute use the inverted switch encoding; gate, compressor and EQ use the plain one.
  return write(InputOffset::PHASE, inverted_switch_to_raw(inverted));
}

net::awaitable<void> MixerChannel::set_mute(bool muted) const {
  return write(InputOffset::MUTE, inverted_switch_to_raw(muted));
}

net::awaitable<void> MixerChannel::set_delay_ms(double milliseconds) const {
  RANGES.delay_ms.check(milliseconds);
  return write(InputOffset::DELAY, delay_to_raw(milliseconds));
}

// --- dynamics

net::awaitable<void> MixerChannel::set_gate_enabled(bool enabled) const {
  return write(InputOffset::GATE_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerChannel::set_gate_threshold_db(double db) const {
  RANGES.gate_threshold_db.check(db);
  return write(InputOffset::GATE_THRESHOLD, gate_threshold_to_raw(db));
}

net::awaitable<void> MixerChannel::set_gate_attack_ms(double milliseconds) const {
  RANGES.gate_attack_ms.check(milliseconds);
  return write(InputOffset::GATE_ATTACK, gate_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerChannel::set_gate_decay(double multiplier) const {
  return write(InputOffset::GATE_DECAY, gate_decay_to_raw(multiplier));
}

net::awaitable<void> MixerChannel::set_gate_hold_ms(double milliseconds) const {
  RANGES.gate_hold_ms.check(milliseconds);
  return write(InputOffset::GATE_HOLD, gate_hold_to_raw(milliseconds));
}

net::awaitable<void> MixerChannel::set_compressor_enabled(bool enabled) const {
  return write(InputOffset::COMP_ENABLED, switch_to_raw(enabled));
}

net::awaitable<void> MixerChannel::set_compressor_ratio(double ratio) const {
  RANGES.compressor.ratio.check(ratio);
  return write(InputOffset::COMP_RATIO, compressor_ratio_to_raw(ratio));
}

net::awaitable<void> MixerChannel::set_compressor_attack_ms(double milliseconds) const {
  RANGES.compressor.attack_ms.check(milliseconds);
  return write(InputOffset::COMP_ATTACK, compressor_attack_to_raw(milliseconds));
}

net::awaitable<void> MixerChannel::set_compressor_release_ms(double milliseconds) const {
  RANGES.compressor.release_ms.check(milliseconds);
  return write(InputOffset::COMP_RELEASE, compressor_release_to_raw(milliseconds));
}

net::awaitable<void> MixerChannel::set_compressor_threshold_db(double db) const {
  RANGES.compressor.threshold_db.check(db);
  return write(InputOffset::COMP_THRESHOLD, _signed_tenths(db));
}

net::awaitable<void> MixerChannel::set_compressor_makeup_db(double db) const {
  RANGES.compressor.makeup_db.check(db);
  return write(InputOffset::COMP_MAKEUP_GAIN, makeup_gain_to_raw(db));
}

// --- filters and EQ

net::awaitable<void> MixerChannel::set_high_pass_filter_raw(std::int64_t value) const {
  return write(InputOffset::HP_FILTER, value);
}

net::awaitable<void> MixerChannel::set_high_pass_hz(std::optional<double> hz) const {
  // An absent frequency has nothing to compare, so it skips the check and is left to the
  // conversion.
  if (hz) RANGES.high_pass_hz.check(*hz);
  return write(InputOffset::HP_FREQUENCY, high_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerChannel::set_low_pass_filter_raw(std::int64_t value) const {
  return write(InputOffset::LP_FILTER, value);
}

net::awaitable<void> MixerChannel::set_low_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.low_pass_hz.check(*hz);
  return write(InputOffset::LP_FREQUENCY, low_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerChannel::set_eq_raw(std::int64_t band, std::optional<std::int64_t> kind,
                                              std::optional<std::int64_t> frequency, std::optional<std::int64_t> gain,
                                              std::optional<std::int64_t> q) const {
  std::vector<ParameterWrite> writes;
  // present() returns its vector by value, so the loop keeps it alive after the EqBandFields
  // temporary is gone.
  for (auto const& [field, value] : EqBandFields{kind, frequency, gain, q}.present()) {
    auto const name = EQ_FIELD_NAMES[static_cast<std::size_t>(field)];
    // 0 and 65535 pass, 65536 throws and names the field. Writes are just collected here, so one
    // bad field stops the whole call with nothing sent.
    if (value < 0 || value > WORD_MAXIMUM) throw ValueError(std::string("raw EQ ") + name + " must fit in two bytes");
    writes.push_back({parameter(eq_offset(band, name)), value});
  }
  // A call with no field fails here, before the band has been looked at.
  if (writes.empty()) no_eq_field();
  return _mixer->write_parameters(std::move(writes));
}

net::awaitable<void> MixerChannel::set_eq_gain_db(std::int64_t band, double db) const {
  RANGES.eq_gain_db.check(db);
  // The two nullopt arguments stand for kind and frequency, so the gain is the one word written.
  return set_eq_raw(band, std::nullopt, std::nullopt, eq_gain_to_raw(db));
}

net::awaitable<void> MixerChannel::set_eq_q(std::int64_t band, double q) const {
  RANGES.eq_q.check(q);
  return set_eq_raw(band, std::nullopt, std::nullopt, std::nullopt, eq_q_to_raw(q));
}

net::awaitable<void> MixerChannel::set_eq_frequency_hz(std::int64_t band, double hz) const {
  return set_eq_raw(band, std::nullopt, _frequency_hz_to_raw(hz));
}

net::awaitable<void> MixerChannel::set_eq_enabled(bool enabled) const {
  return write(InputOffset::EQ_ENABLED, switch_to_raw(enabled));
}

// Has no state of its own: bypass on is EQ_ENABLED written as off.
net::awaitable<void> MixerChannel::set_eq_bypass(bool bypassed) const { return set_eq_enabled(!bypassed); }

// --- recorder

net::awaitable<void> MixerChannel::write_record_level(int section, double percent, ValueRange const& range) const {
  // Cut before the check, so the range is applied to the very number that is sent. The check also
  // comes before recorder_parameter runs, so a bad level is reported ahead of a missing recorder
  // word.
  double const whole = cut_percent(percent);
  range.check(whole);
  return _mixer->write_parameter(recorder_parameter(section), static_cast<std::int64_t>(whole));
}

net::awaitable<void> MixerChannel::set_input_record_level(double percent) const {
  return write_record_level(INPUT_RECORD_LEVEL_SECTION, percent, RANGES.input_record_level);
}

net::awaitable<void> MixerChannel::set_rec_return_level(double percent) const {
  return write_record_level(REC_RETURN_LEVEL_SECTION, percent, RANGES.rec_return_level);
}

net::awaitable<void> MixerChannel::set_rec_play_source(bool enabled) const {
  // Uses the inverted switch encoding, as mute and phase do.
  return _mixer->write_parameter(recorder_parameter(INPUT_SOURCE_SECTION), inverted_switch_to_raw(enabled));
}

}  // namespace qelvo::console
