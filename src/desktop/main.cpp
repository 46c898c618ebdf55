// qelvo-mixer: the desktop application; the control service on a thread, its front-end in a
// window, and a tray icon that keeps it running when the window is closed.
#include <exception>
#include <iostream>

#include <curl/curl.h>
#include <glib.h>

#include "desktop/gtk/linux_platform.hpp"
#include "desktop/launcher.hpp"
#include "desktop/launcher_constants.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

int main() {
  using namespace qelvo;
  auto const early = desktop::start_early();
  if (early.exit_status) return *early.exit_status;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  g_set_prgname("qelvo-mixer");
  g_set_application_name(desktop::WINDOW_TITLE);

  desktop::LinuxPlatform platform;
  desktop::LauncherOptions options;
  options.port = early.port;
  return desktop::run_launcher(platform, options);
}
