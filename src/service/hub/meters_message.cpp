/*
 * Builds the JSON for one meter reading by walking the model's channel numbers, so that `inputs`
 * and `input_secondaries` stay parallel, with one entry per channel in both.
 */
#include "service/hub/meters_message.hpp"

#include <cstddef>
#include <utility>

namespace qelvo::service {

nlohmann::ordered_json meters_message(MeterReading const& reading) {
  auto const& snapshot = reading.snapshot;
  auto const& model = *reading.model;
  // Channels count from 1 and levels from 0: channel 1 reads entry 0, and with 16 levels channel
  // 17 gives null. The `channel < 1` test catches channel 0, whose index wraps to a huge value.
  auto const level = [&](int channel) -> nlohmann::ordered_json {
    auto const at = static_cast<std::size_t>(channel - 1);
    if (channel < 1 || at >= snapshot.input_levels.size()) return nullptr;
    return snapshot.input_levels[at];
  };
  auto inputs = nlohmann::ordered_json::array();
  auto secondaries = nlohmann::ordered_json::array();
  for (int const channel : model.channel_numbers()) {
    inputs.push_back(level(channel));
    // Channels that start no pair still push a null, which keeps the two arrays aligned.
    secondaries.push_back(model.starts_stereo_pair(channel) ? level(channel + 1) : nlohmann::ordered_json(nullptr));
  }
  nlohmann::ordered_json message;
  message["type"] = "meters";
  message["inputs"] = std::move(inputs);
  message["input_secondaries"] = std::move(secondaries);
  message["digital"] = snapshot.digital_levels;
  message["fx"] = snapshot.effect_levels;
  message["aux"] = snapshot.auxiliary_levels;
  message["master"] = snapshot.master_levels;
  return message;
}

}  // namespace qelvo::service
