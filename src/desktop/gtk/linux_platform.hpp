#pragma once
#include "desktop/launcher.hpp"
#include "desktop/single_instance.hpp"

namespace qelvo::desktop {

// The ERROR log line, and a GTK message dialog too when a display is available.
class GtkMessage final : public NativeMessage {
 public:
  explicit GtkMessage(bool display) : _display(display) {}
  void show(std::string const& title, std::string const& message, bool error) override;

 private:
  bool _display;
};

// The desktop's handler for the address, through GIO.
class GioUrlOpener final : public UrlOpener {
 public:
  void open(std::string const& url) override;
};

// Linux desktops: flock instance lock, GTK dialogs, WebKitGTK window, Ayatana tray.
class LinuxPlatform final : public Platform {
 public:
  LinuxPlatform();
  bool acquire_single_instance() override;
  // Linux desktops give no way to raise another program's window reliably; nothing is done.
  void focus_existing_window() override {}
  NativeMessage& message() override { return _message; }
  std::unique_ptr<Gui> gui() override;
  UrlOpener& browser() override { return _browser; }

 private:
  bool _display;
  InstanceLock _lock;
  GtkMessage _message;
  GioUrlOpener _browser;
};

}  // namespace qelvo::desktop
