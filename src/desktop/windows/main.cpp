// qelvo-mixer.exe: the desktop application on Windows; the control service on a thread, its
// front-end in an Edge application window, and a notification-area icon that keeps it running
// when the window is closed.
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <iostream>

#include "desktop/launcher.hpp"
#include "desktop/other_platforms.hpp"
#include "desktop/windows/windows_platform.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

int main() {
  using namespace qelvo;
  auto const early = desktop::start_early();
  if (early.exit_status) return *early.exit_status;
  desktop::SystemWin32Api api;
  desktop::set_windows_app_identity(api);
  // ShellExecuteW and the picture codecs want COM on the GUI thread.
  auto const com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  desktop::WindowsPlatform platform(api);
  desktop::LauncherOptions options;
  options.port = early.port;
  auto const status = desktop::run_launcher(platform, options);
  if (SUCCEEDED(com)) ::CoUninitialize();
  return status;
}
