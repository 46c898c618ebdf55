#pragma once
#include <string>
#include <string_view>

namespace qelvo::service {

// ASCII letters in lower case, every other byte as it is (names, schemes, hexadecimal digits).
inline std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace qelvo::service
