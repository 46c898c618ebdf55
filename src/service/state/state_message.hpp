#pragma once
#include <nlohmann/json.hpp>

#include "service/bridge/console_facts.hpp"
#include "service/bridge/mixer_bridge.hpp"

namespace qelvo::service {

// The `state` message of a full read, without its `control_revision`: the read's state document
// (decode_state of its values), then `object_names`, `device` and `scenes`.
nlohmann::ordered_json state_message(ConsoleState const& state, nlohmann::ordered_json document);

// Sets the bridge's link masks from a state document or message.
void refresh_link_masks(MixerBridge& bridge, nlohmann::ordered_json const& document);

}  // namespace qelvo::service
