#include "desktop/windows/windows_platform.hpp"

#include <windows.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "desktop/windows/control_window.hpp"
#include "desktop/windows/win32_gui.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

Win32Api::Handle SystemWin32Api::create_mutex(std::wstring const& name) {
  // Kept open for the process's life: the instance lock is the mutex's existence.
  return reinterpret_cast<Handle>(::CreateMutexW(nullptr, FALSE, name.c_str()));
}

std::uint32_t SystemWin32Api::last_error() { return ::GetLastError(); }

Win32Api::Handle SystemWin32Api::find_window(std::wstring const& title) {
  return reinterpret_cast<Handle>(::FindWindowW(nullptr, title.c_str()));
}

void SystemWin32Api::show_window(Handle window, int command) { ::ShowWindow(reinterpret_cast<HWND>(window), command); }

void SystemWin32Api::set_foreground_window(Handle window) { ::SetForegroundWindow(reinterpret_cast<HWND>(window)); }

void SystemWin32Api::set_app_user_model_id(std::wstring const& id) {
  if (FAILED(::SetCurrentProcessExplicitAppUserModelID(id.c_str()))) {
    service::logger(service::DESKTOP_LOGGER)->warn("O identificador do aplicativo não pôde ser definido");
  }
}

void SystemWin32Api::message_box(std::wstring const& title, std::wstring const& text, std::uint32_t flags) {
  ::MessageBoxW(nullptr, text.c_str(), title.c_str(), flags);
}

void ShellUrlOpener::open(std::string const& url) {
  auto const result = ::ShellExecuteW(nullptr, L"open", widened(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(result) <= 32) {
    service::logger(service::DESKTOP_LOGGER)
        ->warn("Não foi possível abrir {} no navegador: {}", url, reinterpret_cast<INT_PTR>(result));
  }
}

bool ask_running_instance_to_open() {
  auto* const control = ::FindWindowW(CONTROL_WINDOW_CLASS, nullptr);
  return control != nullptr && ::PostMessageW(control, OPEN_WINDOW_MESSAGE, 0, 0);
}

std::filesystem::path edge_profile_dir() { return service::application_data_dir() / "edge-profile"; }

bool WindowsPlatform::acquire_single_instance() { return acquire_windows_instance(_api, mutex_name()); }

void WindowsPlatform::focus_existing_window() {
  focus_windows_instance(_api);
  ask_running_instance_to_open();
}

std::unique_ptr<Gui> WindowsPlatform::gui() {
  try {
    return std::make_unique<Win32Gui>(EdgeSetup{edge_profile_dir(), find_edge, start_process, &_browser});
  } catch (std::exception const& error) {
    service::logger(service::DESKTOP_LOGGER)->error("A janela de controle não pôde ser criada: {}", error.what());
    return nullptr;
  }
}

}  // namespace qelvo::desktop
