#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Members a command cannot do without. Absent or null is refused with "Campo {name} é
// obrigatório"; a value of the wrong kind with the text named at each reader.
Json const& required_field(Json const& message, std::string_view name);
// A JSON number (not a boolean, not a numeric text): "Campo {name} deve ser um número".
double number_field(Json const& message, std::string_view name);
// A number, or null for "nothing" (a filter switched off); absent is refused.
std::optional<double> number_or_null_field(Json const& message, std::string_view name);
// An integer as integer_value reads it: "Campo {name} deve ser um número inteiro".
long long required_integer_field(Json const& message, std::string_view name);
// An on/off value as the front-end sends it: a boolean, or a number (0 is off).
// "Campo {name} deve ser verdadeiro ou falso" for anything else.
bool switch_field(Json const& message, std::string_view name);

// A text member: "" when absent or null. "Campo {name} deve ser um texto" for anything else.
std::string string_field(Json const& message, std::string_view name);
// A text member that must be there: "Campo {name} é obrigatório" when absent or null.
std::string required_string_field(Json const& message, std::string_view name);
// An array of integers, empty when absent or null. "Campo {name} deve ser uma lista de números
// inteiros" for anything else.
std::vector<long long> integer_list_field(Json const& message, std::string_view name);

// The bus number of an upper-cased bus text that begins with `prefix` ("AUX", "FX"): the whole
// number after the prefix, blanks trimmed. Nothing when the text has another form.
std::optional<long long> bus_number(std::string_view upper_bus, std::string_view prefix);
// ASCII upper case, as the bus names are compared.
std::string upper_case(std::string_view text);

}  // namespace qelvo::service
