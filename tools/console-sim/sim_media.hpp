#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/types.hpp"
#include "media_library.hpp"

namespace qelvo::console::sim {

enum class MediaSource { player, recorder, bluetooth, usb_audio, optical, coax };

// The media unit as a test sees it.
struct MediaSnapshot {
  MediaSource source = MediaSource::player;
  int state_code = 3;  // 1 nothing connected, 2 playing, 3 ready or paused, 5 recording
  int track_index = 0;  // in the player's play order (every track, depth first)
  std::uint16_t file_id = 0;
  int elapsed_seconds = 0;
  bool repeat_one = false;
  int recordings = 0;  // files in the REC folder
};

// Frames the unit sends: to the client that asked, and to every client.
struct MediaReply {
  std::vector<Bytes> to_sender;
  std::vector<Bytes> to_all;
};

// The USB player, recorder and source selector of the 16/20/24-channel consoles.
class MediaUnit {
 public:
  using Clock = std::chrono::steady_clock;

  // Status source codes (distinct from the bytes that select a source).
  static constexpr std::uint8_t PLAYER_CODE = 2, RECORDER_CODE = 5, BLUETOOTH_CODE = 6, USB_AUDIO_CODE = 8,
                                OPTICAL_CODE = 9, COAX_CODE = 10;

  explicit MediaUnit(std::size_t chunk_size = 24);

  // One control command (a 0x72 payload). Unknown commands are ignored.
  MediaReply control(std::span<const std::uint8_t> payload, Clock::time_point now);
  // The status frame (0x71, kind 0x02) answering a status request; a track that ended on its
  // own meanwhile also yields a detail frame for everyone.
  MediaReply status(Clock::time_point now);

  MediaSnapshot snapshot(Clock::time_point now);

  // Another USB stick (its root folder, id 0): the player starts again at its first track.
  void set_library(LibraryEntry root);
  // The next status request is answered with these 0x71 payloads, in order, instead of the
  // unit's own report.
  void set_status_reply(std::vector<Bytes> payloads) { _status_reply = std::move(payloads); }

 private:
  void advance(Clock::time_point now, MediaReply& reply);
  int elapsed(Clock::time_point now) const;
  void select_track(int index, Clock::time_point now, MediaReply& reply);
  Bytes detail_frame() const;
  void send_entry(int index, MediaReply& reply) const;
  void finish_recording(Clock::time_point now);

  std::size_t _chunk_size;
  LibraryEntry _library;
  std::vector<LibraryEntry const*> _tracks;
  MediaSource _source = MediaSource::player;
  int _track = 0;
  bool _playing = false;
  bool _repeat_one = false;
  Clock::duration _elapsed_before{};  // play time before the current run
  Clock::time_point _playing_since{};
  bool _bluetooth_paired = false;
  bool _bluetooth_playing = false;
  bool _recording = false;
  Clock::time_point _recording_since{};
  int _recordings = 0;
  std::uint16_t _next_id = 0x0300;
  std::uint16_t _open_folder = 0;
  std::optional<std::vector<Bytes>> _status_reply;
};

}  // namespace qelvo::console::sim
