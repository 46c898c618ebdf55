#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelvo::service {

// Objects keep the order in which their members were added, on reading and writing.
using Json = nlohmann::ordered_json;

// How front-end and stored values are read, the same in every layer.

// A value as text: a text as itself, null as empty, anything else as compact JSON.
std::string json_text(Json const& value);
// false, null, 0, empty text and empty containers are false; everything else is true.
bool truthy(Json const& value);
// A number without its fraction, or a text holding a whole number (blanks and a sign allowed);
// absent for anything else. Values beyond the range saturate, so they stay out of every valid range.
std::optional<long long> whole_number(Json const& value);
// The text case of whole_number.
std::optional<long long> whole_number_text(std::string_view text);

}  // namespace qelvo::service
