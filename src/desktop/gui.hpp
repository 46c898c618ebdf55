#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/tray_image.hpp"

namespace qelvo::desktop {

// The embedded web-view window. Its operations run on the GUI thread.
class WebWindow {
 public:
  virtual ~WebWindow() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Closes it for good; the closing handler is asked first.
  virtual void destroy() = 0;
  // The current size in pixels.
  virtual std::int64_t width() const = 0;
  virtual std::int64_t height() const = 0;
  // Asked on every close request; false vetoes the close.
  virtual void on_closing(std::function<bool()> handler) = 0;
};

struct WindowOptions {
  std::string title;
  std::string url;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t min_width = 0;
  std::int64_t min_height = 0;
  bool maximized = false;
};

struct TrayMenuItem {
  std::string label;  // empty for a separator
  std::function<void()> action;
  bool is_default = false;
};

struct TrayOptions {
  std::string name;
  std::string tooltip;
  RgbaImage picture;
  std::vector<TrayMenuItem> menu;
};

// The icon beside the clock, started without blocking the caller.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual void start() = 0;
  // From any thread, any number of times.
  virtual void stop() = 0;
};

// Opens an address in the user's default browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual void open(std::string const& url) = 0;
};

// The window toolkit: it makes the window and the tray, and runs the GUI loop.
class Gui {
 public:
  virtual ~Gui() = default;
  virtual std::unique_ptr<WebWindow> create_window(WindowOptions const& options) = 0;
  virtual std::unique_ptr<TrayIcon> create_tray(TrayOptions options) = 0;
  // Runs on this thread until the last window is destroyed.
  virtual void run(std::optional<std::filesystem::path> const& window_icon) = 0;
  // Runs `task` on the GUI thread (menu actions may come from elsewhere).
  virtual void post(std::function<void()> task) = 0;
  // Runs `handler` on the GUI thread when the system asks the program to end (SIGTERM, SIGINT).
  virtual void on_terminate(std::function<void()> handler) = 0;
};

}  // namespace qelvo::desktop
