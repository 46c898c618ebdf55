// The installer's download on Windows (WinHTTP, streamed into the download folder) under Wine,
// from the loopback release server of https_tests.sh: the file name, the checks of size, digest
// and "MZ" with their messages, and no ".part" file left behind.
#include "service/updates/installer.hpp"

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/crypto.hpp"
#include "service/updates/update_messages.hpp"

namespace qelvo::service {
namespace {

namespace fs = std::filesystem;

// The `published` member below calls this while the fixture is being built, so an unset variable
// stops the test before SetUp or any download.
std::string setting(char const* name) {
  auto const* value = std::getenv(name);
  if (value == nullptr) throw std::runtime_error(std::string(name) + " is not set (run through https_tests.sh)");
  return value;
}

std::string sha256_hex(std::string const& bytes) {
  platform::Sha256 digest;
  digest.update(bytes);
  return platform::to_hex(digest.finish());
}

std::string contents(fs::path const& file) {
  // Binary mode keeps the comparison byte for byte; text mode on Windows would turn CR LF into LF.
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class InstallerDownloadTest : public ::testing::Test {
 protected:
  // The bundle variable is set before any test calls publish(), which asks ca_bundle_path() for
  // the roots of the plan.
  void SetUp() override {
    ::_putenv_s("QELVO_MIXER_CA_BUNDLE", setting("QELVO_TEST_CA_BUNDLE").c_str());
    fs::create_directories(temporary);
  }
  void TearDown() override { fs::remove_all(temporary); }

  // A plan for `bytes`, published under `name` as they are.
  InstallPlan publish(std::string const& name, std::string const& bytes) {
    // The unnamed stream is closed at the end of this statement, so the whole file is on disk
    // before the plan is returned.
    std::ofstream(published / name, std::ios::binary) << bytes;
    InstallPlan plan;
    plan.platform = plan.running_system = "windows";
    plan.architecture = "x64";
    plan.version = "1.2.0";
    plan.url = setting("QELVO_TEST_RELEASE_URL") + "/files/" + name;
    // Digest and size come from the same bytes as the file, so the plan matches its download until
    // a test alters it.
    plan.sha256 = sha256_hex(bytes);
    plan.expected_size = static_cast<long long>(bytes.size());
    plan.temporary_dir = temporary;
    plan.tls = std::make_shared<TrustedTls const>(ca_bundle_path());
    return plan;
  }

  fs::path updates() const { return temporary / "Qelvo Mixer" / "updates"; }

  fs::path const published = setting("QELVO_TEST_PUBLISHED_DIR");
  // The process id keeps parallel runs apart, and the space puts a path that needs care through
  // the download.
  fs::path const temporary = fs::temp_directory_path() / ("qelvo download " + std::to_string(GetCurrentProcessId()));
};

// Over three of the 1 MiB pieces, so that the body reaches the file in more than one.
TEST_F(InstallerDownloadTest, a_checked_installer_gets_its_name_in_the_download_folder) {
  // Two full pieces plus 12,347 bytes (12,345 and the two of "MZ") make a third, partial piece.
  auto const bytes = "MZ" + std::string(2 * DOWNLOAD_PIECE_BYTES + 12'345, 'q');
  auto const saved = download_and_verify(publish("published-name.exe", bytes));
  // The saved name is built from the plan's version; "published-name.exe" from the URL plays no
  // part.
  EXPECT_EQ(saved, updates() / "Qelvo-Mixer-Setup-1.2.0.exe");
  EXPECT_EQ(contents(saved), bytes);
  EXPECT_FALSE(fs::exists(updates() / "Qelvo-Mixer-Setup-1.2.0.exe.part"));
}

TEST_F(InstallerDownloadTest, every_failed_check_has_its_message_and_leaves_nothing) {
  struct Case {
    char const* name;
    std::string bytes;
    void (*change)(InstallPlan&);
    char const* message;
  };
  // Each case breaks one check. "MZ program" is 10 bytes, so the plans expect 11 and then 9. The
  // digest case swaps the first hex digit for one that surely differs, and the "PK" case keeps its
  // right size and digest.
  Case const cases[] = {
      {"not MZ", "PK\x03\x04 not a program", [](InstallPlan&) {}, NOT_WINDOWS_INSTALLER},
      {"one byte short", "MZ program", [](InstallPlan& plan) { ++*plan.expected_size; }, SIZE_MISMATCH},
      {"longer than published", "MZ program", [](InstallPlan& plan) { --*plan.expected_size; }, SIZE_MISMATCH},
      {"another digest", "MZ program",
       [](InstallPlan& plan) { plan.sha256[0] = plan.sha256[0] == '0' ? '1' : '0'; }, DIGEST_MISMATCH},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    auto plan = publish("case.exe", c.bytes);
    c.change(plan);
    try {
      download_and_verify(plan);
      ADD_FAILURE() << "expected: " << c.message;
    } catch (UpdateError const& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    // An empty folder rules out both the ".part" file and the final name. The cases share the
    // folder, so a leftover would show at once.
    EXPECT_TRUE(fs::is_empty(updates()));
  }
}

}  // namespace
}  // namespace qelvo::service
