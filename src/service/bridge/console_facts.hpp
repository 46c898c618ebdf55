#pragma once
#include <string>

#include "console/client/zuvenn_mixer.hpp"
#include "console/models/mixer_model.hpp"
#include "console/protocol/commands.hpp"
#include "console/protocol/meters.hpp"
#include "console/types.hpp"

namespace qelvo::service {

// What the bridge reads from the console, as console values: the layers that own the
// front-end messages turn them into JSON.

// One meter read and the model it was read with.
struct MeterReading {
  console::MeterSnapshot snapshot;
  console::MixerModel const* model = nullptr;
};

// What the console changed since the state loop last asked (the client's receiver marks them).
struct StateChanges {
  bool state = false;  // a parameter of the state changed
  bool scene = false;  // the console recalled a scene
};

// One full read: identity, the console-wide state, names, device and network fields, scenes.
struct ConsoleState {
  std::string host;
  console::MixerIdentity identity;
  console::MixerModel const* model = nullptr;
  console::ParameterMap values;
  console::ObjectNames object_names;  // every name the client knows, the ones just read included
  console::TextFields device_fields;
  console::TextFields network_fields;
  console::SceneNames scene_names;
};

}  // namespace qelvo::service
