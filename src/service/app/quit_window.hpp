#pragma once
#include <functional>
#include <memory>

namespace qelvo::service {

// The window class by which another program (the installer, before it replaces the files) finds a
// running Qelvo Mixer and asks it to quit with WM_CLOSE, as the tray's "Encerrar" would.
inline constexpr wchar_t const* QUIT_WINDOW_CLASS = L"QelvoMixerQuitWindow";

// While it lives, a hidden top-level window of QUIT_WINDOW_CLASS on a thread of its own; a
// WM_CLOSE sent to it calls `on_close` on that thread (once per message: the callback only asks
// for the stop, the program quits in its own time). The window goes when this object does, so it
// outlives the program's work only by the process's exit. Nothing on systems other than Windows.
class QuitWindow {
 public:
  explicit QuitWindow(std::function<void()> on_close);
  ~QuitWindow();
  QuitWindow(QuitWindow const&) = delete;
  QuitWindow& operator=(QuitWindow const&) = delete;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace qelvo::service
