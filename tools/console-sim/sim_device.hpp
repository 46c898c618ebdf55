#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/protocol/commands.hpp"
#include "faults.hpp"
#include "parameter_store.hpp"
#include "sim_media.hpp"
#include "sim_meters.hpp"
#include "sim_scenes.hpp"
#include "sim_text_fields.hpp"

namespace qelvo::console::sim {

struct Show;

// A frame the console sends: to the client whose request it answers, or to every client.
struct Outgoing {
  Bytes frame;
  bool to_all = false;
};

struct DeviceSettings {
  std::uint32_t seed = 1;
  std::string address = "127.0.0.1";           // shown in the LAN text fields
  std::optional<std::string> identity_name;     // reported instead of the model's label
  std::chrono::steady_clock::duration meter_period = std::chrono::milliseconds(50);
  std::size_t library_chunk_size = 24;          // data bytes per library chunk frame
};

// The console's behaviour without any I/O: one received frame in, the frames it causes out.
// Not thread-safe; SimConsole serialises access.
class SimDevice {
 public:
  using Clock = std::chrono::steady_clock;

  // Identity numbers the console reports; the client only carries them.
  static constexpr std::uint16_t IDENTITY_FIELD1 = 0x0001;
  static constexpr std::uint16_t IDENTITY_FIELD2 = 0x0204;
  static constexpr std::uint8_t IDENTITY_FIELD3 = 0x01;
  // Writing 1 here asks the media unit for a status report, sent after the next read of it.
  static constexpr ParameterNumber MEDIA_STATUS_REQUEST = 3189;

  SimDevice(MixerModel const& model, DeviceSettings settings, Clock::time_point now = Clock::now());

  std::vector<Outgoing> handle(Frame const& frame, Clock::time_point now);

  // Changes made on the console itself, pushed to every client.
  std::vector<Outgoing> set_on_console(ParameterPairs const& pairs);
  std::vector<Outgoing> recall_scene(int index);
  std::vector<Outgoing> rename_object_on_console(int index, std::string const& name);

  bool has_media_unit() const { return !_model.is_32(); }
  ParameterStore const& parameters() const { return _store; }
  ParameterValue parameter(ParameterNumber parameter, Clock::time_point now);  // meter words animated
  std::string const& object_name(int index) const { return _object_names.at(static_cast<std::size_t>(index)); }
  SceneBank& scenes() { return _scenes; }
  TextFields& text_fields() { return _text; }
  MediaUnit& media() { return _media; }
  Faults& faults() { return _faults; }
  std::string identity_name() const;
  void set_identity_name(std::optional<std::string> name) { _settings.identity_name = std::move(name); }

 private:
  SimDevice(MixerModel const& model, DeviceSettings settings, Show show, Clock::time_point now);
  void identity(std::vector<Outgoing>& out) const;
  void read(Frame const& frame, Clock::time_point now, std::vector<Outgoing>& out);
  void write(Frame const& frame, std::vector<Outgoing>& out);
  void scene_change(Frame const& frame, std::vector<Outgoing>& out);
  void text(Frame const& frame, std::vector<Outgoing>& out);
  void media_control(Frame const& frame, Clock::time_point now, std::vector<Outgoing>& out);

  MixerModel _model;
  DeviceSettings _settings;
  ParameterStore _store;
  std::array<std::string, PROTOCOL_OBJECT_COUNT> _object_names;
  SceneBank _scenes;
  TextFields _text;
  MeterAnimator _meters;
  MediaUnit _media;
  Faults _faults;
  bool _media_status_requested = false;
};

// Splits pairs into frames of `command` holding at most 63 pairs each.
std::vector<Bytes> pair_frames(std::uint8_t command, ParameterPairs const& pairs);

}  // namespace qelvo::console::sim
