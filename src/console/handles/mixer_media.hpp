#pragma once
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <span>
#include <string_view>

#include "console/client/zuvenn_mixer.hpp"

namespace qelvo::console {

// The media unit of the 16-, 20- and 24-channel consoles: USB player and recorder, Bluetooth and
// the digital inputs as media source. Each operation sends one command frame and waits for
// nothing; the parameter cache is not touched. On 32 channels every operation is refused.
class MixerMedia {
 public:
  explicit MixerMedia(ZuvennMixer& mixer) : _mixer(&mixer) {}

  ZuvennMixer& mixer() const { return *_mixer; }

  boost::asio::awaitable<void> play_pause() const;  // Bluetooth; the USB player has the two below
  boost::asio::awaitable<void> player_play() const;
  boost::asio::awaitable<void> player_pause() const;
  boost::asio::awaitable<void> previous() const;
  boost::asio::awaitable<void> next() const;
  boost::asio::awaitable<void> toggle_repeat_one() const;
  boost::asio::awaitable<void> toggle_recording() const;
  boost::asio::awaitable<void> bluetooth_pair() const;
  // The entry at a 0-based index of the player, 0 to 255.
  boost::asio::awaitable<void> select_player_entry(std::int64_t entry) const;
  // A file by the id the library walk gave it, 0 to 65535.
  boost::asio::awaitable<void> select_player_file(std::int64_t file_id) const;
  // player, recorder, bluetooth, usb_audio, optical or coax; blanks and letter case do not matter.
  boost::asio::awaitable<void> select_source(std::string_view source) const;

 private:
  void require_unit() const;
  // An operation whose payload never changes.
  boost::asio::awaitable<void> fixed(std::span<const std::uint8_t> payload) const;
  boost::asio::awaitable<void> send(Bytes payload) const;

  ZuvennMixer* _mixer;
};

}  // namespace qelvo::console
