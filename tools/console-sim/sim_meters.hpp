#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "console/models/mixer_model.hpp"
#include "parameter_store.hpp"

namespace qelvo::console::sim {

// Animates the model's meter words from the mix: each plugged source breathes around its
// nominal level; faders, sends and mutes shape what the channel, bus and main meters show.
// Levels are dBFS as signed bytes (0 full scale, -128 silence). Values change once per period.
class MeterAnimator {
 public:
  using Clock = std::chrono::steady_clock;

  MeterAnimator(MixerModel const& model, std::vector<double> source_levels, double digital_level,
                std::uint32_t seed, Clock::duration period, Clock::time_point epoch);

  bool is_meter(ParameterNumber parameter) const { return _is_meter[parameter]; }
  // The meter word at `now` (a meter parameter only).
  ParameterValue value(ParameterNumber parameter, ParameterStore const& store, Clock::time_point now);

  static constexpr int SILENCE = -128;

 private:
  void refresh(ParameterStore const& store, std::int64_t step);
  double activity(int source, double level, double seconds) const;

  MixerModel _model;
  std::vector<double> _sources;  // per input channel, then the digital input
  std::uint32_t _seed;
  Clock::duration _period;
  Clock::time_point _epoch;
  std::vector<bool> _is_meter;
  std::optional<std::int64_t> _step;
  std::unordered_map<ParameterNumber, ParameterValue> _words;
};

}  // namespace qelvo::console::sim
