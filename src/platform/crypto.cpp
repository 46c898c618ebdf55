#include "platform/crypto.hpp"

namespace qelvo::platform {

namespace {

std::span<std::uint8_t const> bytes_of(std::string_view text) {
  return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

}  // namespace

Sha256Digest sha256(std::string_view text) { return sha256(bytes_of(text)); }

void Sha256::update(std::string_view text) { update(bytes_of(text)); }

bool constant_time_equal(std::span<std::uint8_t const> a, std::span<std::uint8_t const> b) {
  if (a.size() != b.size()) return false;
  std::uint8_t difference = 0;
  for (std::size_t at = 0; at < a.size(); ++at) difference |= static_cast<std::uint8_t>(a[at] ^ b[at]);
  // Read once through a volatile so the loop is not cut short at the first difference.
  volatile std::uint8_t const result = difference;
  return result == 0;
}

std::string to_hex(std::span<std::uint8_t const> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (auto const byte : bytes) {
    out.push_back(DIGITS[byte >> 4]);
    out.push_back(DIGITS[byte & 0x0F]);
  }
  return out;
}

}  // namespace qelvo::platform
