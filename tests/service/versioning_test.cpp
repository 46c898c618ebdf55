/*
 * Covers the steps from a version text to an installer name: splitting versions into numbers,
 * comparing them, naming the machine's architecture and choosing the file name. The comparison
 * cases rest on the same number rules as the splitting cases. Apart from the two checks on the
 * host itself, the inputs are plain strings in tables.
 */
#include "service/updates/versioning.hpp"

#include <gtest/gtest.h>

#include "service/updates/installer_files.hpp"
#include "service/updates/platform_info.hpp"
#include "service/updates/update_messages.hpp"
#include "support/expect_error.hpp"

namespace qelvo::service {
namespace {

using Numbers = std::vector<std::uint64_t>;

TEST(normalize_version, keeps_the_numbers_of_the_release_part) {
  struct Case {
    std::string_view text;
    Numbers numbers;
  };
  // The text is cut at the first '-' or '+', then split at dots. Digits within a piece are joined
  // across letters, so "2rc1" gives 21, and a piece without digits gives 0. A number too large for
  // 64 bits stays at the maximum instead of wrapping round.
  Case const cases[] = {
      {"1.10.2-beta+7", {1, 10, 2}},
      {"v2", {2}},
      {"1.2rc1", {1, 21}},
      {"", {0}},
      {"  Vv3.4  ", {3, 4}},
      {"1.2+build-5", {1, 2}},
      {"0.1.0-dev", {0, 1, 0}},
      {"1..x", {1, 0, 0}},
      {"99999999999999999999999.1", {UINT64_MAX, 1}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalize_version(c.text), c.numbers);
  }
}

TEST(version_less_than, compares_piece_by_piece_with_zeros_added) {
  struct Case {
    std::string_view left, right;
    bool less;
  };
  // Pieces compare as numbers, so 9 is less than 10. The shorter list is filled with zeros, which
  // makes 1.2 and 1.2.0 equal, and a suffix such as -beta does not rank below its release.
  Case const cases[] = {
      {"1.2", "1.2.0", false},   {"1.2.0", "1.2", false},       {"1.9", "1.10", true},
      {"1.10", "1.9", false},    {"1.2.3-beta", "1.2.3", false}, {"1.2.3", "1.2.3-beta", false},
      {"0.1.0-dev", "v0.2", true}, {"1.4.0", "1.4.0", false},    {"", "0.0.1", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.left) + " < " + std::string(c.right));
    EXPECT_EQ(version_less_than(c.left, c.right), c.less);
  }
}

TEST(release_architecture, names_the_machine_as_the_release_service_does) {
  struct Case {
    std::string_view machine, name;
  };
  Case const cases[] = {{"arm64", "arm64"}, {"AArch64", "arm64"}, {"x64", "x64"},     {"AMD64", "x64"},
                        {" x86_64\n", "x64"}, {"riscv64", "riscv64"}, {"I686", "i686"}, {"  ", "unknown"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(_architecture_name(c.machine), c.name);
  }
  // These two ask about the host: the first expects Linux, the second only some name, as the
  // architecture differs between machines.
  EXPECT_EQ(release_platform(), "linux");
  EXPECT_FALSE(release_architecture().empty());
}

TEST(installer_file_name, follows_the_platform) {
  struct Case {
    std::string_view platform, version, architecture, published, name;
  };
  // Windows ignores the published name. macOS keeps its last path component, after either kind of
  // slash, if that ends in .dmg in any letter case; otherwise the name is built from version and
  // architecture. Characters such as spaces, slashes and '+' are dropped from the version, while
  // dots stay.
  Case const cases[] = {
      {"windows", "1.2.3", "x64", "whatever.msi", "Qelvo-Mixer-Setup-1.2.3.exe"},
      {"windows", "v1.2 beta/../x", "x64", "", "Qelvo-Mixer-Setup-v1.2beta..x.exe"},
      {"macos", "1.2.3", "arm64", "Qelvo Mixer 1.2.3.dmg", "Qelvo Mixer 1.2.3.dmg"},
      {"macos", "1.2.3", "arm64", "../../etc/evil.DMG", "evil.DMG"},
      {"macos", "1.2.3", "arm64", "..\\..\\evil.dmg", "evil.dmg"},
      {"macos", "1.2.3", "arm64", "Qelvo.pkg", "Qelvo-Mixer-1.2.3-arm64.dmg"},
      {"macos", "1.2.3+é", "x64", "", "Qelvo-Mixer-1.2.3-x64.dmg"},
      {"macos", "1.2.3", "x64", "folder.dmg/", "folder.dmg"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.published);
    EXPECT_EQ(installer_file_name(c.platform, c.version, c.architecture, c.published), c.name);
  }
  testing::expect_error<UpdateError>([] { installer_file_name("linux", "1.0", "x64", "a.dmg"); },
                                     "Atualização automática não é suportada em linux.");
}

}  // namespace
}  // namespace qelvo::service
