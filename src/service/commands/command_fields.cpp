/*
 * Reads typed values out of a JSON command message and parses the numbers in bus texts. Each field
 * reader looks a member up by name and returns a C++ value, falls back to a default, or throws a
 * ValueError that names the member. integer_value decides what counts as an integer for the
 * integer readers, and required_field makes the presence check for the strict ones. The functions
 * keep no state between calls.
 */
#include "service/commands/command_fields.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "errors.hpp"
#include "service/json/json_values.hpp"

namespace qelvo::service {

std::optional<long long> integer_value(Json const& value) {
  if (value.is_number_integer()) {
    // Reading an unsigned value above the signed maximum as long long would turn it negative, so
    // 9223372036854775808 yields nothing while 9223372036854775807 passes.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())) {
      return std::nullopt;
    }
    return value.get<long long>();
  }
  if (value.is_number_float()) {
    // The checks must precede the cast, because converting a double outside the range of long long
    // is undefined. 3.0 gives 3, 3.5 gives nothing.
    double const number = value.get<double>();
    // Within ±2^53 every whole double is exact and fits.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0) {
      return std::nullopt;
    }
    return static_cast<long long>(number);
  }
  // Booleans and numeric texts end up here: the JSON library counts neither true nor "3" as a
  // number.
  return std::nullopt;
}

long long integer_field(Json const& message, std::string_view name, long long fallback) {
  auto const found = message.find(name);
  if (found == message.end() || found->is_null()) return fallback;
  if (auto const number = integer_value(*found)) return *number;
  throw ValueError("Campo " + std::string(name) + " deve ser um número inteiro");
}

// Null is not treated as absent here; it goes through json_text like other values.
std::string text_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  return found == message.end() ? std::string() : json_text(*found);
}

bool truthy_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  return found != message.end() && truthy(*found);
}

// The reference points into `message`, which must outlive it.
Json const& required_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  if (found == message.end() || found->is_null()) throw ValueError("Campo " + std::string(name) + " é obrigatório");
  return *found;
}

double number_field(Json const& message, std::string_view name) {
  auto const& value = required_field(message, name);
  if (!value.is_number()) throw ValueError("Campo " + std::string(name) + " deve ser um número");
  return value.get<double>();
}

std::optional<double> number_or_null_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  // Only an explicit null means "nothing". A missing member goes on to number_field, which refuses
  // it, so a message that lacks the value cannot switch a filter off.
  if (found != message.end() && found->is_null()) return std::nullopt;
  return number_field(message, name);
}

long long required_integer_field(Json const& message, std::string_view name) {
  // Called for its check alone. Absent and null throw here, so a 0 returned below came from the
  // message and not from the fallback.
  required_field(message, name);
  return integer_field(message, name, 0);
}

bool switch_field(Json const& message, std::string_view name) {
  auto const& value = required_field(message, name);
  if (!value.is_boolean() && !value.is_number()) {
    throw ValueError("Campo " + std::string(name) + " deve ser verdadeiro ou falso");
  }
  return truthy(value);
}

std::string string_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  if (found == message.end() || found->is_null()) return {};
  if (!found->is_string()) throw ValueError("Campo " + std::string(name) + " deve ser um texto");
  return found->get<std::string>();
}

std::string required_string_field(Json const& message, std::string_view name) {
  required_field(message, name);
  return string_field(message, name);
}

std::vector<long long> integer_list_field(Json const& message, std::string_view name) {
  auto const found = message.find(name);
  if (found == message.end() || found->is_null()) return {};
  auto const refused = [&] { return ValueError("Campo " + std::string(name) + " deve ser uma lista de números inteiros"); };
  if (!found->is_array()) throw refused();
  std::vector<long long> numbers;
  numbers.reserve(found->size());
  for (auto const& item : *found) {
    auto const number = integer_value(item);
    // One bad element refuses the whole list: [1, 2.5] throws instead of returning [1].
    if (!number) throw refused();
    numbers.push_back(*number);
  }
  return numbers;
}

// With prefix "AUX", "AUX 12" gives 12, while "AUX", "AUX-1" and "AUX1A" give nothing. The prefix
// comparison is case-sensitive.
std::optional<long long> bus_number(std::string_view upper_bus, std::string_view prefix) {
  if (!upper_bus.starts_with(prefix)) return std::nullopt;
  auto rest = upper_bus.substr(prefix.size());
  auto const blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  // Nine digits at most keep the sum below far from overflow. The empty test is needed because
  // all_of is true for an empty range, which would make a bare prefix read as number 0.
  if (rest.empty() || rest.size() > 9 || !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  long long number = 0;
  for (char const c : rest) number = number * 10 + (c - '0');
  return number;
}

std::string upper_case(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Independent of the locale: bytes of accented UTF-8 letters pass unchanged.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace qelvo::service
