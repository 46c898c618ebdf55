#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace qelvo::service {

// How front-end and stored values are read, the same in every layer.

// A value as text: a text as itself, null as empty, anything else as compact JSON.
std::string json_text(nlohmann::ordered_json const& value);
// false, null, 0, empty text and empty containers are false; everything else is true.
bool truthy(nlohmann::ordered_json const& value);

}  // namespace qelvo::service
