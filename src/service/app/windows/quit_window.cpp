// A plain hidden window on a thread with its own message loop: FindWindowW finds hidden top-level
// windows, so the installer needs nothing but the class name.
#include "service/app/quit_window.hpp"

#include <future>
#include <thread>

#include <windows.h>

#include "service/logging/log_setup.hpp"

namespace qelvo::service {

namespace {

constexpr UINT GO_AWAY = WM_APP + 1;  // from the owner: destroy the window and end the loop
// Never "Qelvo Mixer" alone: a second start of the desktop program looks for that title.
constexpr wchar_t const* WINDOW_TITLE = L"Qelvo Mixer (encerramento)";

LRESULT CALLBACK quit_window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto const* creation = reinterpret_cast<CREATESTRUCTW const*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto const* on_close = reinterpret_cast<std::function<void()> const*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CLOSE:
      // Only a request: the program stops its work and ends; DefWindowProc would destroy the
      // window at once and make the asker think it had gone.
      if (on_close != nullptr) (*on_close)();
      return 0;
    case WM_ENDSESSION:
      if (wparam != 0 && on_close != nullptr) (*on_close)();
      return 0;
    case GO_AWAY:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND make_window(std::function<void()>* on_close) {
  auto* const instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = quit_window_procedure;
  type.hInstance = instance;
  type.lpszClassName = QUIT_WINDOW_CLASS;
  if (RegisterClassExW(&type) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return CreateWindowExW(0, QUIT_WINDOW_CLASS, WINDOW_TITLE, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                         on_close);
}

}  // namespace

struct QuitWindow::State {
  std::function<void()> on_close;
  HWND window = nullptr;
  std::thread thread;
};

QuitWindow::QuitWindow(std::function<void()> on_close) : _state(std::make_unique<State>()) {
  _state->on_close = std::move(on_close);
  std::promise<HWND> made;
  auto window = made.get_future();
  _state->thread = std::thread([state = _state.get(), &made] {
    auto const handle = make_window(&state->on_close);
    auto const error = GetLastError();
    made.set_value(handle);
    if (handle == nullptr) {
      logger(BACKEND_LOGGER)
          ->warn("Janela de encerramento não criada (erro {}): o instalador não poderá pedir o encerramento", error);
      return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  });
  _state->window = window.get();
}

QuitWindow::~QuitWindow() {
  if (_state->window != nullptr) PostMessageW(_state->window, GO_AWAY, 0, 0);
  _state->thread.join();
}

}  // namespace qelvo::service
