#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <string_view>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// The console's test signal generator (noise or a sine tone) and where it is sent. Only the
// 16-, 20- and 24-channel models have it in their map: on 32 channels every write is refused.
// The power and the signal type are switch-like and written verified; the rest plainly.
class MixerSignalGenerator {
 public:
  explicit MixerSignalGenerator(ZuvennMixer& mixer) : _mixer(&mixer) {}

  ZuvennMixer& mixer() const { return *_mixer; }

  boost::asio::awaitable<void> set_enabled(bool enabled) const;
  boost::asio::awaitable<void> off() const;
  // 1 white noise, 2 pink noise, 3 sine.
  boost::asio::awaitable<void> set_mode(std::int64_t mode) const;
  // Whole hertz, written as the plain number.
  boost::asio::awaitable<void> set_frequency_hz(std::int64_t frequency) const;
  boost::asio::awaitable<void> set_level_db(double db) const;
  // AUX1 to AUXn, L or R, in any letter case.
  boost::asio::awaitable<void> set_destination_enabled(std::string_view destination, bool enabled) const;

 private:
  ZuvennMixer* _mixer;
};

}  // namespace qelvo::console
