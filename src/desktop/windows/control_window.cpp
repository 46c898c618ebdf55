#include "desktop/windows/control_window.hpp"

#include <stdexcept>

namespace qelvo::desktop {

ControlWindow::ControlWindow() {
  auto* const instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &ControlWindow::procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = CONTROL_WINDOW_CLASS;
  // A class registered by an earlier ControlWindow of this process is fine.
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    throw std::runtime_error("RegisterClassExW falhou: " + std::to_string(::GetLastError()));
  }
  // Top-level rather than message-only, so that FindWindowW(CONTROL_WINDOW_CLASS, nullptr) finds it;
  // a tool window that is never shown stays out of the taskbar and Alt+Tab.
  _window = ::CreateWindowExW(WS_EX_TOOLWINDOW, CONTROL_WINDOW_CLASS, CONTROL_WINDOW_CLASS, WS_POPUP, 0, 0, 0, 0,
                              nullptr, nullptr, instance, this);
  if (_window == nullptr) throw std::runtime_error("CreateWindowExW falhou: " + std::to_string(::GetLastError()));
  on(POSTED_TASK_MESSAGE, [this](WPARAM, LPARAM) -> LRESULT {
    run_posted();
    return 0;
  });
}

ControlWindow::~ControlWindow() {
  ::SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
  ::DestroyWindow(_window);
}

void ControlWindow::post(std::function<void()> task) {
  {
    std::lock_guard lock(_tasks_mutex);
    _tasks.push_back(std::move(task));
  }
  ::PostMessageW(_window, POSTED_TASK_MESSAGE, 0, 0);
}

void ControlWindow::run_posted() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(_tasks_mutex);
      if (_tasks.empty()) return;
      task = std::move(_tasks.front());
      _tasks.pop_front();
    }
    task();
  }
}

void ControlWindow::run_loop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

LRESULT CALLBACK ControlWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto const* create = reinterpret_cast<CREATESTRUCTW const*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* const self = reinterpret_cast<ControlWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    if (auto const handler = self->_handlers.find(message); handler != self->_handlers.end()) {
      return handler->second(wparam, lparam);
    }
  }
  // Never closed by the default handling: WM_CLOSE means "Encerrar" when it is handled, and is
  // ignored before that.
  if (message == WM_CLOSE) return 0;
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace qelvo::desktop
