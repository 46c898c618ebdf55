/*
 * Tests the macOS and Windows parts of the desktop code on any POSIX build, by replacing the
 * process runner and the Win32 calls with recorders. The recorders note the arguments in order and
 * return preset results, so the tests compare exact command lines and call sequences. Only the
 * POSIX process runner is tested with real child processes.
 */
#include "desktop/other_platforms.hpp"

#include <gtest/gtest.h>

#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

// Starts nothing: it keeps the arguments and time limit of each run at the same index in two
// lists, and returns the preset result.
class RecordingRunner final : public ProcessRunner {
 public:
  bool run(std::vector<std::string> const& arguments, std::chrono::milliseconds limit) override {
    runs.push_back(arguments);
    limits.push_back(limit);
    return succeeds;
  }
  std::vector<std::vector<std::string>> runs;
  std::vector<std::chrono::milliseconds> limits;
  bool succeeds = true;
};

// Writes most calls as one line of text each, so a single comparison checks names, arguments and
// order. Reading the last error leaves no line. The handles are nonzero by default, which stands
// for success, and a test sets 0 to make a call fail.
class RecordingWin32 final : public Win32Api {
 public:
  Handle create_mutex(std::wstring const& name) override {
    calls.push_back(L"CreateMutexW " + name);
    return mutex_handle;
  }
  std::uint32_t last_error() override { return error; }
  Handle find_window(std::wstring const& title) override {
    calls.push_back(L"FindWindowW " + title);
    return window_handle;
  }
  void show_window(Handle window, int command) override {
    calls.push_back(L"ShowWindow " + std::to_wstring(window) + L" " + std::to_wstring(command));
  }
  void set_foreground_window(Handle window) override {
    calls.push_back(L"SetForegroundWindow " + std::to_wstring(window));
  }
  void set_app_user_model_id(std::wstring const& id) override { calls.push_back(L"AppUserModelID " + id); }
  void message_box(std::wstring const& title, std::wstring const& text, std::uint32_t flags) override {
    calls.push_back(L"MessageBoxW " + title + L"|" + text + L"|" + std::to_wstring(flags));
  }

  Handle mutex_handle = 0x44;
  Handle window_handle = 0x77;
  std::uint32_t error = 0;
  std::vector<std::wstring> calls;
};

TEST(Osascript, EscapesBackslashesAndQuotes) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // Each backslash and each quote gains exactly one backslash. The fourth case shows why order
  // matters when replacing in two passes: doing quotes first would double the backslash just
  // added, leaving the quote bare and ending the AppleScript string early. Text beyond ASCII
  // passes unchanged.
  Case const cases[] = {
      {"plain", "plain"},
      {R"(say "hi")", R"(say \"hi\")"},
      {R"(C:\dir\)", R"(C:\\dir\\)"},
      {R"(\")", R"(\\\")"},
      {"ação ✓", "ação ✓"},
  };
  for (auto const& [text, escaped] : cases) EXPECT_EQ(osascript_escaped(text), escaped) << text;
}

TEST(Osascript, AlertScriptAndTimeLimit) {
  RecordingRunner runner;
  OsascriptMessage message(runner);
  message.show("Qelvo \"Mixer\"", "falhou em C:\\x", true);
  message.show("Qelvo Mixer", "ok", false);
  ASSERT_EQ(runner.runs.size(), 2u);
  // The script is a single argument after -e, with no shell between, so AppleScript's own quoting
  // is the only one needed. Title and text are both escaped.
  EXPECT_EQ(runner.runs[0], (std::vector<std::string>{
                                "/usr/bin/osascript", "-e",
                                R"(display alert "Qelvo \"Mixer\"" message "falhou em C:\\x" as critical)"}));
  EXPECT_EQ(runner.runs[1][2], R"(display alert "Qelvo Mixer" message "ok" as informational)");
  EXPECT_EQ(runner.limits[0], std::chrono::seconds(20));

  // Only the runs are cleared. The limits still hold the two alerts' entries, hence back() below.
  runner.runs.clear();
  focus_macos_instance(runner);
  EXPECT_EQ(runner.runs[0], (std::vector<std::string>{"/usr/bin/osascript", "-e",
                                                      R"(tell application "Qelvo Mixer" to activate)"}));
  EXPECT_EQ(runner.limits.back(), std::chrono::seconds(5));
}

TEST(PosixProcessRunner, ReportsStartFailuresAndTimeouts) {
  PosixProcessRunner runner;
  EXPECT_TRUE(runner.run({"/bin/true"}, std::chrono::seconds(5)));
  EXPECT_FALSE(runner.run({"/nonexistent/osascript", "-e", "x"}, std::chrono::seconds(5)));
  // Success means that the process started and finished within its limit; the exit status of 3
  // does not matter.
  EXPECT_TRUE(runner.run({"/bin/sh", "-c", "exit 3"}, std::chrono::seconds(5)));  // it ran to its end
  auto const started = std::chrono::steady_clock::now();
  // The child would sleep for 30 seconds. Returning in under 10 shows that the runner does not
  // wait for it after the limit has passed.
  EXPECT_FALSE(runner.run({"/bin/sleep", "30"}, std::chrono::milliseconds(100)));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(Win32Instance, MutexDecidesTheOnlyInstance) {
  struct Case {
    Win32Api::Handle handle;
    std::uint32_t error;
    bool only;
  };
  // A valid handle alone is not enough: with error 183 the answer turns to false, while error 5
  // leaves it true. A zero handle gives false even without an error, so a failed call never passes
  // for the only instance.
  Case const cases[] = {{0x44, 0, true}, {0x44, 183, false}, {0, 0, false}, {0x44, 5, true}};
  for (auto const& [handle, error, only] : cases) {
    RecordingWin32 api;
    api.mutex_handle = handle;
    api.error = error;
    EXPECT_EQ(acquire_windows_instance(api, "Local\\QelvoMixerDesktopApplication"), only) << handle << " " << error;
    EXPECT_EQ(api.calls.front(), L"CreateMutexW Local\\QelvoMixerDesktopApplication");
  }
}

TEST(Win32Instance, MutexNameAndIdentity) {
  {
    // The inner scope ends this setting before the next one is made for the same variable.
    testing::ScopedEnv unset("QELVO_MIXER_MUTEX_NAME", std::nullopt);
    EXPECT_EQ(mutex_name(), "Local\\QelvoMixerDesktopApplication");
  }
  testing::ScopedEnv named("QELVO_MIXER_MUTEX_NAME", "Local\\Other");
  EXPECT_EQ(mutex_name(), "Local\\Other");
  RecordingWin32 api;
  set_windows_app_identity(api);
  EXPECT_EQ(api.calls, std::vector<std::wstring>{L"AppUserModelID QelvoMixer.Desktop"});
}

TEST(Win32Instance, FocusRestoresTheWindowOrDoesNothing) {
  RecordingWin32 api;
  focus_windows_instance(api);
  // The recorder prints handles in decimal, so 119 is the 0x77 preset above. The window is shown
  // before it is brought to the front.
  EXPECT_EQ(api.calls, (std::vector<std::wstring>{L"FindWindowW Qelvo Mixer", L"ShowWindow 119 9",
                                                  L"SetForegroundWindow 119"}));
  api.calls.clear();
  // With no window found, the search must be the only call, as there is no handle to pass on.
  api.window_handle = 0;
  focus_windows_instance(api);
  EXPECT_EQ(api.calls, std::vector<std::wstring>{L"FindWindowW Qelvo Mixer"});
}

TEST(Win32Message, IconFlagsFollowTheKind) {
  RecordingWin32 api;
  Win32Message message(api);
  message.show("Qelvo Mixer", "não", true);
  message.show("Qelvo Mixer", "ok", false);
  // The UTF-8 text must arrive as wide characters, with the two bytes of "ã" joined into one. The
  // flag is 16 for an error and 64 otherwise.
  EXPECT_EQ(api.calls, (std::vector<std::wstring>{L"MessageBoxW Qelvo Mixer|n\u00e3o|16", L"MessageBoxW Qelvo Mixer|ok|64"}));
}

}  // namespace
}  // namespace qelvo::desktop
