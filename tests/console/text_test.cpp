/*
 * Pins where the lossy text decoders put U+FFFD instead of failing on bad bytes.
 */
#include "console/protocol/text.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::hex;

TEST(decode_utf8_lossy, replaces_each_maximal_invalid_subpart_once) {
  struct Case {
    std::string_view name, bytes, text;
  };
  // E2 82 is a valid start, so it becomes one mark and A survives; 80 cannot follow E0, so each of
  // those three bytes gets its own. The explicit length keeps the text after NUL.
  const Case cases[] = {
      {"empty", "", ""},
      {"ASCII and NUL kept", "41 00 7F", std::string_view("A\0\x7F", 3)},
      {"two-byte letter", "41 C3 A7", "Aç"},
      {"four-byte sequence", "F0 9F 98 80", "\U0001F600"},
      {"lone continuation", "80", "\uFFFD"},
      {"truncated at the end", "C3", "\uFFFD"},
      {"truncated four-byte sequence", "F0 9F 98", "\uFFFD"},
      {"broken by ASCII", "E2 82 41", "\uFFFDA"},
      {"overlong two-byte form", "C0 80", "\uFFFD\uFFFD"},
      {"overlong three-byte form", "E0 80 80", "\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "ED A0 80", "\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "F4 90 80 80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"never-valid lead bytes", "F5 80 FF FE 41", "\uFFFD\uFFFD\uFFFD\uFFFDA"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_utf8_lossy(hex(c.bytes)), c.text);
  }
}

TEST(decode_ascii_lossy, replaces_every_byte_above_0x7f) {
  // C3 A7 is valid UTF-8 but two bytes above 0x7F, so it gives two marks here.
  EXPECT_EQ(decode_ascii_lossy(hex("56 54 7F 80 C3 A7")), "VT\x7F\uFFFD\uFFFD\uFFFD");
}

}  // namespace
}  // namespace qelvo::console
