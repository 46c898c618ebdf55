#pragma once
#include <cstdint>
#include <string>

#include "desktop/native_message.hpp"
#include "desktop/process_runner.hpp"

namespace qelvo::desktop {

// The few Windows calls the launcher makes, so that their use is written and tested everywhere.
class Win32Api {
 public:
  using Handle = std::uintptr_t;  // 0 is no handle
  virtual ~Win32Api() = default;
  virtual Handle create_mutex(std::wstring const& name) = 0;  // CreateMutexW, not initially owned
  virtual std::uint32_t last_error() = 0;                     // GetLastError
  virtual Handle find_window(std::wstring const& title) = 0;  // FindWindowW(nullptr, title)
  virtual void show_window(Handle window, int command) = 0;   // ShowWindow
  virtual void set_foreground_window(Handle window) = 0;      // SetForegroundWindow
  virtual void set_app_user_model_id(std::wstring const& id) = 0;
  virtual void message_box(std::wstring const& title, std::wstring const& text, std::uint32_t flags) = 0;
};

inline constexpr std::uint32_t ERROR_ALREADY_EXISTS_CODE = 183;
inline constexpr int SW_RESTORE_COMMAND = 9;
inline constexpr std::uint32_t MB_ICON_ERROR = 0x10;
inline constexpr std::uint32_t MB_ICON_INFORMATION = 0x40;

// UTF-8 to UTF-16, as the wide Windows calls take it.
std::wstring widened(std::string const& text);

// QELVO_MIXER_MUTEX_NAME, else the per-session default.
std::string mutex_name();

// Groups the process's windows and taskbar entries under the application's own identifier.
void set_windows_app_identity(Win32Api& api);

// True when this process made the named mutex (the handle stays open for the process's life).
bool acquire_windows_instance(Win32Api& api, std::string const& mutex_name);
void focus_windows_instance(Win32Api& api);

class Win32Message final : public NativeMessage {
 public:
  explicit Win32Message(Win32Api& api) : _api(api) {}
  void show(std::string const& title, std::string const& message, bool error) override;

 private:
  Win32Api& _api;
};

inline constexpr char const* OSASCRIPT = "/usr/bin/osascript";
// The text with a backslash put before every backslash and double quote, for an AppleScript string.
std::string osascript_escaped(std::string const& text);

// display alert through osascript, at most 20 s; the log takes the message when that fails.
class OsascriptMessage final : public NativeMessage {
 public:
  explicit OsascriptMessage(ProcessRunner& runner) : _runner(runner) {}
  void show(std::string const& title, std::string const& message, bool error) override;

 private:
  ProcessRunner& _runner;
};

void focus_macos_instance(ProcessRunner& runner);

}  // namespace qelvo::desktop
