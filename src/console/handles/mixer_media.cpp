/*
 * Turns each media operation into one payload and hands it to the mixer as a raw MEDIA_CONTROL
 * command. Operations without arguments pass a constant through fixed(); the three selections
 * check their argument and build a payload, and both paths meet in send(). These functions are
 * plain functions that return an awaitable, not coroutines, so a refused model or argument throws
 * at the call itself, before there is anything to await.
 */
#include "console/handles/mixer_media.hpp"

#include <iterator>
#include <string>

#include "console/protocol/frame.hpp"
#include "errors.hpp"

namespace qelvo::console {

namespace net = boost::asio;

namespace {

// Handles ASCII only and ignores the locale. Inner characters stay, so " USB_Audio " becomes
// "usb_audio" but "usb audio" keeps its blank.
std::string trimmed_lower(std::string_view text) {
  // The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage
  // return.
  auto const blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

MixerMedia ZuvennMixer::media() { return MixerMedia(*this); }

net::awaitable<void> MixerMedia::fixed(std::span<const std::uint8_t> payload) const {
  require_unit();
  return send(Bytes(payload.begin(), payload.end()));
}

net::awaitable<void> MixerMedia::send(Bytes payload) const {
  return _mixer->send_raw(raw_command(command::MEDIA_CONTROL, payload));
}

// Checked by every operation before its own arguments.
void MixerMedia::require_unit() const {
  if (_mixer->model().is_32()) throw ValueError("VT32 media transport framing is not confirmed by the protocol source");
}

net::awaitable<void> MixerMedia::play_pause() const { return fixed(media_payload::PLAY_PAUSE); }
net::awaitable<void> MixerMedia::player_play() const { return fixed(media_payload::PLAYER_PLAY); }
net::awaitable<void> MixerMedia::player_pause() const { return fixed(media_payload::PLAYER_PAUSE); }
net::awaitable<void> MixerMedia::previous() const { return fixed(media_payload::PREVIOUS); }
net::awaitable<void> MixerMedia::next() const { return fixed(media_payload::NEXT); }
net::awaitable<void> MixerMedia::toggle_repeat_one() const { return fixed(media_payload::TOGGLE_REPEAT_ONE); }
net::awaitable<void> MixerMedia::toggle_recording() const { return fixed(media_payload::TOGGLE_RECORDING); }
net::awaitable<void> MixerMedia::bluetooth_pair() const { return fixed(media_payload::SOURCE_BLUETOOTH); }

net::awaitable<void> MixerMedia::select_player_entry(std::int64_t entry) const {
  require_unit();
  if (entry < 0 || entry > 255) throw ValueError("player entry must be between 0 and 255");
  // The range check has to come before this cast: 256 would wrap to 0 and select a different
  // entry.
  return send(select_player_entry_payload(static_cast<std::uint8_t>(entry)));
}

net::awaitable<void> MixerMedia::select_player_file(std::int64_t file_id) const {
  require_unit();
  if (file_id < 0 || file_id > 65535) throw ValueError("file id must be between 0 and 65535");
  return send(select_player_file_payload(static_cast<std::uint16_t>(file_id)));
}

net::awaitable<void> MixerMedia::select_source(std::string_view source) const {
  require_unit();
  auto payload = select_source_payload(trimmed_lower(source));
  // An empty optional means the name matched no source; it must be ruled out before the
  // dereference below.
  if (!payload) {
    throw ValueError("media source must be player, recorder, bluetooth, usb_audio, optical, or coax");
  }
  return send(std::move(*payload));
}

}  // namespace qelvo::console
