#pragma once
#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "desktop/gui.hpp"
#include "desktop/windows/control_window.hpp"

namespace qelvo::desktop {

// The command id of the menu item at `index` (ids start at 1: 0 means no choice).
inline constexpr UINT tray_command_id(std::size_t index) { return static_cast<UINT>(index + 1); }

// A 32-bit icon of the picture, for the tray and the windows; null when it cannot be made.
HICON icon_of(RgbaImage const& picture);

// The notification-area icon (Shell_NotifyIconW) with its pop-up menu, on the control window: a
// left click takes the default item, a right click opens the menu, whose items come back as
// WM_COMMAND with tray_command_id(index).
class NotifyTray final : public TrayIcon {
 public:
  NotifyTray(ControlWindow& control, TrayOptions options);
  ~NotifyTray() override;
  void start() override;
  void stop() override;

  HMENU menu() const { return _menu; }

 private:
  NOTIFYICONDATAW icon_data(UINT flags) const;
  void add();
  void run_item(UINT id);
  void show_menu();

  ControlWindow& _control;
  TrayOptions _options;
  HMENU _menu = nullptr;
  HICON _icon = nullptr;
  std::atomic<bool> _shown{false};
};

}  // namespace qelvo::desktop
