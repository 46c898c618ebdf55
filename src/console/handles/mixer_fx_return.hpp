#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// The return strip of one effect processor: fader, mute, sends and monitor pair in the FX
// return block, filters and EQ in the processor block of the same number. Arguments are
// checked when a setter is called.
class MixerFxReturn {
 public:
  MixerFxReturn(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  int number() const { return _number; }

  int parameter_base() const;  // the FX return block
  // Word of a logical offset: 0, 1 fader and mute; 2.. aux sends; 10, 11 main L/R; 12, 13
  // monitor pair; 16-19 filters and 20-35 EQ in the processor block.
  int parameter(std::int64_t offset) const;
  int fader_parameter() const;
  int mute_parameter() const;

  boost::asio::awaitable<void> set_mute(bool muted) const;
  boost::asio::awaitable<void> set_fader_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_fader_db(std::optional<double> db) const;
  boost::asio::awaitable<void> set_aux_send_raw(std::int64_t auxiliary, std::int64_t value) const;
  boost::asio::awaitable<void> set_aux_send_db(std::int64_t auxiliary, std::optional<double> db) const;
  boost::asio::awaitable<void> set_aux_send_pre_fader(std::int64_t auxiliary, bool pre_fader) const;
  boost::asio::awaitable<void> set_main_send_db(std::string const& side, std::optional<double> db) const;
  boost::asio::awaitable<void> set_main_send_pre_fader(std::string const& side, bool pre_fader) const;
  boost::asio::awaitable<void> set_solo(bool soloed) const;
  boost::asio::awaitable<void> set_monitor_pre_fader(bool pre_fader) const;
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

 private:
  MixerModel const& model() const { return _mixer->model(); }
  int aux_send_parameter(std::int64_t auxiliary) const;
  int main_send_parameter(std::string const& side) const;
  std::vector<std::int64_t> monitor_pair() const;

  ZuvennMixer* _mixer;
  int _number;
};

}  // namespace qelvo::console
