#pragma once
#include <nlohmann/json.hpp>

#include "service/bridge/console_facts.hpp"

namespace qelvo::service {

// The `meters` message of one meter read: input levels by strip (with the right-hand level of
// a stereo pair beside it), digital, effect, aux and master levels.
nlohmann::ordered_json meters_message(MeterReading const& reading);

}  // namespace qelvo::service
