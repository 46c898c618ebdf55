/*
 * Converts console bytes to UTF-8 and offers small text helpers. The three decoders do not reject
 * bad input but put a replacement character in its place, so their output is valid UTF-8. The
 * trimming function depends on that, as it walks its text by code point from both ends. The
 * address check stands apart and works on plain characters. No function keeps state between calls.
 */
#include "console/protocol/text.hpp"

#include <utility>

namespace qelvo::console {

std::string decode_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Length and the allowed range of the second byte, which excludes overlong forms,
    // surrogates and code points above U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // Narrowing the second byte here is enough to reject bad forms: E0 80 fails at once, so E0
      // and 80 are each replaced separately.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      out.append(REPLACEMENT_CHARACTER);
      ++i;
      continue;
    }
    // Counts the lead and the continuation bytes that fit. For E2 82 41 it stops at 2: those two
    // bytes become one replacement character, and 41 is then read as a new lead.
    std::size_t taken = 1;
    while (taken < length && i + taken < size) {
      const std::uint8_t next = bytes[i + taken];
      const bool fits = taken == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
      if (!fits) break;
      ++taken;
    }
    if (taken == length) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    } else {
      out.append(REPLACEMENT_CHARACTER);
    }
    // Advances only past accepted bytes, so the byte that broke a sequence is examined again. It
    // is at least 1, which guarantees that the loop ends.
    i += taken;
  }
  return out;
}

namespace {

// Chooses the shortest form for the code: U+00E9 becomes C3 A9. It does not test for surrogates,
// so the caller must replace them first.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// The code point that starts at `at` of valid UTF-8, and its length in bytes.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t at) {
  auto const lead = static_cast<std::uint8_t>(text[at]);
  std::size_t const length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t k = 1; k < length && at + k < text.size(); ++k) {
    code = (code << 6) | (static_cast<std::uint8_t>(text[at + k]) & 0x3F);
  }
  return {code, length};
}

bool is_white_space(std::uint32_t code) {
  // Zero-width characters such as U+200B and U+FEFF are not in the list, so trimming leaves them
  // in place.
  return (code >= 0x09 && code <= 0x0D) || (code >= 0x1C && code <= 0x20) || code == 0x85 || code == 0xA0 ||
         code == 0x1680 || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 ||
         code == 0x202F || code == 0x205F || code == 0x3000;
}

}  // namespace

std::string decode_utf16le_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t const units = bytes.size() / 2;
  auto const unit = [&](std::size_t k) { return static_cast<std::uint32_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t const code = unit(k);
    // A high surrogate counts only with a low one right after it; the bound is tested before that
    // unit is read. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
    if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((code - 0xD800) << 10) + (unit(k + 1) - 0xDC00));
      ++k;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      // Only this unit is replaced. The unit after a lone high surrogate is still decoded on its
      // own.
      out.append(REPLACEMENT_CHARACTER);
    } else {
      append_utf8(out, code);
    }
  }
  if (bytes.size() % 2 != 0) out.append(REPLACEMENT_CHARACTER);
  return out;
}

std::string trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto const [code, length] = code_point_at(text, begin);
    if (!is_white_space(code)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Backs up over continuation bytes (10xxxxxx) to the start of the last character, so U+3000,
    // stored as E3 80 80, is tested and removed whole. Stopping at begin keeps the search inside
    // the untrimmed part.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
    if (!is_white_space(code_point_at(text, start).first)) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

std::string decode_ascii_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::uint8_t byte : bytes) {
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
    } else {
      // Replacement is per byte, so a two-byte UTF-8 character yields two replacement characters.
      out.append(REPLACEMENT_CHARACTER);
    }
  }
  return out;
}

bool is_ipv4_address(std::string_view text) {
  int parts = 0;
  while (true) {
    auto const dot = text.find('.');
    auto const part = text.substr(0, dot);
    // Three digits at most keep the number below 1000, so it cannot overflow. A lone 0 passes, but
    // 00 and 01 do not.
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int number = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      number = number * 10 + (c - '0');
    }
    if (number > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    // A trailing dot leaves empty text, and the next pass rejects it as an empty part.
    text.remove_prefix(dot + 1);
  }
  return parts == 4;
}

}  // namespace qelvo::console
