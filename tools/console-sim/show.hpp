#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "console/protocol/commands.hpp"
#include "parameter_store.hpp"

namespace qelvo::console::sim {

// What a freshly powered console of one model holds: a small band with names, levels, sends,
// colours and processing, so a person running the application sees a live mix.
struct Show {
  ParameterStore parameters;
  std::array<std::string, PROTOCOL_OBJECT_COUNT> object_names;  // object index -> name (empty: unnamed)
  std::array<std::string, SCENE_COUNT> scene_names;  // scene 1 first
  // Nominal source level of each input channel in dBFS (index c - 1); nothing plugged: below -120.
  std::vector<double> source_levels;
  double digital_source_level = -120.0;  // the stereo digital input (a playback computer)
};

inline constexpr double SILENT_SOURCE = -130.0;

// The same model and seed always give the same show.
Show make_show(MixerModel const& model, std::uint32_t seed);

}  // namespace qelvo::console::sim
