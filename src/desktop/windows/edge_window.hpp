#pragma once
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/gui.hpp"
#include "desktop/windows/control_window.hpp"

namespace qelvo::desktop {

struct StartedProcess {
  HANDLE process = nullptr;
  DWORD id = 0;
};
// Starts a program from its command line, inheriting no handles; absent when it cannot start.
using ProcessStarter = std::function<std::optional<StartedProcess>(std::wstring const& command_line)>;
std::optional<StartedProcess> start_process(std::wstring const& command_line);

// The argument as CommandLineToArgvW reads it back: quoted when it holds a space, a tab or a quote.
std::wstring quoted_argument(std::wstring const& argument);

// Where msedge.exe may be, in order: App Paths in the registry (the user's, then the machine's
// 64-bit and 32-bit views), then Edge's folder under Program Files (x86), Program Files and the
// user's local application data.
std::vector<std::filesystem::path> edge_candidates();
// The first candidate that is a file.
std::optional<std::filesystem::path> find_edge();

// Edge showing `url` as an application window, with a profile of its own (its own settings, window
// size and cookies, apart from the user's browsing).
std::wstring edge_command_line(std::filesystem::path const& edge, WindowOptions const& options,
                               std::filesystem::path const& profile_dir);

struct EdgeSetup {
  std::filesystem::path profile_dir;
  std::function<std::optional<std::filesystem::path>()> find_edge = desktop::find_edge;
  ProcessStarter start = start_process;
  // Where the page opens when Edge is missing or cannot start.
  UrlOpener* browser = nullptr;
};

// The front-end in an application window of the system's Edge. The window belongs to Edge: this
// object starts it, brings it forward, watches for its end (the user closing it is a close
// request) and closes it. A WebView2 window can take its place behind WebWindow.
class EdgeAppWindow final : public WebWindow {
 public:
  EdgeAppWindow(ControlWindow& control, WindowOptions options, EdgeSetup setup, std::function<void()> destroyed);
  ~EdgeAppWindow() override;

  void show() override;
  void hide() override;
  void destroy() override;
  std::int64_t width() const override { return _width; }
  std::int64_t height() const override { return _height; }
  void on_closing(std::function<bool()> handler) override { _closing = std::move(handler); }

  void set_icon(HICON icon) { _icon = icon; }
  // Looks at Edge's window: called by a timer while Edge runs, and by tests.
  void watch();

 private:
  void launch();
  // Watches the process of the window titled as this one (an Edge that took the page over), and
  // answers that window; null when there is none.
  HWND adopt_window_titled();
  void forget();
  void close_edge_window();

  ControlWindow& _control;
  WindowOptions _options;
  EdgeSetup _setup;
  std::function<void()> _destroyed_signal;
  std::function<bool()> _closing;
  HICON _icon = nullptr;
  StartedProcess _edge;
  HWND _edge_window = nullptr;
  bool _seen = false;
  int _handover_polls = 0;
  bool _destroyed = false;
  std::int64_t _width;
  std::int64_t _height;
};

}  // namespace qelvo::desktop
