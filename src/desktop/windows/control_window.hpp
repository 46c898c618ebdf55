#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace qelvo::desktop {

// The class (and title) of the program's hidden top-level window. Other programs find the running
// application by it: the installer sends it WM_CLOSE to quit as "Encerrar" does, and a second start
// posts it OPEN_WINDOW_MESSAGE.
inline constexpr wchar_t CONTROL_WINDOW_CLASS[] = L"QelvoMixerDesktopControl";

// Posted by a second start: show the window again.
inline constexpr UINT OPEN_WINDOW_MESSAGE = WM_APP + 1;
// The notification-area icon's callback.
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 2;
// A task posted from any thread (ControlWindow::post).
inline constexpr UINT POSTED_TASK_MESSAGE = WM_APP + 3;

// A hidden, never shown top-level window that receives what the GUI thread is told: posted tasks,
// the tray's clicks, menu commands, timers, WM_CLOSE. Made and used on the GUI thread only, except
// post().
class ControlWindow {
 public:
  using Handler = std::function<LRESULT(WPARAM, LPARAM)>;

  ControlWindow();
  ControlWindow(ControlWindow const&) = delete;
  ControlWindow& operator=(ControlWindow const&) = delete;
  ~ControlWindow();

  HWND handle() const { return _window; }
  // Answers `message` with `handler` instead of the default processing.
  void on(UINT message, Handler handler) { _handlers[message] = std::move(handler); }
  // Runs `task` on the GUI thread; from any thread.
  void post(std::function<void()> task);

  // Dispatches messages until WM_QUIT.
  static void run_loop();

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void run_posted();

  HWND _window = nullptr;
  std::map<UINT, Handler> _handlers;
  std::mutex _tasks_mutex;
  std::deque<std::function<void()>> _tasks;
};

}  // namespace qelvo::desktop
