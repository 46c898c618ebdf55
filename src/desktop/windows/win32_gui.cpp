/*
 * Ties the windows, the tray and the message loop to one control window. Callers own the windows
 * and _windows keeps plain pointers, so a window must outlive the calls that walk the list. The
 * loop ends when the last open window reports its destruction.
 */
#include "desktop/windows/win32_gui.hpp"

#include "desktop/windows/notify_tray.hpp"

namespace qelvo::desktop {

Win32Gui::Win32Gui(EdgeSetup setup) : _setup(std::move(setup)) {
  _control.on(OPEN_WINDOW_MESSAGE, [this](WPARAM, LPARAM) -> LRESULT {
    for (auto* window : _windows) window->show();
    return 0;
  });
}

Win32Gui::~Win32Gui() {
  // The program's own icon from LoadIconW is shared and must not be destroyed.
  if (_file_icon != nullptr) ::DestroyIcon(_file_icon);
}

std::unique_ptr<WebWindow> Win32Gui::create_window(WindowOptions const& options) {
  ++_open_windows;
  auto window = std::make_unique<EdgeAppWindow>(_control, options, _setup, [this] {
    if (--_open_windows == 0) ::PostQuitMessage(0);
  });
  _windows.push_back(window.get());
  return window;
}

std::unique_ptr<TrayIcon> Win32Gui::create_tray(TrayOptions options) {
  return std::make_unique<NotifyTray>(_control, std::move(options));
}

void Win32Gui::run(std::optional<std::filesystem::path> const& window_icon) {
  if (window_icon) {
    _file_icon = static_cast<HICON>(
        ::LoadImageW(nullptr, window_icon->wstring().c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
  }
  auto* icon = _file_icon;
  // Also reached when the icon file could not be loaded.
  if (icon == nullptr) icon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON_ID));
  for (auto* window : _windows) {
    window->set_icon(icon);
    window->show();
  }
  // With no open window, nothing would post the quit message.
  if (_open_windows > 0) ControlWindow::run_loop();
}

void Win32Gui::on_terminate(std::function<void()> handler) {
  _terminate = std::move(handler);
  // Default processing would destroy the control window.
  _control.on(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
    if (_terminate) _terminate();
    return 0;
  });
  _control.on(WM_QUERYENDSESSION, [](WPARAM, LPARAM) -> LRESULT { return TRUE; });
  _control.on(WM_ENDSESSION, [this](WPARAM ending, LPARAM) -> LRESULT {
    // `ending` is false when the session's end was cancelled.
    if (ending && _terminate) _terminate();
    return 0;
  });
}

}  // namespace qelvo::desktop
