#pragma once
#include <string>
#include <string_view>

namespace qelvo::service {

// ASCII letters in lower case, every other byte as it is (names, schemes, hexadecimal digits).
std::string lower_ascii(std::string_view text);

// Without surrounding ASCII whitespace (blanks, tabs, line ends, form feeds).
std::string trim(std::string_view text);

}  // namespace qelvo::service
