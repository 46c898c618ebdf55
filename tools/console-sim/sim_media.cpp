/*
 * Simulates the console's media unit: a player for the files of a USB stick, a recorder, and
 * Bluetooth, USB audio and digital inputs. Nothing runs on a timer; control, status and snapshot
 * receive the current time and first let advance catch up with a track that has ended. Commands
 * change the state and collect frames in a reply, with track details for every client and library
 * records for the sender. The track list holds pointers into the library tree, so it has to be
 * rebuilt whenever that tree changes.
 */
#include "sim_media.hpp"

#include <algorithm>
#include <cstdio>

#include "console/protocol/commands.hpp"
#include "console/protocol/media_frames.hpp"

namespace qelvo::console::sim {
namespace {

using namespace std::chrono_literals;

// The last byte of a 3-byte control command.
enum : std::uint8_t {
  PLAY = 0xA0,
  PAUSE = 0xA1,
  PLAY_PAUSE = 0xA2,
  PREVIOUS = 0xA4,
  NEXT = 0xA6,
  SOURCE_PLAYER = 0xA8,
  REPEAT_ONE = 0xAA,
  SOURCE_USB_AUDIO = 0xB5,
  SOURCE_DIGITAL = 0xC3,  // first byte 1 optical, 3 coax
  SOURCE_BLUETOOTH = 0xC7,
  SOURCE_RECORDER = 0xC8,
  SELECT_ENTRY = 0xD0,
  RECORD = 0xE0,
};

// Lengths must be equal, and a negative entry in the pattern accepts whatever byte stands there.
// This lets control describe a command with its variable bytes left open.
bool matches(std::span<const std::uint8_t> payload, std::initializer_list<int> pattern) {
  if (payload.size() != pattern.size()) return false;
  std::size_t i = 0;
  for (int expected : pattern) {
    if (expected >= 0 && payload[i] != expected) return false;
    ++i;
  }
  return true;
}

constexpr int ANY = -1;

}  // namespace

// Finished recordings are filed in the folder with this id. On a stick without it a recording
// still ends but leaves no file.
constexpr std::uint16_t RECORDINGS_FOLDER_ID = 0x0104;

MediaUnit::MediaUnit(std::size_t chunk_size) : _chunk_size(chunk_size) { set_library(default_library()); }

// Also resets playback, since the old track index and play time mean nothing on another stick.
void MediaUnit::set_library(LibraryEntry root) {
  _library = std::move(root);
  // Has to come after the move: the pointers must refer to the tree now held in _library, not to
  // the argument.
  _tracks = all_tracks(_library);
  _track = 0;
  _playing = false;
  _elapsed_before = {};
  _open_folder = 0;
  auto const* recordings = find_folder(_library, RECORDINGS_FOLDER_ID);
  // Continues the numbering from the files already there: with four entries in the folder, the
  // next recording is REC_0005.WAV.
  _recordings = recordings ? static_cast<int>(recordings->children.size()) : 0;
}

// Adds the stretches finished by a pause to the one now running. A track played for 30 seconds,
// paused, and resumed 12 seconds ago gives 42; while paused the sum stands still.
int MediaUnit::elapsed(Clock::time_point now) const {
  auto total = _elapsed_before + (_playing ? now - _playing_since : Clock::duration{});
  return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(total).count());
}

Bytes MediaUnit::detail_frame() const {
  // With no tracks the frame keeps its length and carries zeros, so clients can parse it in the
  // same way.
  if (_tracks.empty()) return build_frame(command::MEDIA_STATUS, {media_kind::PLAYER_DETAIL, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  auto const& track = *_tracks.at(static_cast<std::size_t>(_track));
  // Minutes travel in one byte, so the length is capped at 255:59. A track of 200 seconds is sent
  // as 3 and 20.
  int const duration = std::min(track.duration_seconds, 255 * 60 + 59);
  return build_frame(command::MEDIA_STATUS,
                     {media_kind::PLAYER_DETAIL, 0x00, static_cast<std::uint8_t>(duration / 60),
                      static_cast<std::uint8_t>(duration % 60), 0x00, 0x00, static_cast<std::uint8_t>(track.id >> 8),
                      static_cast<std::uint8_t>(track.id & 0xFF), 0x00, 0x00});
}

void MediaUnit::select_track(int index, Clock::time_point now, MediaReply& reply) {
  int const count = static_cast<int>(_tracks.size());
  if (count == 0) return;
  // C++ gives a negative remainder for a negative index, hence the added count. With five tracks,
  // -1 becomes 4 and 5 becomes 0, so stepping past either end wraps round.
  _track = ((index % count) + count) % count;
  _elapsed_before = {};
  // Restarts the time but leaves _playing alone: a paused player stays paused on the new track, at
  // zero.
  _playing_since = now;
  reply.to_all.push_back(detail_frame());
}

// A track that reached its end moves on (or starts again with repeat-one) while playing.
void MediaUnit::advance(Clock::time_point now, MediaReply& reply) {
  if (!_playing || _tracks.empty()) return;
  auto const duration = std::chrono::seconds(_tracks[static_cast<std::size_t>(_track)]->duration_seconds);
  auto const played = _elapsed_before + (now - _playing_since);
  if (played < duration) return;
  // With repeat-one the track is unchanged, so no detail frame is sent.
  if (_repeat_one) {
    _elapsed_before = {};
    _playing_since = now;
    return;
  }
  select_track(_track + 1, now, reply);
}

void MediaUnit::finish_recording(Clock::time_point now) {
  // Cleared before the folder lookup, so the recording ends even when there is nowhere to file it.
  _recording = false;
  auto* rec = find_folder(_library, RECORDINGS_FOLDER_ID);
  if (!rec) return;  // a stick without the recorder's folder
  ++_recordings;
  char name[32];
  std::snprintf(name, sizeof name, "REC_%04d.WAV", _recordings);
  int const seconds = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - _recording_since).count());
  // By id: the new file may move the entries of its folder, and the pointers with them.
  auto const current = _tracks.empty() ? std::uint16_t{0} : _tracks[static_cast<std::size_t>(_track)]->id;
  // A recording shorter than a second is stored as one second, so its length is never zero.
  rec->children.push_back({_next_id++, name, true, std::max(seconds, 1), NameEncoding::utf8, {}, {}});
  _tracks = all_tracks(_library);
  auto const found = std::find_if(_tracks.begin(), _tracks.end(), [&](auto const* track) { return track->id == current; });
  // Keeps the selected track the same although its index may have shifted. Play time is untouched,
  // so playback goes on where it was; if the id is not found, the first track is selected.
  _track = found == _tracks.end() ? 0 : static_cast<int>(found - _tracks.begin());
}

// The index counts from 0, but the position reported to the client counts from 1 unless the entry
// sets its own: index 2 is reported as 3. An unknown folder or an index past the last entry yields
// the end-of-folder record, which tells a client stepping through to stop.
void MediaUnit::send_entry(int index, MediaReply& reply) const {
  auto const* folder = find_folder(_library, _open_folder);
  Bytes record = end_of_folder_record();
  if (folder && index >= 0 && index < static_cast<int>(folder->children.size()))
  {
    auto const& entry = folder->children[static_cast<std::size_t>(index)];
    record = library_record(entry, entry.reported_position.value_or(index + 1));
  }
  auto chunks = library_chunks(record, _chunk_size);
  reply.to_sender.insert(reply.to_sender.end(), chunks.begin(), chunks.end());
}

MediaReply MediaUnit::control(std::span<const std::uint8_t> payload, Clock::time_point now) {
  MediaReply reply;
  // Runs before the command is looked at, so that "next" or "pause" applies to the track playing
  // at this moment, not to one that has already ended.
  advance(now, reply);
  // Library requests and file selection carry an id, low byte first.
  if (matches(payload, {0, 0, 0xD1, ANY, ANY, 0xD2, ANY, 0, 0xD0})) {
    // The bytes 04 01 give 0x0104. The detail frame sends track ids the other way round, high byte
    // first.
    auto const id = static_cast<std::uint16_t>(payload[3] | (payload[4] << 8));
    if (payload[6] == 0x02) {
      // One open folder serves the whole unit. The step request below carries just an index, so it
      // reads from the folder that was opened last, by whichever client.
      _open_folder = id;
      send_entry(0, reply);
    } else if (payload[6] == 0x01) {
      for (std::size_t i = 0; i < _tracks.size(); ++i)
        if (_tracks[i]->id == id) select_track(static_cast<int>(i), now, reply);
    }
    return reply;
  }
  if (matches(payload, {ANY, 0, 0xD1, 0x08, 0, 0xD0})) {
    send_entry(payload[0], reply);
    return reply;
  }
  // What remains are three-byte commands: an argument, a zero and the command code. Other shapes
  // change nothing, though the reply may still carry a track change from advance.
  if (payload.size() != 3 || payload[1] != 0) return reply;
  switch (payload[2]) {
    case PLAY:
      // Without this test a second "play" would restart the running stretch and lose the time
      // played since the first.
      if (!_playing) _playing_since = now;
      _playing = true;
      break;
    case PAUSE:
      // The running stretch is added before _playing is cleared; a second "pause" therefore adds
      // nothing.
      if (_playing) _elapsed_before += now - _playing_since;
      _playing = false;
      break;
    case PLAY_PAUSE:
      // Acts on a paired Bluetooth source alone; the file player has its own separate play and
      // pause codes.
      if (_source == MediaSource::bluetooth && _bluetooth_paired) _bluetooth_playing = !_bluetooth_playing;
      break;
    case PREVIOUS:
      if (_source == MediaSource::player) select_track(_track - 1, now, reply);
      break;
    case NEXT:
      if (_source == MediaSource::player) select_track(_track + 1, now, reply);
      break;
    case REPEAT_ONE:
      _repeat_one = !_repeat_one;
      break;
    case RECORD:
      if (_source != MediaSource::recorder) break;
      // The same code starts and stops a recording, and it counts only while the recorder is the
      // selected source.
      if (_recording) finish_recording(now);
      else _recording = true, _recording_since = now;
      break;
    case SELECT_ENTRY:
      // An index beyond the list is ignored here, whereas select_track by itself would wrap it
      // round to another track.
      if (payload[0] < _tracks.size()) select_track(payload[0], now, reply);
      break;
    case SOURCE_PLAYER: _source = MediaSource::player; break;
    case SOURCE_RECORDER: _source = MediaSource::recorder; break;
    case SOURCE_USB_AUDIO: _source = MediaSource::usb_audio; break;
    case SOURCE_BLUETOOTH:
      // Selecting Bluetooth again is the pairing request; the phone pairs at once here.
      if (_source == MediaSource::bluetooth) _bluetooth_paired = true;
      _source = MediaSource::bluetooth;
      break;
    case SOURCE_DIGITAL:
      // Other first bytes leave the source as it was.
      if (payload[0] == 1) _source = MediaSource::optical;
      else if (payload[0] == 3) _source = MediaSource::coax;
      break;
    default:
      break;
  }
  // Placed after the switch so that it sees the new source: leaving the recorder by way of a
  // source command ends the recording and files it.
  if (_source != MediaSource::recorder && _recording) finish_recording(now);
  return reply;
}

// The state codes follow from the branches below: 1 is Bluetooth not yet paired, 2 playing, 3
// paused or idle, 5 recording. Sources without a play time leave elapsed_seconds untouched.
MediaSnapshot MediaUnit::snapshot(Clock::time_point now) {
  MediaReply ignored;
  advance(now, ignored);
  MediaSnapshot s;
  s.source = _source;
  s.track_index = _track;
  s.file_id = _tracks.empty() ? 0 : _tracks[static_cast<std::size_t>(_track)]->id;
  s.repeat_one = _repeat_one;
  s.recordings = _recordings;
  switch (_source) {
    case MediaSource::player:
      s.state_code = _playing ? 2 : 3;
      s.elapsed_seconds = elapsed(now);
      break;
    case MediaSource::recorder:
      s.state_code = _recording ? 5 : 3;
      s.elapsed_seconds = _recording ? static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(now - _recording_since).count()) : 0;
      break;
    case MediaSource::bluetooth:
      s.state_code = !_bluetooth_paired ? 1 : _bluetooth_playing ? 2 : 3;
      break;
    default:
      s.state_code = 3;
      break;
  }
  return s;
}

MediaReply MediaUnit::status(Clock::time_point now) {
  MediaReply reply;
  // A prepared reply replaces one report and is then dropped, so the next request gets the unit's
  // own state again. Playback is not advanced on this path.
  if (_status_reply) {
    for (auto const& payload : *_status_reply) reply.to_sender.push_back(build_frame(command::MEDIA_STATUS, payload));
    _status_reply.reset();
    return reply;
  }
  // snapshot advances too but throws its frames away. Doing it here first puts the detail frame of
  // a track change into the reply.
  advance(now, reply);
  MediaSnapshot const s = snapshot(now);
  // Minutes are capped to fit one byte, and there is no hours field: 3725 seconds are sent as 62
  // and 5.
  auto const minutes = static_cast<std::uint8_t>(std::min(s.elapsed_seconds / 60, 255));
  auto const seconds = static_cast<std::uint8_t>(s.elapsed_seconds % 60);
  auto const code = static_cast<std::uint8_t>(s.state_code);
  Bytes payload;
  // The payload's length depends on the source: player and recorder add the play time, while the
  // others end after the state code.
  switch (s.source) {
    case MediaSource::player:
      payload = {media_kind::STATUS, PLAYER_CODE, code, 0, 0, 0, 0, static_cast<std::uint8_t>(s.track_index), 0,
                 minutes, seconds, static_cast<std::uint8_t>(s.repeat_one ? 0x08 : 0x00)};
      break;
    case MediaSource::recorder:
      payload = {media_kind::STATUS, RECORDER_CODE, code, 0, 0, 0, 0, 0, 0, minutes, seconds};
      break;
    case MediaSource::bluetooth: payload = {media_kind::STATUS, BLUETOOTH_CODE, code}; break;
    case MediaSource::usb_audio: payload = {media_kind::STATUS, USB_AUDIO_CODE, code}; break;
    case MediaSource::optical: payload = {media_kind::STATUS, OPTICAL_CODE, code}; break;
    case MediaSource::coax: payload = {media_kind::STATUS, COAX_CODE, code}; break;
  }
  reply.to_sender.push_back(build_frame(command::MEDIA_STATUS, payload));
  return reply;
}

}  // namespace qelvo::console::sim
