/*
 * Turns one received frame into the frames a mixer console sends back, without touching a socket:
 * the caller passes in the time and delivers the result, each frame marked for the sender or for
 * every client. handle picks a branch by command byte, and a request of the wrong length or with
 * an index out of range gets no answer. Reads, writes, scene saves and recalls all work on one
 * parameter store, except that meter words are computed at the moment they are read. Scene recalls
 * and object renames from a client run through the same methods as those made on the console
 * itself, so both produce the same frames.
 */
#include "sim_device.hpp"

#include <algorithm>

#include "console/parameters/address_map.hpp"
#include "console/protocol/text.hpp"
#include "show.hpp"

namespace qelvo::console::sim {
namespace {

// Every frame of a media reply, each to the clients it is meant for.
void append(MediaReply reply, std::vector<Outgoing>& out) {
  // Frames for every client go ahead of those for the sender, so a track change reaches the sender
  // before the status report that follows from it.
  for (auto& bytes : reply.to_all) out.push_back({std::move(bytes), true});
  for (auto& bytes : reply.to_sender) out.push_back({std::move(bytes)});
}

// A name as the console keeps it: up to the first NUL, at most 31 bytes.
std::string stored_name(std::span<const std::uint8_t> bytes) {
  // Without a NUL, end is the end of the span and the whole input counts as the name, up to the
  // limit. An empty span gives an empty name.
  auto const end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - bytes.begin()), OBJECT_NAME_MAX_BYTES);
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// The index byte comes first and the name follows without a terminator, so the receiver takes the
// name's length from the payload size.
Bytes indexed_name_payload(int index, std::string const& name) {
  Bytes payload{static_cast<std::uint8_t>(index)};
  payload.insert(payload.end(), name.begin(), name.end());
  return payload;
}

}  // namespace

// Each pair takes four bytes, parameter then value, high byte first: parameter 76 with value 1100
// becomes 00 4C 04 4C. A list of 130 pairs gives frames of 63, 63 and 4 pairs in their original
// order. An empty list gives no frame, which write relies on when every pair was ignored.
std::vector<Bytes> pair_frames(std::uint8_t command, ParameterPairs const& pairs) {
  std::vector<Bytes> frames;
  for (std::size_t first = 0; first < pairs.size(); first += MAX_WRITE_PARAMETERS) {
    std::size_t const last = std::min(pairs.size(), first + MAX_WRITE_PARAMETERS);
    Bytes payload;
    payload.reserve((last - first) * 4);
    for (std::size_t i = first; i < last; ++i) {
      auto const [parameter, value] = pairs[i];
      payload.insert(payload.end(), {static_cast<std::uint8_t>(parameter >> 8), static_cast<std::uint8_t>(parameter & 0xFF),
                                     static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)});
    }
    frames.push_back(build_frame(command, payload));
  }
  return frames;
}

// The settings are copied here rather than moved, because make_show reads the seed from the same
// object within the same call.
SimDevice::SimDevice(MixerModel const& model, DeviceSettings settings, Clock::time_point now)
    : SimDevice(model, settings, make_show(model, settings.seed), now) {}

// Members are initialised in the order the class declares them. The settings parameter is moved
// from early on, so the text fields, meters and media unit read the member _settings, which must
// stay declared before them.
SimDevice::SimDevice(MixerModel const& model, DeviceSettings settings, Show show, Clock::time_point now)
    : _model(model),
      _settings(std::move(settings)),
      _store(std::move(show.parameters)),
      _object_names(std::move(show.object_names)),
      _scenes(std::move(show.scene_names)),
      _text(model, _settings.address),
      _meters(model, std::move(show.source_levels), show.digital_source_level, _settings.seed, _settings.meter_period, now),
      _media(_settings.library_chunk_size) {
  // Saves the starting values under the scene the show names as active, so recalling that scene
  // brings back the show as it began.
  _scenes.save(_store[ACTIVE_SCENE_PARAMETER], _store);
}

std::string SimDevice::identity_name() const {
  return _settings.identity_name ? *_settings.identity_name : std::string(_model.label);
}

// Meter words depend on the time and are computed from the store's current values; the rest come
// straight from the store. Client reads pass through here too, so both see the same numbers for
// the same moment.
ParameterValue SimDevice::parameter(ParameterNumber parameter, Clock::time_point now) {
  return _meters.is_meter(parameter) ? _meters.value(parameter, _store, now) : _store.get(parameter);
}

std::vector<Outgoing> SimDevice::handle(Frame const& frame, Clock::time_point now) {
  std::vector<Outgoing> out;
  auto const& payload = frame.payload;
  switch (frame.command) {
    case command::IDENTITY:
      identity(out);
      break;
    case command::READ:
      read(frame, now, out);
      break;
    case command::WRITE:
      write(frame, out);
      break;
    case command::SCENE_CHANGE:
      scene_change(frame, out);
      break;
    case command::SCENE_NAME:
      if (payload.size() == 1 && SceneBank::valid(payload[0])) {
        auto const& name = _scenes.name(payload[0]);
        out.push_back({build_frame(command::SCENE_NAME, indexed_name_payload(payload[0], name))});
      }
      break;
    case command::RENAME_SCENE:
      // The emptiness test must come first, since subspan(1) needs at least one byte. A payload of
      // just the index stores an empty name. No client is told of a scene rename, unlike an object
      // rename.
      if (!payload.empty() && SceneBank::valid(payload[0]))
        _scenes.rename(payload[0], stored_name(std::span(payload).subspan(1)));
      break;
    case command::SAVE_SCENE:
      // Takes the store as it stands now; later writes do not reach the saved scene until it is
      // saved again.
      if (payload.size() == 1 && SceneBank::valid(payload[0])) _scenes.save(payload[0], _store);
      break;
    case command::OBJECT_NAME:
      if (payload.size() == 1 && payload[0] < PROTOCOL_OBJECT_COUNT) {
        auto const& name = _object_names[payload[0]];
        out.push_back({build_frame(command::OBJECT_NAME, indexed_name_payload(payload[0], name))});
      }
      break;
    case command::RENAME_OBJECT:
      if (!payload.empty() && payload[0] < PROTOCOL_OBJECT_COUNT) {
        // Goes to every client, the sender included, and carries the name as stored, so the sender
        // sees it if its name was shortened.
        auto next = rename_object_on_console(payload[0], stored_name(std::span(payload).subspan(1)));
        out.insert(out.end(), next.begin(), next.end());
      }
      break;
    case command::TEXT:
      text(frame, out);
      break;
    case command::MEDIA_CONTROL:
      media_control(frame, now, out);
      break;
    default:
      break;  // 0x38, 0x3A, 0x46 and anything unknown: the console stays quiet
  }
  return out;
}

// The payload is three numbers, high byte first, then the name and a closing NUL: 00 01 02 04 01
// and then the text.
void SimDevice::identity(std::vector<Outgoing>& out) const {
  Bytes payload{static_cast<std::uint8_t>(IDENTITY_FIELD1 >> 8), static_cast<std::uint8_t>(IDENTITY_FIELD1 & 0xFF),
                static_cast<std::uint8_t>(IDENTITY_FIELD2 >> 8), static_cast<std::uint8_t>(IDENTITY_FIELD2 & 0xFF),
                IDENTITY_FIELD3};
  auto const name = identity_name();
  payload.insert(payload.end(), name.begin(), name.end());
  payload.push_back(0);
  payload.resize(std::min(payload.size(), MAX_PAYLOAD_SIZE));
  out.push_back({build_frame(command::IDENTITY, payload)});
}

void SimDevice::read(Frame const& frame, Clock::time_point now, std::vector<Outgoing>& out) {
  auto const& payload = frame.payload;
  // Parameter numbers are two bytes each, so an odd length cannot be a valid list. This runs
  // before the fault check, so a malformed request does not use up one of the reads set to be
  // dropped.
  if (payload.empty() || payload.size() % 2 != 0) return;
  // Returning here leaves a pending media status request armed, so the next answered read of that
  // parameter still delivers the report.
  if (_faults.take_read_drop()) return;
  ParameterPairs pairs;
  pairs.reserve(payload.size() / 2);
  bool media_status = false;
  for (std::size_t i = 0; i + 1 < payload.size(); i += 2) {
    // High byte first: 0C 75 is 3189, the status request parameter.
    auto const p = static_cast<ParameterNumber>((payload[i] << 8) | payload[i + 1]);
    pairs.emplace_back(p, parameter(p, now));
    media_status = media_status || p == MEDIA_STATUS_REQUEST;
  }
  // An answer takes four bytes per parameter against two in the request, so one request may need
  // several frames: 100 parameters come back as 63 and 37 pairs.
  for (auto& bytes : pair_frames(command::READ, pairs)) out.push_back({std::move(bytes)});
  // The report needs both steps, a write of 1 and then a read of the same parameter. The flag
  // belongs to the device, not to a client, so whichever client reads first gets the report, and a
  // second read without a new write gets the value alone.
  if (media_status && _media_status_requested && has_media_unit()) {
    _media_status_requested = false;
    append(_media.status(now), out);
  }
}

// Stores each pair and echoes the accepted ones to every client, the writer included. An ignored
// pair is left out of both, while its neighbours in the same frame still go through.
void SimDevice::write(Frame const& frame, std::vector<Outgoing>& out) {
  auto const& payload = frame.payload;
  if (payload.empty() || payload.size() % 4 != 0) return;
  ParameterPairs accepted;
  for (std::size_t i = 0; i + 3 < payload.size(); i += 4) {
    auto const p = static_cast<ParameterNumber>((payload[i] << 8) | payload[i + 1]);
    auto const v = static_cast<ParameterValue>((payload[i + 2] << 8) | payload[i + 3]);
    if (_faults.take_ignored_write(p)) continue;
    _store.set(p, v);
    if (p == MEDIA_STATUS_REQUEST && v == 1) _media_status_requested = true;
    accepted.emplace_back(p, v);
  }
  for (auto& bytes : pair_frames(command::WRITE, accepted)) out.push_back({std::move(bytes), true});
}

void SimDevice::scene_change(Frame const& frame, std::vector<Outgoing>& out) {
  // The empty 0x01 that follows a recall is a no-op here.
  if (frame.payload.size() != 1 || !SceneBank::valid(frame.payload[0])) return;
  auto next = recall_scene(frame.payload[0]);
  out.insert(out.end(), next.begin(), next.end());
}

// Used for a client's request and for a recall on the console. Clients receive the scene index
// alone; the restored values are not pushed one by one.
std::vector<Outgoing> SimDevice::recall_scene(int index) {
  if (!SceneBank::valid(index)) return {};
  if (auto const* snapshot = _scenes.snapshot(index)) _store = *snapshot;
  // Must follow the restore, because the snapshot carries the active scene of the time it was
  // saved: scene 3 saved while scene 1 was active would otherwise leave 1 in the store.
  _store.set(ACTIVE_SCENE_PARAMETER, index);
  return {{build_frame(command::SCENE_CHANGE, {static_cast<std::uint8_t>(index)}), true}};
}

// Unlike write, this bypasses the ignored-write fault and does not arm a media status report, even
// for that parameter.
std::vector<Outgoing> SimDevice::set_on_console(ParameterPairs const& pairs) {
  std::vector<Outgoing> out;
  for (auto [p, v] : pairs) _store.set(p, v);
  for (auto& bytes : pair_frames(command::PUSH, pairs)) out.push_back({std::move(bytes), true});
  return out;
}

// The index is checked by at(), which throws std::out_of_range; handle tests it beforehand so that
// a client's frame cannot cause that.
std::vector<Outgoing> SimDevice::rename_object_on_console(int index, std::string const& name) {
  auto& stored = _object_names.at(static_cast<std::size_t>(index));
  stored = name.substr(0, OBJECT_NAME_MAX_BYTES);
  return {{build_frame(command::RENAME_OBJECT, indexed_name_payload(index, stored)), true}};
}

void SimDevice::text(Frame const& frame, std::vector<Outgoing>& out) {
  auto const answer = _text.handle(decode_utf8_lossy(frame.payload));
  if (!answer) return;
  // One frame when it fits (it always does for the fields asked for in practice); else cut at lines.
  std::string_view rest = *answer;
  // The loop body runs at least once, so an empty answer still produces one empty frame. Only the
  // absence of an answer sends nothing.
  do {
    std::size_t cut = rest.size();
    if (cut > MAX_PAYLOAD_SIZE) {
      // Searching back from the last position that fits keeps the newline inside the piece, so cut
      // + 1 never exceeds the payload limit. A single line longer than a frame is cut at the limit
      // instead.
      cut = rest.rfind('\n', MAX_PAYLOAD_SIZE - 1);
      cut = cut == std::string_view::npos ? MAX_PAYLOAD_SIZE : cut + 1;
    }
    auto const piece = rest.substr(0, cut);
    out.push_back({build_frame(command::TEXT, std::span(reinterpret_cast<std::uint8_t const*>(piece.data()), piece.size()))});
    rest.remove_prefix(cut);
  } while (!rest.empty());
}

void SimDevice::media_control(Frame const& frame, Clock::time_point now, std::vector<Outgoing>& out) {
  if (!has_media_unit()) return;  // the 32-channel consoles have no media unit
  append(_media.control(frame.payload, now), out);
}

}  // namespace qelvo::console::sim
