/*
 * Compares bytes with fixed ASCII sets, so the locale has no influence and UTF-8 letters beyond
 * ASCII pass unchanged.
 */
#include "service/text/ascii_text.hpp"

namespace qelvo::service {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string trim(std::string_view text) {
  constexpr std::string_view BLANKS = " \t\r\n\f\v";
  auto const first = text.find_first_not_of(BLANKS);
  if (first == std::string_view::npos) return {};
  // For " ab " the first kept index is 1 and the last 2, giving length 2.
  return std::string(text.substr(first, text.find_last_not_of(BLANKS) - first + 1));
}

}  // namespace qelvo::service
