/*
 * Declares a handle for one input channel that holds only a pointer to the client and a channel
 * number, so building or copying one costs no console traffic. Address methods turn a logical
 * offset into a console word, and the setters return Asio awaitables. Such an awaitable does
 * nothing until it is awaited or spawned, so dropping one sends nothing. Many settings come in two
 * forms, one taking the raw console value and one taking a unit such as dB, Hz or milliseconds. No
 * setting is cached here, so the handle cannot report what it last wrote.
 */
#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "console/client/zuvenn_mixer.hpp"
#include "console/parameters/value_ranges.hpp"

namespace qelvo::console {

// One mono input channel strip: the client and the console channel number (not the strip
// number). A value made per use; every address comes from the client's model at call time.
// Arguments are checked when a setter is called, before any console traffic.
class MixerChannel {
 public:
  // Stores the number without checking it and keeps the client's address, so the client must
  // outlive the handle and any awaitable still running from it.
  MixerChannel(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  // Returns a mutable client from a const handle: constness covers the pointer and number, not the
  // console, which is why setters that change the console can be const.
  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  int parameter_base() const;
  int fader_parameter() const;
  // Word of a logical offset (InputOffset), mapped for the layout; 0 to 61.
  int parameter(std::int64_t offset) const;
  // The channel's word in recorder section `section`.
  int recorder_parameter(int section) const;

  // Levels, sends and monitoring.
  boost::asio::awaitable<void> set_fader_raw(std::int64_t value) const;
  // Takes a plain level, unlike the sends with their optional one; off is asked for through
  // set_fader_off.
  boost::asio::awaitable<void> set_fader_db(double db) const;
  boost::asio::awaitable<void> set_fader_off() const;
  boost::asio::awaitable<void> set_aux_send_raw(std::int64_t auxiliary, std::int64_t value) const;
  boost::asio::awaitable<void> set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const;
  // Kept apart from the level setters so that a caller can change the tap point without knowing or
  // restating the level.
  boost::asio::awaitable<void> set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const;
  boost::asio::awaitable<void> set_fx_send_raw(std::int64_t effect, std::int64_t value) const;
  boost::asio::awaitable<void> set_fx_send_db(std::int64_t effect, std::optional<double> db) const;
  boost::asio::awaitable<void> set_fx_send_pre_fader(std::int64_t effect, bool pre_fader) const;
  boost::asio::awaitable<void> set_main_send_raw(std::string const& side, std::int64_t value) const;
  boost::asio::awaitable<void> set_main_send_db(std::string const& side, std::optional<double> db) const;
  boost::asio::awaitable<void> set_main_send_pre_fader(std::string const& side, bool pre_fader) const;
  boost::asio::awaitable<void> set_solo(bool soloed) const;
  boost::asio::awaitable<void> set_monitor_pre_fader(bool pre_fader) const;

  // Input stage.
  boost::asio::awaitable<void> set_pan_raw(std::int64_t value) const;
  // An integer argument converts silently to double, so a raw word passed here by mistake is taken
  // on the pan scale; use set_pan_raw for console values.
  boost::asio::awaitable<void> set_pan(double pan) const;
  boost::asio::awaitable<void> set_gain_db(double db) const;
  boost::asio::awaitable<void> set_phantom_power(bool enabled) const;
  boost::asio::awaitable<void> set_high_impedance(bool enabled) const;
  boost::asio::awaitable<void> set_phase_inverted(bool inverted) const;
  boost::asio::awaitable<void> set_mute(bool muted) const;
  boost::asio::awaitable<void> set_delay_ms(double milliseconds) const;

  // Dynamics.
  boost::asio::awaitable<void> set_gate_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_gate_threshold_db(double db) const;
  boost::asio::awaitable<void> set_gate_attack_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_gate_decay(double multiplier) const;
  // Whole milliseconds; a fraction is rounded to the nearest (ties to even).
  boost::asio::awaitable<void> set_gate_hold_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_compressor_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_compressor_ratio(double ratio) const;
  boost::asio::awaitable<void> set_compressor_attack_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_compressor_release_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_compressor_threshold_db(double db) const;
  boost::asio::awaitable<void> set_compressor_makeup_db(double db) const;

  // Filters and EQ. An absent frequency switches the filter off.
  boost::asio::awaitable<void> set_high_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_high_pass_hz(std::optional<double> hz) const;
  boost::asio::awaitable<void> set_low_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_low_pass_hz(std::optional<double> hz) const;
  // The optional fields are positional, so reaching a later one means passing std::nullopt for
  // those before it: a q of 40 alone on band 2 is set_eq_raw(2, std::nullopt, std::nullopt,
  // std::nullopt, 40). Zero is a value, not an absent field.
  boost::asio::awaitable<void> set_eq_raw(std::int64_t band, std::optional<std::int64_t> kind = std::nullopt,
                                          std::optional<std::int64_t> frequency = std::nullopt,
                                          std::optional<std::int64_t> gain = std::nullopt,
                                          std::optional<std::int64_t> q = std::nullopt) const;
  boost::asio::awaitable<void> set_eq_gain_db(std::int64_t band, double db) const;
  boost::asio::awaitable<void> set_eq_q(std::int64_t band, double q) const;
  boost::asio::awaitable<void> set_eq_frequency_hz(std::int64_t band, double hz) const;
  boost::asio::awaitable<void> set_eq_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_eq_bypass(bool bypassed) const;

  // Recorder (common layout only).
  boost::asio::awaitable<void> set_input_record_level(double percent) const;
  boost::asio::awaitable<void> set_rec_return_level(double percent) const;
  boost::asio::awaitable<void> set_rec_play_source(bool enabled) const;

 private:
  MixerModel const& model() const { return _mixer->model(); }
  boost::asio::awaitable<void> write(int offset, std::int64_t value) const;
  int aux_send_parameter(std::int64_t auxiliary) const;
  int fx_send_parameter(std::int64_t effect) const;
  int main_send_parameter(std::string const& side) const;
  std::vector<std::int64_t> monitor_pair() const;
  // The section and its range come from the caller, so one body can serve levels with different
  // limits.
  boost::asio::awaitable<void> write_record_level(int section, double percent, ValueRange const& range) const;

  // Not owned, and not null after construction because it is taken from a reference. A pointer
  // rather than a reference keeps the handle assignable.
  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
