/*
 * Turns version texts into lists of numbers and compares them as lists. The comparison runs both
 * texts through the same parser and then pads, so text that is no version still gets an order
 * instead of an error.
 */
#include "service/updates/versioning.hpp"

#include <algorithm>
#include <limits>

#include "service/storage/paths.hpp"

namespace qelvo::service {

namespace {

std::uint64_t piece_number(std::string_view piece) {
  constexpr auto MAX = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (char const c : piece) {
    if (c < '0' || c > '9') continue;
    auto const digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the product cannot wrap; once at MAX, each further digit keeps
    // it there.
    value = value > (MAX - digit) / 10 ? MAX : value * 10 + digit;
  }
  return value;
}

}  // namespace

std::vector<std::uint64_t> normalize_version(std::string_view text) {
  auto const trimmed = trim(text);
  std::string_view rest = trimmed;
  while (!rest.empty() && (rest.front() == 'v' || rest.front() == 'V')) rest.remove_prefix(1);
  rest = rest.substr(0, rest.find('+'));
  rest = rest.substr(0, rest.find('-'));
  std::vector<std::uint64_t> numbers;
  for (;;) {
    auto const dot = rest.find('.');
    numbers.push_back(piece_number(rest.substr(0, dot)));
    if (dot == std::string_view::npos) return numbers;
    rest.remove_prefix(dot + 1);
  }
}

bool version_less_than(std::string_view left, std::string_view right) {
  auto a = normalize_version(left);
  auto b = normalize_version(right);
  auto const length = std::max(a.size(), b.size());
  // Without the padding, {1, 2} would sort before {1, 2, 0}, as vector comparison puts a prefix
  // first.
  a.resize(length, 0);
  b.resize(length, 0);
  return a < b;
}

}  // namespace qelvo::service
