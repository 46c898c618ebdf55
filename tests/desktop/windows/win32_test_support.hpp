#pragma once
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "desktop/other_platforms.hpp"
#include "desktop/windows/windows_platform.hpp"

namespace qelvo::testing {

// Handles the GUI thread's messages until `done` holds or `limit` passes; answers `done()`.
inline bool pump_until(std::function<bool()> const& done, std::chrono::milliseconds limit) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

// Sets (or, with nullopt, removes) an environment variable of the process for one scope, by its
// UTF-16 name (names such as "ProgramFiles(x86)" included).
class ScopedWideEnv {
 public:
  ScopedWideEnv(std::wstring name, std::optional<std::wstring> const& value) : _name(std::move(name)) {
    wchar_t old[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(_name.c_str(), old, MAX_PATH) > 0) _old = old;
    ::SetEnvironmentVariableW(_name.c_str(), value ? value->c_str() : nullptr);
  }
  ScopedWideEnv(ScopedWideEnv const&) = delete;
  ScopedWideEnv& operator=(ScopedWideEnv const&) = delete;
  ~ScopedWideEnv() { ::SetEnvironmentVariableW(_name.c_str(), _old ? _old->c_str() : nullptr); }

 private:
  std::wstring _name;
  std::optional<std::wstring> _old;
};

// A TCP listener on 127.0.0.1 that never answers: it holds a port as another program would.
class LoopbackListener {
 public:
  LoopbackListener() {
    WSADATA data;
    ::WSAStartup(MAKEWORD(2, 2), &data);
    _socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_socket, 16) != 0 ||
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port = ::ntohs(address.sin_port);
  }
  LoopbackListener(LoopbackListener const&) = delete;
  LoopbackListener& operator=(LoopbackListener const&) = delete;
  ~LoopbackListener() {
    ::closesocket(_socket);
    ::WSACleanup();
  }
  std::uint16_t port = 0;

 private:
  SOCKET _socket = INVALID_SOCKET;
};

// A port nothing listens on (the listener is closed again at once).
inline std::uint16_t unused_port() { return LoopbackListener().port; }

// The Win32 calls themselves, with MessageBoxW recorded instead of shown, so that nothing blocks.
class RecordingBoxes final : public desktop::Win32Api {
 public:
  Handle create_mutex(std::wstring const& name) override { return _system.create_mutex(name); }
  std::uint32_t last_error() override { return _system.last_error(); }
  Handle find_window(std::wstring const& title) override { return _system.find_window(title); }
  void show_window(Handle window, int command) override { _system.show_window(window, command); }
  void set_foreground_window(Handle window) override { _system.set_foreground_window(window); }
  void set_app_user_model_id(std::wstring const& id) override { _system.set_app_user_model_id(id); }
  void message_box(std::wstring const& title, std::wstring const& text, std::uint32_t flags) override {
    boxes.push_back({title, text, flags});
  }
  struct Box {
    std::wstring title;
    std::wstring text;
    std::uint32_t flags;
  };
  std::vector<Box> boxes;

 private:
  desktop::SystemWin32Api _system;
};

// A program the test runner names in `variable`.
inline std::wstring runner_program(char const* variable) {
  auto const* path = std::getenv(variable);
  if (path == nullptr) throw std::runtime_error(std::string(variable) + " is not set");
  return desktop::widened(path);
}
// The program under test, qelvo-mixer.exe.
inline std::wstring desktop_program() { return runner_program("QELVO_TEST_DESKTOP_EXE"); }
// fake_edge.exe, which stands in for msedge.exe.
inline std::wstring fake_edge_program() { return runner_program("QELVO_TEST_FAKE_EDGE_EXE"); }

// Runs the program with this process's environment; its exit status, or absent when it did not
// end within `limit` (it is then ended). This thread's windows are served meanwhile, as the program
// may ask them something (ShowWindow on another thread's window waits for that thread).
inline std::optional<DWORD> run_program(std::wstring const& program, std::chrono::milliseconds limit) {
  auto const started = desktop::start_process(desktop::quoted_argument(program));
  if (!started) throw std::runtime_error("the program did not start");
  std::optional<DWORD> status;
  if (pump_until([&] { return ::WaitForSingleObject(started->process, 0) == WAIT_OBJECT_0; }, limit)) {
    DWORD code = 0;
    ::GetExitCodeProcess(started->process, &code);
    status = code;
  } else {
    ::TerminateProcess(started->process, 99);
  }
  ::CloseHandle(started->process);
  return status;
}

}  // namespace qelvo::testing
