/*
 * Turns hex text into bytes and bytes back into spaced upper-case hex, so that tests can write
 * frames as text and compare them as text.
 */
#pragma once
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qelvo::testing {

// "80 04 00 00 25 68" -> bytes; blanks are optional.
inline std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  // Holds the first digit of a pair until the second arrives; -1 means none is waiting. Blanks
  // leave it alone, so "8 0" also gives 0x80, and a digit left over at the end throws.
  int high = -1;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (c == ' ') continue;
    else throw std::invalid_argument("not a hex digit");
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

// Bytes -> "80 04 00 00 25 68", for readable failure output.
template <class Bytes>
std::string to_hex(Bytes const& bytes) {
  std::string out;
  char buffer[4];
  for (auto byte : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    if (!out.empty()) out += ' ';
    out += buffer;
  }
  return out;
}

}  // namespace qelvo::testing
