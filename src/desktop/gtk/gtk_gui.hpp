#pragma once
#include "desktop/gui.hpp"

namespace qelvo::desktop {

// WebKitGTK windows and the Ayatana tray on the GTK main loop. GTK must be initialised.
class GtkGui final : public Gui {
 public:
  std::unique_ptr<WebWindow> create_window(WindowOptions const& options) override;
  std::unique_ptr<TrayIcon> create_tray(TrayOptions options) override;
  void run(std::optional<std::filesystem::path> const& window_icon) override;
  void post(std::function<void()> task) override;
  void on_terminate(std::function<void()> handler) override;

 private:
  std::vector<WebWindow*> _windows;
  std::function<void()> _terminate;
};

// Runs `task` on the GTK main loop.
void post_to_gtk(std::function<void()> task);

}  // namespace qelvo::desktop
