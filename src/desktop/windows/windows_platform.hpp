#pragma once
#include "desktop/launcher.hpp"
#include "desktop/other_platforms.hpp"
#include "desktop/windows/edge_window.hpp"

namespace qelvo::desktop {

// The Win32 calls themselves.
class SystemWin32Api final : public Win32Api {
 public:
  Handle create_mutex(std::wstring const& name) override;
  std::uint32_t last_error() override;
  Handle find_window(std::wstring const& title) override;
  void show_window(Handle window, int command) override;
  void set_foreground_window(Handle window) override;
  void set_app_user_model_id(std::wstring const& id) override;
  void message_box(std::wstring const& title, std::wstring const& text, std::uint32_t flags) override;
};

// The user's default browser, through ShellExecuteW.
class ShellUrlOpener final : public UrlOpener {
 public:
  void open(std::string const& url) override;
};

// Asks the running instance (its control window) to show its window; false when none runs.
bool ask_running_instance_to_open();

// The folder of Edge's own profile for the application window.
std::filesystem::path edge_profile_dir();

// Windows: the named mutex, MessageBoxW, an Edge application window and the notification-area icon.
class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(Win32Api& api) : _api(api), _message(api) {}
  bool acquire_single_instance() override;
  // The other instance's window restored and brought forward, and the instance asked to show it,
  // as its window may be closed (the program then lives in the tray).
  void focus_existing_window() override;
  NativeMessage& message() override { return _message; }
  std::unique_ptr<Gui> gui() override;
  UrlOpener& browser() override { return _browser; }

 private:
  Win32Api& _api;
  Win32Message _message;
  ShellUrlOpener _browser;
};

}  // namespace qelvo::desktop
