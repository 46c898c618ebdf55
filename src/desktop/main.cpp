// qelvo-mixer: the desktop application; the control service on a thread, its front-end in a
// window, and a tray icon that keeps it running when the window is closed.
#include <exception>
#include <iostream>

#include <curl/curl.h>
#include <glib.h>

#include "desktop/gtk/linux_platform.hpp"
#include "desktop/launcher.hpp"
#include "desktop/launcher_constants.hpp"
#include "service/app/command_line.hpp"
#include "service/app/service.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace {

// The two variables described here are read in run_launcher: only the exact value 1 starts the
// test, and the version is checked only when one is given.
constexpr qelvo::service::ProgramDescription PROGRAM{
    .name = "qelvo-mixer",
    .summary = "Qelvo Mixer: o serviço da mesa numa janela, com um ícone na bandeja que o mantém ativo\n"
               "para os celulares e tablets quando a janela é fechada.",
    .more_environment =
        "  QELVO_MIXER_HEADLESS_TEST     com 1, inicia o serviço, confere a versão e encerra, sem janela\n"
        "  QELVO_MIXER_EXPECTED_VERSION  a versão que esse teste espera\n"
        "\nDados em ~/.local/share/Qelvo Mixer (ou $XDG_DATA_HOME/Qelvo Mixer), log em logs/ dentro dela.\n"};

}  // namespace

int main(int argc, char** argv) {
  using namespace qelvo;
  // Answered before the log, the lock or GTK is touched; argv + 1 leaves out the program's name.
  if (auto const status = service::answer_command_line({argv + 1, argv + argc}, PROGRAM,
                                                       service::application_version(), std::cout, std::cerr)) {
    return *status;
  }
  auto const early = desktop::start_early();
  if (early.exit_status) return *early.exit_status;
  // Done while there is a single thread, before run_launcher starts the server's.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // The names are set before LinuxPlatform's constructor initialises GTK, which gets no argv to
  // take a program name from.
  g_set_prgname("qelvo-mixer");
  g_set_application_name(desktop::WINDOW_TITLE);

  // Must outlive run_launcher, which keeps using its message box and browser through references.
  desktop::LinuxPlatform platform;
  desktop::LauncherOptions options;
  options.port = early.port;
  return desktop::run_launcher(platform, options);
}
