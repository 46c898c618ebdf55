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
  auto const port = service::configured_port();
  if (!port) {
    std::cerr << "qelvo-mixer: QELVO_MIXER_PORT não é um número de porta válido\n";
    return 2;
  }
  try {
    desktop::set_environment_defaults();
    service::configure_logging(service::log_file_path());
  } catch (std::exception const& error) {
    std::cerr << "qelvo-mixer: não foi possível abrir o log: " << error.what() << '\n';
    return 1;
  }
  desktop::SystemWin32Api api;
  desktop::set_windows_app_identity(api);
  // ShellExecuteW and the picture codecs want COM on the GUI thread.
  auto const com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  desktop::WindowsPlatform platform(api);
  desktop::LauncherOptions options;
  options.port = *port;
  auto const status = desktop::run_launcher(platform, options);
  if (SUCCEEDED(com)) ::CoUninitialize();
  return status;
}
