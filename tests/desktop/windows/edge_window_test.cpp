#include "desktop/windows/edge_window.hpp"

#include <shellapi.h>

#include <gtest/gtest.h>

#include "desktop/desktop_fakes.hpp"
#include "desktop/windows/win32_test_support.hpp"
#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

using testing::TempDir;

TEST(EdgeCommandLine, QuotesAsCommandLineToArgvWReadsBack) {
  struct Case {
    std::wstring argument;
    std::wstring quoted;
  };
  // Backslashes are doubled only where a quote follows, the closing one included. In the last row
  // two backslashes before a quote become four, and a fifth escapes the quote itself; those inside
  // the Program Files path stay single.
  Case const cases[] = {
      {L"--no-first-run", L"--no-first-run"},
      {L"", L"\"\""},
      {L"C:\\Program Files\\x.exe", L"\"C:\\Program Files\\x.exe\""},
      {L"a \"b\"", L"\"a \\\"b\\\"\""},
      {L"dir with space\\", L"\"dir with space\\\\\""},
      {L"a\\\\\"b c", L"\"a\\\\\\\\\\\"b c\""},
  };
  for (auto const& [argument, quoted] : cases) {
    EXPECT_EQ(quoted_argument(argument), quoted) << argument;
    // Read back by the system as one argument, unchanged.
    int count = 0;
    // The x.exe in front fills the place of the program name, which the system parses by different
    // rules, so the argument under test is read[1].
    auto** const read = ::CommandLineToArgvW((L"x.exe " + quoted).c_str(), &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::wstring(read[1]), argument);
    ::LocalFree(read);
  }
}

TEST(EdgeCommandLine, AppWindowWithItsOwnProfile) {
  WindowOptions const options{"Qelvo Mixer", "http://127.0.0.1:8765/?desktop=1", 1440, 900, 1024, 700, true};
  // The profile path holds a space, so the quotes go around the whole switch, name included. The
  // address has none and stays bare.
  EXPECT_EQ(edge_command_line(L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe", options,
                              L"C:\\Users\\João\\AppData\\Roaming\\Qelvo Mixer\\edge-profile"),
            L"\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" "
            L"--app=http://127.0.0.1:8765/?desktop=1 "
            L"\"--user-data-dir=C:\\Users\\João\\AppData\\Roaming\\Qelvo Mixer\\edge-profile\" "
            L"--window-size=1440,900 --no-first-run --no-default-browser-check --start-maximized");
}

// Edge's usual folders and App Paths, pointed at files of the test's own.
class EdgeLookup : public ::testing::Test {
 protected:
  // The environment variables restore themselves, but the registry key outlives the process, so it
  // is deleted here, also after a failed assertion.
  void TearDown() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, APP_PATH); }
  std::filesystem::path edge_in(wchar_t const* folder) {
    auto const path = dir.path() / folder / "Microsoft" / "Edge" / "Application" / "msedge.exe";
    std::filesystem::create_directories(path.parent_path());
    testing::write(path, "");
    return path;
  }
  static constexpr wchar_t APP_PATH[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\msedge.exe";

  // Must stay the first member: the three variables below take their folders from it, and they are
  // restored before it is destroyed.
  TempDir dir;
  testing::ScopedWideEnv x86{L"ProgramFiles(x86)", (dir / L"ProgramFiles(x86)").wstring()};
  testing::ScopedWideEnv machine{L"ProgramFiles", (dir / L"ProgramFiles").wstring()};
  testing::ScopedWideEnv user{L"LOCALAPPDATA", (dir / L"LOCALAPPDATA").wstring()};
};

// The files appear in reverse order of preference, so each new one has to win over those already
// there. A search that merely took the first file it met in another order would fail at one of the
// steps.
TEST_F(EdgeLookup, AppPathsFirstThenTheProgramFolders) {
  EXPECT_EQ(find_edge(), std::nullopt);  // Wine has no Edge
  auto const user_folder = edge_in(L"LOCALAPPDATA");
  EXPECT_EQ(find_edge(), user_folder);
  auto const machine_folder = edge_in(L"ProgramFiles");
  EXPECT_EQ(find_edge(), machine_folder);
  auto const x86_folder = edge_in(L"ProgramFiles(x86)");
  EXPECT_EQ(find_edge(), x86_folder);

  auto const registered = dir.path() / "elsewhere" / "msedge.exe";
  std::filesystem::create_directories(registered.parent_path());
  testing::write(registered, "");
  auto const value = registered.wstring();
  // The null value name sets the key's default value, where App Paths keeps the program's path.
  // The size is in bytes and counts the terminating zero.
  ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, APP_PATH, nullptr, REG_SZ, value.c_str(),
                              static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  EXPECT_EQ(find_edge(), registered);
  EXPECT_EQ(edge_candidates().front(), registered);
}

// The window's start: Edge with the command line above, else the default browser.
TEST(EdgeAppWindow, StartsEdgeOrFallsBackToTheBrowser) {
  TempDir dir;
  ControlWindow control;
  testing::RecordingBrowser browser;
  WindowOptions const options{"Qelvo Mixer", "http://127.0.0.1:8765/?desktop=1", 1500, 950, 1024, 700, true};
  std::vector<std::wstring> started;
  struct Case {
    std::optional<std::filesystem::path> edge;
    bool starts;
    std::size_t commands;
    std::size_t pages;
  };
  // No Edge: nothing is started and the page opens in the browser. Edge starts: one command and no
  // page. Edge is found but fails to start: one command, then the page in the browser as well.
  Case const cases[] = {{std::nullopt, true, 0, 1}, {L"C:\\Edge\\msedge.exe", true, 1, 0}, {L"C:\\Edge\\msedge.exe", false, 1, 1}};
  for (auto const& c : cases) {
    started.clear();
    browser.opened.clear();
    EdgeSetup setup{dir / "edge-profile", [&] { return c.edge; },
                    [&](std::wstring const& line) -> std::optional<StartedProcess> {
                      started.push_back(line);
                      if (!c.starts) return std::nullopt;
                      // A handle to the test process itself plays the started Edge: it is real,
                      // can be waited on and stays unsignalled while the test runs.
                      return StartedProcess{::OpenProcess(SYNCHRONIZE, FALSE, ::GetCurrentProcessId()), 0};
                    },
                    &browser};
    EdgeAppWindow window(control, options, setup, [] {});
    window.show();
    ASSERT_EQ(started.size(), c.commands);
    if (c.edge) EXPECT_EQ(started[0], edge_command_line(*c.edge, options, dir / "edge-profile"));
    EXPECT_EQ(browser.opened.size(), c.pages);
    if (c.pages > 0) EXPECT_EQ(browser.opened[0], "http://127.0.0.1:8765/?desktop=1");
    // The size comes from the options in all three cases, even when no Edge window exists.
    EXPECT_EQ(window.width(), 1500);
    EXPECT_EQ(window.height(), 950);
  }
}

}  // namespace
}  // namespace qelvo::desktop
