#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop/gui.hpp"
#include "desktop/native_message.hpp"
#include "desktop/window_settings.hpp"

namespace qelvo::desktop {

// Where the tray notice says the application keeps running.
constexpr char const* tray_location() {
#if defined(__APPLE__)
  return "barra de menus do macOS";
#elif defined(_WIN32)
  return "bandeja do Windows";
#else
  return "bandeja do sistema";
#endif
}

std::string tray_notice_text();

// The window and tray behaviour once the service is up: closing only hides the window, the tray
// shows it again or quits.
class DesktopApp {
 public:
  struct Parts {
    WebWindow* window = nullptr;
    TrayIcon* tray = nullptr;
    NativeMessage* message = nullptr;
    UrlOpener* browser = nullptr;
    std::function<void()> stop_server;
  };

  DesktopApp(Parts parts, std::filesystem::path settings_file, Json settings, WindowSize start, std::string base_url);

  // The closing handler: saves the size, shows the tray notice once, and hides the window unless
  // the application is quitting. Answers whether the close goes ahead.
  bool keep_running_in_background();
  // "Encerrar".
  void exit_application();
  // "Abrir Qelvo Mixer".
  void open_window();
  // "Abrir Monitor no navegador".
  void open_monitor();

  // The menu's actions call back into this object, so the tray is made after it.
  std::vector<TrayMenuItem> tray_menu();
  void attach_tray(TrayIcon* tray) { _parts.tray = tray; }
  bool quitting() const { return _quitting; }
  Json const& settings() const { return _settings; }

 private:
  Parts _parts;
  std::filesystem::path _settings_file;
  Json _settings;
  WindowSize _start;
  std::string _base_url;
  std::atomic<bool> _quitting{false};
};

}  // namespace qelvo::desktop
