#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// An aux bus: the client and the bus number. Aux and main buses share one block layout
// (BusOffset); every address comes from the client's model at call time. Arguments are
// checked when an operation is called, before any console traffic.
class MixerAuxBus {
 public:
  MixerAuxBus(ZuvennMixer& mixer, int number) : _mixer(&mixer), _number(number) {}

  ZuvennMixer& mixer() const { return *_mixer; }
  // The aux bus number; for a main bus, its block base.
  int number() const { return is_main() ? parameter_base() : _number; }
  int parameter_base() const;
  int parameter(std::int64_t offset) const;  // block word 0 to 108

  boost::asio::awaitable<void> set_fader_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_fader_db(std::optional<double> db) const;  // absent: off
  boost::asio::awaitable<void> set_mute(bool muted) const;
  boost::asio::awaitable<void> set_phase_inverted(bool inverted) const;
  boost::asio::awaitable<void> set_delay_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_monitor_pre_fader(bool pre_fader) const;
  boost::asio::awaitable<void> set_compressor_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_compressor_ratio(double ratio) const;
  boost::asio::awaitable<void> set_compressor_attack_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_compressor_release_ms(double milliseconds) const;
  boost::asio::awaitable<void> set_compressor_threshold_db(double db) const;
  boost::asio::awaitable<void> set_compressor_makeup_db(double db) const;
  // The EQ switches are written and read back (one retry) so that a refused switch is reported.
  boost::asio::awaitable<void> set_eq_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_eq_bypass(bool bypassed) const;
  boost::asio::awaitable<void> set_graphic_eq_enabled(bool enabled) const;
  boost::asio::awaitable<void> set_high_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_high_pass_hz(std::optional<double> hz) const;  // absent: off
  boost::asio::awaitable<void> set_low_pass_filter_raw(std::int64_t value) const;
  boost::asio::awaitable<void> set_low_pass_hz(std::optional<double> hz) const;  // absent: off
  // Bands 1-7 parametric (any field), 8-22 graphic (gain only).
  boost::asio::awaitable<void> set_graphic_eq_raw(std::int64_t band, std::optional<std::int64_t> kind = std::nullopt,
                                                  std::optional<std::int64_t> frequency = std::nullopt,
                                                  std::optional<std::int64_t> gain = std::nullopt,
                                                  std::optional<std::int64_t> q = std::nullopt) const;
  boost::asio::awaitable<void> set_graphic_eq_gain_db(std::int64_t band, double db) const;
  boost::asio::awaitable<void> set_graphic_eq_frequency_hz(std::int64_t band, double hz) const;
  boost::asio::awaitable<void> set_graphic_eq_q(std::int64_t band, double q) const;

 protected:
  // A main bus: side 0 is main L, 1 main R.
  struct MainSide {
    int index;
  };
  MixerAuxBus(ZuvennMixer& mixer, MainSide side) : _mixer(&mixer), _number(0), _side(side.index) {}
  bool is_main() const { return _side >= 0; }
  int side() const { return _side; }
  MixerModel const& model() const { return _mixer->model(); }
  std::vector<std::int64_t> monitor_pair() const;

 private:
  boost::asio::awaitable<void> write(int offset, std::int64_t value) const;

  ZuvennMixer* _mixer;
  int _number;
  int _side = -1;
};

// Main L or main R: the bus block at the side's base, with solo on the side's monitor word.
class MixerOutputBus : public MixerAuxBus {
 public:
  MixerOutputBus(ZuvennMixer& mixer, int side_index) : MixerAuxBus(mixer, MainSide{side_index}) {}

  // Main L solos to the left monitor word only, main R to the right; pre-fader flags stay.
  boost::asio::awaitable<void> set_solo(bool soloed) const;
};

}  // namespace qelvo::console
