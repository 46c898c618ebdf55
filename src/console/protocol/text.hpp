#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qelvo::console {

// The Unicode replacement character, U+FFFD, encoded in UTF-8.
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Decodes UTF-8 that came from the console: every maximal invalid subpart becomes one
// U+FFFD (the Unicode-recommended practice), so the result is always valid UTF-8.
std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes);

// Decodes UTF-16LE: every unpaired surrogate, and a trailing odd byte, becomes one U+FFFD.
std::string decode_utf16le_lossy(std::span<const std::uint8_t> bytes);

// Valid UTF-8 without the white space (Unicode's, not only ASCII's) at either end.
std::string trim_white_space(std::string_view text);

// Reads bytes as ASCII: every byte above 0x7F becomes one U+FFFD.
std::string decode_ascii_lossy(std::span<const std::uint8_t> bytes);

// Four decimal numbers 0-255 separated by dots, without leading zeros or signs.
bool is_ipv4_address(std::string_view text);

}  // namespace qelvo::console
