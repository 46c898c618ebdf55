#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "service/storage/json_files.hpp"

namespace qelvo::service {

// Reading the fields of a front-end command message. Refusals are ValueErrors whose text
// reaches the sender.

// The integer of a JSON value: an integer, or a number without a fraction; nothing otherwise.
std::optional<long long> integer_value(Json const& value);
// The integer of member `name`, `fallback` when it is absent or null. Refused with
// "Campo {name} deve ser um número inteiro" for anything else.
long long integer_field(Json const& message, std::string_view name, long long fallback);
// Member `name` as text (a text as itself, other values as compact JSON), empty when absent.
std::string text_field(Json const& message, std::string_view name);
// Truthiness of member `name`; a missing member is false.
bool truthy_field(Json const& message, std::string_view name);

// The bus number of an upper-cased bus text that begins with `prefix` ("AUX", "FX"): the whole
// number after the prefix, blanks trimmed. Nothing when the text has another form.
std::optional<long long> bus_number(std::string_view upper_bus, std::string_view prefix);
// ASCII upper case, as the bus names are compared.
std::string upper_case(std::string_view text);

}  // namespace qelvo::service
