#pragma once
#include <boost/asio/awaitable.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/client/zuvenn_mixer.hpp"
#include "console/handles/handle_support.hpp"

namespace qelvo::console {

// The stereo digital input: two processing halves with the words of an input strip. Every
// control goes to both halves in one frame, so the console never holds them apart; only the
// main sends address one half. Arguments are checked when a setter is called.
class MixerStereoInput {
 public:
  explicit MixerStereoInput(ZuvennMixer& mixer) : _mixer(&mixer) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  // Processing bases of the left and right half.
  std::array<int, 2> parameter_bases() const;

  boost::asio::awaitable<void> set_fader_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_fader_db(std::optional<double> db) const;
  boost::asio::awaitable<void> set_mute(bool muted) const;
  boost::asio::awaitable<void> set_pan(double pan) const;
  boost::asio::awaitable<void> set_phase_inverted(bool inverted) const;
  boost::asio::awaitable<void> set_delay_ms(double milliseconds) const;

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

  boost::asio::awaitable<void> set_eq_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_eq_bypass(bool bypassed) const;
  boost::asio::awaitable<void> set_high_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_high_pass_hz(std::optional<double> hz) const;
  boost::asio::awaitable<void> set_low_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_low_pass_hz(std::optional<double> hz) const;
  boost::asio::awaitable<void> set_eq_raw(std::int64_t band, std::optional<std::int64_t> kind = std::nullopt,
                                          std::optional<std::int64_t> frequency = std::nullopt,
                                          std::optional<std::int64_t> gain = std::nullopt,
                                          std::optional<std::int64_t> q = std::nullopt) const;
  boost::asio::awaitable<void> set_eq_gain_db(std::int64_t band, double db) const;
  boost::asio::awaitable<void> set_eq_q(std::int64_t band, double q) const;
  boost::asio::awaitable<void> set_eq_frequency_hz(std::int64_t band, double hz) const;

  boost::asio::awaitable<void> set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const;
  boost::asio::awaitable<void> set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const;
  boost::asio::awaitable<void> set_fx_send_db(std::int64_t effect, std::optional<double> db) const;
  boost::asio::awaitable<void> set_fx_send_pre_fader(std::int64_t effect, bool pre_fader) const;
  // Side "L" is the left half's main L word, "R" the right half's main R word.
  boost::asio::awaitable<void> set_main_send_db(std::string const& side, std::optional<double> db) const;
  boost::asio::awaitable<void> set_main_send_pre_fader(std::string const& side, bool pre_fader) const;
  boost::asio::awaitable<void> set_solo(bool soloed) const;
  boost::asio::awaitable<void> set_monitor_pre_fader(bool pre_fader) const;

 private:
  MixerModel const& model() const { return _mixer->model(); }
  // The word at a physical offset from each processing base, left first.
  std::vector<std::int64_t> both(int physical_offset) const;
  // Logical offset (InputOffset) written with one value to both halves, in one frame.
  boost::asio::awaitable<void> _write_offset(int offset, std::int64_t value) const;
  std::vector<std::int64_t> aux_send_words(std::int64_t auxiliary) const;
  std::vector<std::int64_t> fx_send_words(std::int64_t effect) const;
  int main_send_word(std::string const& side) const;
  // Both monitor pairs: left half's left and right word, then the right half's.
  std::vector<std::int64_t> monitor_words() const;
  // Each half's words read with their own request, then all written in one frame.
  boost::asio::awaitable<void> modify_both(std::vector<std::int64_t> words, WordChange change) const;

  ZuvennMixer* _mixer;
};

}  // namespace qelvo::console
