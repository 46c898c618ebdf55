/*
 * Turns a window close into a hide and carries out the tray menu's actions. The window asks
 * keep_running_in_background before it closes, and the answer depends on _quitting.
 * exit_application sets that flag and destroys the window, which asks the same handler once more,
 * so both routes save the settings.
 */
#include "desktop/desktop_app.hpp"

#include "desktop/launcher_constants.hpp"
#include "service/logging/log_setup.hpp"

namespace qelvo::desktop {

std::string tray_notice_text() {
  return std::string("O Qelvo Mixer continuará ativo na ") + tray_location() +
         ".\n\nUse o ícone do Qelvo Mixer para abrir ou encerrar o aplicativo.";
}

DesktopApp::DesktopApp(Parts parts, std::filesystem::path settings_file, Json settings, WindowSize start,
                       std::string base_url)
    : _parts(std::move(parts)),
      _settings_file(std::move(settings_file)),
      _settings(std::move(settings)),
      _start(start),
      _base_url(std::move(base_url)) {}

bool DesktopApp::keep_running_in_background() {
  record_window_size(_settings, _parts.window->width(), _parts.window->height(), _start);
  // Only a JSON true counts, so a missing key or another value shows the notice again.
  auto const notice_shown = _settings.contains("tray_notice_shown") && _settings["tray_notice_shown"] == Json(true);
  if (!notice_shown && !_quitting) {
    _parts.message->show(WINDOW_TITLE, tray_notice_text(), false);
    _settings["tray_notice_shown"] = true;
  }
  // A failed write is only logged; the window still closes or hides.
  try {
    service::atomic_write_json(_settings_file, _settings, false);
  } catch (std::exception const& error) {
    service::logger(service::DESKTOP_LOGGER)->warn("Não foi possível gravar {}: {}", _settings_file.string(), error.what());
  }
  if (_quitting) return true;
  _parts.window->hide();
  return false;
}

void DesktopApp::exit_application() {
  // Set before destroy(), whose closing handler would otherwise hide the window and veto the
  // close.
  _quitting = true;
  if (_parts.stop_server) _parts.stop_server();
  if (_parts.tray != nullptr) _parts.tray->stop();
  _parts.window->destroy();
}

void DesktopApp::open_window() { _parts.window->show(); }

void DesktopApp::open_monitor() { _parts.browser->open(_base_url + "/monitor"); }

std::vector<TrayMenuItem> DesktopApp::tray_menu() {
  return {{MENU_OPEN_WINDOW, [this] { open_window(); }, true},
          {MENU_OPEN_MONITOR, [this] { open_monitor(); }, false},
          {"", {}, false},
          {MENU_QUIT, [this] { exit_application(); }, false}};
}

}  // namespace qelvo::desktop
