// qelvo-mixer-server: the control service in the foreground, on all interfaces.
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>

#include "service/app/command_line.hpp"
#include "service/app/quit_window.hpp"
#include "service/app/service.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace {

using namespace qelvo::service;
namespace net = boost::asio;

constexpr ProgramDescription PROGRAM{
    .name = "qelvo-mixer-server",
    .summary = "Serviço do Qelvo Mixer sem janela: liga-se à mesa pela rede e serve o front-end e a API em\n"
               "http://<esta máquina>:<porta>/ em todas as interfaces. Ctrl-C ou SIGTERM encerram.",
    .more_environment = "\nSem QELVO_MIXER_DATA_DIR, os dados ficam na pasta dos recursos. Instalado pelo pacote, o\n"
                        "serviço do systemd (systemctl enable --now qelvo-mixer) os guarda em /var/lib/qelvo-mixer.\n"};

}  // namespace

int main(int argc, char** argv) {
  // A returned status means the arguments were fully dealt with, so the program ends here, before
  // the log is opened or a port is read.
  if (auto const status = answer_command_line({argv + 1, argv + argc}, PROGRAM, application_version(), std::cout,
                                              std::cerr)) {
    return *status;
  }
  try {
    // Has to come before the port check, which reports through the logger; a failure here can only
    // go to stderr.
    configure_logging(log_file_path(), true);
  } catch (std::exception const& error) {
    std::cerr << "qelvo-mixer-server: cannot open the log: " << error.what() << '\n';
    return 1;
  }
  auto const log = logger(BACKEND_LOGGER);
  auto const port = configured_port();
  if (!port) {
    log->error("QELVO_MIXER_PORT não é um número de porta válido");
    return 2;
  }

  // Lives outside the try block, so it outlives the service, the signal set and the quit window
  // that use it. One thread runs it.
  net::io_context io(1);
  try {
    ServiceOptions options;
    options.port = *port;
    options.discovery = discovery_options_from_environment();
    Service service(io.get_executor(), options);
    service.start();
    log->info("Qelvo Mixer {} ouvindo em http://{}:{} (mesa em {})", service.version(), options.listen_address,
              service.port(), service.bridge().host());

    // Ctrl-C, SIGTERM and, on Windows, the installer's WM_CLOSE all stop the service the same
    // way: its work ends cleanly (no file is left half written) before the program does.
    bool stopping = false;
    auto const stop = [&] {
      // A second Ctrl-C or a WM_CLOSE during the shutdown returns here, so service.stop() is
      // spawned once.
      if (std::exchange(stopping, true)) return;
      log->info("Encerrando Qelvo Mixer");
      // io.run() goes on serving handlers while service.stop() works, and returns once this
      // completion stops the context. It does so even when stop() ended with an exception, which
      // is dropped.
      net::co_spawn(io, service.stop(), [&](std::exception_ptr) { io.stop(); });
    };
    net::signal_set signals(io, SIGINT, SIGTERM);
    // One wait is enough: later signals are still caught by the set, so they do not kill the
    // process halfway through the shutdown. An error means the wait itself was cancelled.
    signals.async_wait([&](boost::system::error_code error, int) {
      if (!error) stop();
    });
    // Posting makes stop run inside io.run(), as the signal handler does, so `stopping` needs no
    // lock.
    QuitWindow const quit_window([&] { net::post(io, stop); });
    io.run();
    log->info("Qelvo Mixer encerrado");
  } catch (std::exception const& error) {
    log->error("Servidor encerrado por erro: {}", error.what());
    return 1;
  }
  return 0;
}
