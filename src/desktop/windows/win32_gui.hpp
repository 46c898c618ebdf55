#pragma once
#include <windows.h>

#include "desktop/gui.hpp"
#include "desktop/windows/control_window.hpp"
#include "desktop/windows/edge_window.hpp"

namespace qelvo::desktop {

// The icon linked into the program (qelvo-mixer.rc).
inline constexpr int PROGRAM_ICON_ID = 1;

// Plain Win32 on the GUI thread's message loop: Edge application windows, the notification-area
// icon, and the control window that the tray, a second start and the installer talk to.
class Win32Gui final : public Gui {
 public:
  explicit Win32Gui(EdgeSetup setup);
  ~Win32Gui() override;
  std::unique_ptr<WebWindow> create_window(WindowOptions const& options) override;
  std::unique_ptr<TrayIcon> create_tray(TrayOptions options) override;
  void run(std::optional<std::filesystem::path> const& window_icon) override;
  void post(std::function<void()> task) override { _control.post(std::move(task)); }
  // WM_CLOSE to the control window (the installer's request) and the end of the session.
  void on_terminate(std::function<void()> handler) override;

  ControlWindow& control() { return _control; }

 private:
  ControlWindow _control;
  EdgeSetup _setup;
  std::vector<EdgeAppWindow*> _windows;
  int _open_windows = 0;
  std::function<void()> _terminate;
  HICON _file_icon = nullptr;
};

}  // namespace qelvo::desktop
