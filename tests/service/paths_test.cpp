/*
 * Checks how the data and log folders are chosen from environment variables, and how a port is
 * read from text. An explicit override wins; without one, desktop mode uses a folder under the
 * user's profile, and otherwise the resource folder is used. The tests point the variables at
 * temporary folders, so the expected paths do not depend on the machine.
 */
#include "service/storage/paths.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
namespace fs = std::filesystem;

// The variable that names the user's home folder.
#if defined(_WIN32)
constexpr char const* HOME_VARIABLE = "USERPROFILE";
#else
constexpr char const* HOME_VARIABLE = "HOME";
#endif

// The spaces and the tab around the path are trimmed, and both missing levels, a and then b, are
// created.
TEST(application_data_dir, uses_the_override_and_creates_it) {
  TempDir temp;
  ScopedEnv data("QELVO_MIXER_DATA_DIR", "  " + (temp / "a/b").string() + "\t");
  EXPECT_EQ(application_data_dir(), temp / "a/b");
  EXPECT_TRUE(fs::is_directory(temp / "a/b"));
}

TEST(application_data_dir, expands_a_leading_tilde) {
  TempDir home;
  ScopedEnv home_env(HOME_VARIABLE, home.path().string());
  ScopedEnv data("QELVO_MIXER_DATA_DIR", "~/x");
  EXPECT_EQ(application_data_dir(), home / "x");
  EXPECT_TRUE(fs::is_directory(home / "x"));
}

// The platform variables are unset as well, so that the home folder alone decides the desktop path
// until a block sets one of them.
TEST(application_data_dir, treats_a_blank_override_as_unset) {
  TempDir home, resources;
  ScopedEnv home_env(HOME_VARIABLE, home.path().string());
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv appdata("APPDATA", std::nullopt);
  ScopedEnv resource_env("QELVO_MIXER_RESOURCE_DIR", resources.path().string());
  ScopedEnv data("QELVO_MIXER_DATA_DIR", "   ");
  {
    ScopedEnv desktop("QELVO_MIXER_DESKTOP", std::nullopt);
    EXPECT_EQ(application_data_dir(), resources.path());
  }
  {
    ScopedEnv desktop("QELVO_MIXER_DESKTOP", "1");
#if defined(_WIN32)
    // Without APPDATA, the roaming folder of the user's profile.
    EXPECT_EQ(application_data_dir(), home / "AppData/Roaming/Qelvo Mixer");
    ScopedEnv appdata_set("APPDATA", (home / "Roaming Elsewhere").string());
    EXPECT_EQ(application_data_dir(), home / "Roaming Elsewhere/Qelvo Mixer");
#else
    EXPECT_EQ(application_data_dir(), home / ".local/share/Qelvo Mixer");
    // This value is trimmed and its tilde expanded like the override, but the application's own
    // folder name is added to it. The override itself is used exactly as the data folder.
    ScopedEnv xdg_set("XDG_DATA_HOME", " ~/data ");
    EXPECT_EQ(application_data_dir(), home / "data/Qelvo Mixer");
#endif
  }
  {
    ScopedEnv desktop("QELVO_MIXER_DESKTOP", "yes");  // only "1" means the desktop
    EXPECT_EQ(application_data_dir(), resources.path());
  }
}

TEST(application_logs_dir, uses_the_override_else_logs_under_the_data_dir) {
  TempDir temp;
  ScopedEnv data("QELVO_MIXER_DATA_DIR", temp.path().string());
  {
    // A blank value counts as unset here too, so the folder falls back to "logs" inside the data
    // folder.
    ScopedEnv logs("QELVO_MIXER_LOG_DIR", " ");
    EXPECT_EQ(application_logs_dir(), temp / "logs");
  }
  ScopedEnv logs("QELVO_MIXER_LOG_DIR", (temp / "elsewhere").string());
  EXPECT_EQ(application_logs_dir(), temp / "elsewhere");
  EXPECT_TRUE(fs::is_directory(temp / "elsewhere"));
}

// A regular file stands where a parent folder would be needed, so creation must fail. The error
// reaches the caller, and no other folder is quietly used instead.
TEST(application_data_dir, passes_on_a_directory_that_cannot_be_made) {
  TempDir temp;
  std::ofstream(temp / "file") << "x";
  ScopedEnv data("QELVO_MIXER_DATA_DIR", (temp / "file/below").string());
  EXPECT_THROW(application_data_dir(), fs::filesystem_error);
}

// The full 16-bit range is accepted, including 0. The value 65536 must be refused, as narrowing it
// to 16 bits would give 0. Signs are refused, unlike in whole_number, which reads "+4" as 4.
TEST(port_number, takes_plain_decimal_ports_only) {
  struct Case {
    std::string_view text;
    std::optional<std::uint16_t> port;
  };
  Case const cases[] = {{"8765", 8765}, {"0", 0},           {"65535", 65535},     {"65536", std::nullopt},
                        {"", std::nullopt}, {"+8080", std::nullopt}, {"-1", std::nullopt}, {"80a", std::nullopt},
                        {"0x50", std::nullopt}};
  for (auto const& c : cases) EXPECT_EQ(port_number(c.text), c.port) << c.text;
}

}  // namespace
}  // namespace qelvo::service
