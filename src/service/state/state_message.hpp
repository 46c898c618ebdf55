#pragma once
#include <nlohmann/json.hpp>

#include "service/bridge/console_facts.hpp"
#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

// The `state` message of a full read, without its `control_revision`: the state document,
// then `object_names`, `device` and `scenes`.
nlohmann::ordered_json state_message(ConsoleState const& state);

// Sets the bridge's link masks from a state document or message.
void refresh_link_masks(MixerBridge& bridge, nlohmann::ordered_json const& document);

}  // namespace qelvo::service
