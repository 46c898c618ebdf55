/*
 * Reads loosely typed JSON as text, truth values and integers, choosing the conversion by the type
 * the parser stored. whole_number handles the numeric types itself and hands strings to
 * whole_number_text. Both keep their results within plus or minus SATURATED, so a huge number and
 * the same digits in a string give the same answer.
 */
#include "service/json/json_values.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "service/text/ascii_text.hpp"

namespace qelvo::service {

namespace {

// A tenth of the type's maximum, 922337203685477580, used with both signs so that negating a
// result cannot overflow.
constexpr long long SATURATED = std::numeric_limits<long long>::max() / 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string json_text(Json const& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_null()) return {};
  // Invalid UTF-8 inside a nested string becomes the replacement character; the default error
  // handler would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool truthy(Json const& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: return value.get<double>() != 0.0;
    case Json::value_t::string: return !value.get_ref<std::string const&>().empty();
    case Json::value_t::array:
    case Json::value_t::object:
    case Json::value_t::binary: return !value.empty();
    case Json::value_t::discarded: return false;
  }
  return false;
}

std::optional<long long> whole_number_text(std::string_view text) {
  auto const trimmed = trim(text);
  std::string_view digits = trimmed;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  // A lone sign leaves no digits and counts as absent, as do "1.5" and "1 2".
  if (digits.empty() || !std::ranges::all_of(digits, is_digit)) return std::nullopt;
  long long value = 0;
  for (char const c : digits) {
    // Tested before multiplying: the largest value let through, 92233720368547757, grows to at
    // most 922337203685477579, still below SATURATED.
    if (value > (SATURATED - 9) / 10) return negative ? -SATURATED : SATURATED;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::optional<long long> whole_number(Json const& value) {
  // Must come before is_number_integer, which is also true for unsigned values: one above the
  // int64 maximum would turn negative there.
  if (value.is_number_unsigned()) {
    return static_cast<long long>(std::min<std::uint64_t>(value.get<std::uint64_t>(), SATURATED));
  }
  if (value.is_number_integer()) return std::clamp<long long>(value.get<std::int64_t>(), -SATURATED, SATURATED);
  if (value.is_number_float()) {
    // Truncation goes towards zero, so -2.7 gives -2. NaN and infinity pass through it to the next
    // check, and the clamp precedes the cast because converting an out-of-range double is
    // undefined.
    auto const number = std::trunc(value.get<double>());
    if (!std::isfinite(number)) return std::nullopt;
    return static_cast<long long>(std::clamp(number, double(-SATURATED), double(SATURATED)));
  }
  if (value.is_string()) return whole_number_text(value.get_ref<std::string const&>());
  return std::nullopt;
}

}  // namespace qelvo::service
