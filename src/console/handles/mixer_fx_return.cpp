/*
 * Controls an FX return whose settings are spread over two console blocks: its own strip, and the
 * effect processor of the same number for filters and EQ. parameter() maps a logical offset to the
 * right block and layout, and most setters get their address through it. Faders, mute, filters and
 * EQ are written outright. Sends, solo and monitor settings share words with other bits, so they
 * go through modify_word or modify_words, which read the current word and write back a changed
 * one.
 */
#include "console/handles/mixer_fx_return.hpp"

#include <string>

#include "console/handles/handle_support.hpp"
#include "console/parameters/block_offsets.hpp"
#include "console/parameters/conversions.hpp"
#include "console/parameters/value_ranges.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Logical offsets of the FX return's words; 16 and up reach into the processor block.
constexpr int MAIN_LEFT = 10;
constexpr int MONITOR_LEFT = 12;
constexpr int FIRST_PROCESSOR = 16;
constexpr int LAST_PROCESSOR = 35;
// Logical offsets 16 to 35 therefore stand for processor words 2 to 21.
constexpr int PROCESSOR_SHIFT = 14;  // logical offset minus this is the processor word
// Carries the shift because band words go through parameter(), which takes it off again.
constexpr int FIRST_BAND = ProcessorOffset::FIRST_BAND + PROCESSOR_SHIFT;
constexpr StripRanges const& RANGES = FX_RETURN_RANGES;

}  // namespace

MixerFxReturn ZuvennMixer::fx_return(std::int64_t number) {
  // Returns are bounded by the effect count, as each one pairs with the processor of its number.
  if (number < 1 || number > model().effect_count) {
    throw ValueError("FX return must be between 1 and " + std::to_string(model().effect_count));
  }
  return MixerFxReturn(*this, static_cast<int>(number));
}

// Takes the number counted from 1, unlike fx_processor_base(), which takes it from 0.
int MixerFxReturn::parameter_base() const { return model().fx_return_block_base(_number); }

int MixerFxReturn::parameter(std::int64_t offset) const {
  if (offset < 0) throw ValueError("FX-return offset cannot be negative");
  int const base = parameter_base();
  // The fader and mute keep their offsets in each layout; the main and monitor words below are
  // looked up in the model.
  if (offset == FxReturnOffset::FADER || offset == FxReturnOffset::MUTE) return base + static_cast<int>(offset);
  if (offset == MAIN_LEFT || offset == MAIN_LEFT + 1) {
    return base + model().fx_return_main_offsets()[static_cast<std::size_t>(offset - MAIN_LEFT)];
  }
  if (offset == MONITOR_LEFT || offset == MONITOR_LEFT + 1) {
    return base + model().fx_return_monitor_offsets()[static_cast<std::size_t>(offset - MONITOR_LEFT)];
  }
  // Comes after the main and monitor tests, which claim offsets 10 to 13 even where the model has
  // enough auxiliaries to reach them.
  if (offset >= FxReturnOffset::FIRST_AUX && offset <= 1 + model().auxiliary_count) {
    return base + static_cast<int>(offset);
  }
  if (offset >= FIRST_PROCESSOR && offset <= LAST_PROCESSOR) {
    // Leaves the return's own block: for return 2, offset 16 is word 2 of the processor at index
    // 1.
    return model().fx_processor_base(_number - 1) + static_cast<int>(offset) - PROCESSOR_SHIFT;
  }
  // Reached by gaps between the groups, such as offset 14 on a model with 12 or fewer auxiliaries.
  throw ValueError("unsupported FX-return logical offset");
}

int MixerFxReturn::fader_parameter() const { return parameter(FxReturnOffset::FADER); }
int MixerFxReturn::mute_parameter() const { return parameter(FxReturnOffset::MUTE); }

int MixerFxReturn::aux_send_parameter(std::int64_t auxiliary) const {
  int const count = model().auxiliary_count;
  if (auxiliary < 1 || auxiliary > count) {
    throw ValueError("auxiliary must be between 1 and " + std::to_string(count));
  }
  // Directly: on 32 channels the logical offsets 10-13 are the main and monitor words.
  return parameter_base() + FxReturnOffset::FIRST_AUX + static_cast<int>(auxiliary) - 1;
}

int MixerFxReturn::main_send_parameter(std::string const& side) const {
  return parameter(MAIN_LEFT + main_side_index(side, "side must be 'L' or 'R'"));
}

std::vector<std::int64_t> MixerFxReturn::monitor_pair() const {
  return {parameter(MONITOR_LEFT), parameter(MONITOR_LEFT + 1)};
}

net::awaitable<void> MixerFxReturn::set_mute(bool muted) const {
  // The console word has the opposite sense to the argument, hence the inverted conversion.
  return _mixer->write_parameter(mute_parameter(), inverted_switch_to_raw(muted));
}

net::awaitable<void> MixerFxReturn::set_fader_raw(std::int64_t value) const {
  RANGES.fader_raw.check(value);
  return _mixer->write_parameter(fader_parameter(), value);
}

net::awaitable<void> MixerFxReturn::set_fader_db(std::optional<double> db) const {
  if (db) RANGES.fader_db.check(*db);
  return set_fader_raw(_level_db_to_raw(db, FADER_MAXIMUM_DB));
}

net::awaitable<void> MixerFxReturn::set_aux_send_raw(std::int64_t auxiliary, std::int64_t value) const {
  // The address is resolved first, so a bad auxiliary is reported before a bad value, and both
  // before any traffic.
  int const word = aux_send_parameter(auxiliary);
  RANGES.send_raw.check(value);
  // The level is captured by copy because the function has returned by the time the read
  // completes. Only the level part changes, so the pre-fader choice in the same word survives.
  return modify_word(*_mixer, word, [value](long current) { return with_send_level(current, value); });
}

net::awaitable<void> MixerFxReturn::set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const {
  // The conversion runs before the call, so a level it rejects fails without a read, unlike in
  // set_main_send_db.
  return set_aux_send_raw(auxiliary, _level_db_to_raw(db, SEND_MAXIMUM_DB));
}

net::awaitable<void> MixerFxReturn::set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const {
  return modify_word(*_mixer, aux_send_parameter(auxiliary),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

// The level is converted after the read: an out-of-range level fails then, with nothing written.
net::awaitable<void> MixerFxReturn::set_main_send_db(std::string const& side, std::optional<double> db) const {
  return modify_word(*_mixer, main_send_parameter(side),
                     [db](long current) { return with_send_level(current, _level_db_to_raw(db, SEND_MAXIMUM_DB)); });
}

net::awaitable<void> MixerFxReturn::set_main_send_pre_fader(std::string const& side, bool pre_fader) const {
  return modify_word(*_mixer, main_send_parameter(side),
                     [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerFxReturn::set_solo(bool soloed) const {
  // Both monitor words get the same change, keeping left and right in step.
  return modify_words(*_mixer, {monitor_pair()}, [soloed](long current) { return with_solo(current, soloed); });
}

net::awaitable<void> MixerFxReturn::set_monitor_pre_fader(bool pre_fader) const {
  return modify_words(*_mixer, {monitor_pair()},
                      [pre_fader](long current) { return with_pre_fader(current, pre_fader); });
}

net::awaitable<void> MixerFxReturn::set_high_pass_filter_raw(std::int64_t value) const {
  // The shift is added only for parameter() to remove it, which keeps address mapping in one
  // place. The raw value is not checked here.
  return _mixer->write_parameter(parameter(PROCESSOR_SHIFT + ProcessorOffset::HP_FILTER), value);
}

net::awaitable<void> MixerFxReturn::set_high_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.high_pass_hz.check(*hz);
  return _mixer->write_parameter(parameter(PROCESSOR_SHIFT + ProcessorOffset::HP_FREQUENCY),
                                 high_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerFxReturn::set_low_pass_filter_raw(std::int64_t value) const {
  return _mixer->write_parameter(parameter(PROCESSOR_SHIFT + ProcessorOffset::LP_FILTER), value);
}

net::awaitable<void> MixerFxReturn::set_low_pass_hz(std::optional<double> hz) const {
  if (hz) RANGES.low_pass_hz.check(*hz);
  return _mixer->write_parameter(parameter(PROCESSOR_SHIFT + ProcessorOffset::LP_FREQUENCY),
                                 low_pass_frequency_to_raw(hz));
}

net::awaitable<void> MixerFxReturn::set_eq_raw(std::int64_t band, std::optional<std::int64_t> kind,
                                               std::optional<std::int64_t> frequency, std::optional<std::int64_t> gain,
                                               std::optional<std::int64_t> q) const {
  // Checked before the band is narrowed to int and used to compute addresses.
  RANGES.eq_band.check(band);
  std::vector<ParameterWrite> writes;
  // Only fields the caller gave become writes: a gain alone yields one, and a gain of 0 still
  // counts as given.
  for (auto const& [field, value] : EqBandFields{kind, frequency, gain, q}.present()) {
    writes.push_back({parameter(eq_band_word(FIRST_BAND, static_cast<int>(band), field)), value});
  }
  if (writes.empty()) no_eq_field();
  // The collected fields go to the client in one call, after all their addresses have been
  // resolved.
  return _mixer->write_parameters(std::move(writes));
}

net::awaitable<void> MixerFxReturn::set_eq_gain_db(std::int64_t band, double db) const {
  // Checked ahead of the band, so when both are wrong the gain is the one reported.
  RANGES.eq_gain_db.check(db);
  return set_eq_raw(band, std::nullopt, std::nullopt, eq_gain_to_raw(db));
}

net::awaitable<void> MixerFxReturn::set_eq_q(std::int64_t band, double q) const {
  RANGES.eq_q.check(q);
  return set_eq_raw(band, std::nullopt, std::nullopt, std::nullopt, eq_q_to_raw(q));
}

net::awaitable<void> MixerFxReturn::set_eq_frequency_hz(std::int64_t band, double hz) const {
  // Has no range check of its own; the frequency goes directly to the conversion, and the band is
  // checked afterwards in set_eq_raw.
  return set_eq_raw(band, std::nullopt, _frequency_hz_to_raw(hz));
}

}  // namespace qelvo::console
