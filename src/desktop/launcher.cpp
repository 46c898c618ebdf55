/*
 * Takes the program from an empty environment to a running window and back to an exit status.
 * start_early reads the port and opens the log; run_launcher then takes the instance lock, starts
 * the server thread, waits until it is ready and only then opens window and tray. It blocks in the
 * GUI loop, and afterwards stops the server and waits a limited time for it. A headless test
 * leaves after the readiness wait, before any GUI is made.
 */
#include "desktop/launcher.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>

#include <spdlog/spdlog.h>

#include "desktop/desktop_app.hpp"
#include "desktop/launcher_constants.hpp"
#include "desktop/server_thread.hpp"
#include "desktop/startup_error.hpp"
#include "desktop/tray_image.hpp"
#include "desktop/window_settings.hpp"
#include "service/discovery/discovery_settings.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

namespace {

void set_default(char const* name, std::string const& value) {
#if defined(_WIN32)
  // _putenv_s overwrites, so the check comes first; in the other branch setenv's last argument, 0,
  // keeps an existing value. A variable set to an empty text on Linux counts as set.
  if (std::getenv(name) == nullptr) ::_putenv_s(name, value.c_str());
#else
  ::setenv(name, value.c_str(), 0);
#endif
}

// The server asked to stop and waited for, at most `limit`.
void stop_server(ServerThread& server, std::chrono::milliseconds limit) {
  // The wait is bounded: with the default stop_wait a server still running after 5000 ms is logged
  // and the caller goes on.
  server.request_stop();
  if (!server.wait(limit)) {
    service::logger(service::DESKTOP_LOGGER)->warn("O servidor não terminou em {} ms", limit.count());
  }
}

}  // namespace

EarlyStart start_early() {
  EarlyStart start;
  auto const port = service::configured_port();
  if (!port) {
    // The log is not open yet, so problems go to stderr. A bad port gives status 2, a failed log
    // 1.
    std::cerr << "qelvo-mixer: QELVO_MIXER_PORT não é um número de porta válido\n";
    start.exit_status = 2;
    return start;
  }
  start.port = *port;
  try {
    // Must precede log_file_path(), so that the default log path is in the environment by then.
    set_environment_defaults();
    service::configure_logging(service::log_file_path());
  } catch (std::exception const& error) {
    std::cerr << "qelvo-mixer: não foi possível abrir o log: " << error.what() << '\n';
    start.exit_status = 1;
  }
  return start;
}

void set_environment_defaults() {
  set_default("QELVO_MIXER_DESKTOP", "1");
  // Resolving the path creates the log directory, so only when it is needed.
  if (std::getenv("QELVO_MIXER_LOG_PATH") == nullptr) set_default("QELVO_MIXER_LOG_PATH", application_log_path().string());
}

std::optional<std::filesystem::path> desktop_icon_path(std::filesystem::path const& static_dir) {
#if defined(_WIN32)
  auto const icon = static_dir / "brand" / WINDOW_ICON_FILE;
  std::error_code error;
  // The error_code overload makes an unreadable path count as no icon instead of throwing.
  if (std::filesystem::is_regular_file(icon, error)) return icon;
#else
  (void)static_dir;  // Linux windows take the desktop entry's icon
#endif
  return std::nullopt;
}

std::filesystem::path application_log_path() { return service::application_logs_dir() / service::LOG_FILE_NAME; }

// A version that is not a string is compared as its JSON text: with "1.4.0" expected, the number 2
// is reported as 2. No answer, a missing key or null leaves it empty and is reported as "vazio".
std::string version_mismatch(std::string const& expected, std::optional<Json> const& health) {
  std::string actual;
  if (health && health->is_object() && health->contains("version")) {
    auto const& version = health->at("version");
    if (version.is_string()) {
      actual = version.get<std::string>();
    } else if (!version.is_null()) {
      actual = version.dump();
    }
  }
  if (actual == expected) return "";
  return "Versão incorreta no executável: esperado " + expected + ", encontrado " + (actual.empty() ? "vazio" : actual);
}

int run_launcher(Platform& platform, LauncherOptions const& options) {
  auto const log = service::logger(service::DESKTOP_LOGGER);
  log->info("Iniciando Qelvo Mixer na porta {} ({})", options.port, platform_identifier());

  // Comes before the server is created, so a second start never competes for the port. It ends
  // with 0, since bringing up the running instance is not a failure.
  if (!platform.acquire_single_instance()) {
    log->info("Outra instância já está em execução");
    platform.focus_existing_window();
    return 0;
  }

  std::unique_ptr<ServerThread> server;
  try {
    service::ServiceOptions service_options;
    service_options.listen_address = options.listen_address;
    service_options.port = options.port;
    service_options.discovery = service::discovery_options_from_environment();
    server = std::make_unique<ServerThread>(std::move(service_options));
  } catch (std::exception const& error) {
    report_startup_error(error.what(), platform.message());
    return 1;
  }
  server->start();

  auto const readiness = wait_until_ready(options.port, options.readiness,
                                          [&server](auto limit) { return server->state_within(limit); });
  if (!readiness.ready) {
    // The server's own error says more than the readiness result, so it is preferred when there is
    // one.
    report_startup_error(server->error_trace().value_or(readiness.error), platform.message());
    stop_server(*server, options.stop_wait);
    return 1;
  }

  auto const base_url = local_url(options.port);
  if (auto const mode = service::environment_setting("QELVO_MIXER_HEADLESS_TEST"); mode && *mode == "1") {
    auto const expected = service::environment_setting("QELVO_MIXER_EXPECTED_VERSION").value_or("");
    std::string mismatch;
    // An empty or unset expected version skips the comparison; readiness alone then passes the
    // test. The version is fetched before stop_server, while the server can still answer.
    if (!expected.empty()) {
      mismatch = version_mismatch(expected, fetch_local_json(options.port, "/api/health", options.version_check_timeout));
    }
    stop_server(*server, options.stop_wait);
    if (!mismatch.empty()) {
      log->error("{}", mismatch);
      std::cerr << mismatch << '\n';
      return 1;
    }
    log->info("Teste headless concluído");
    return 0;
  }

  auto const settings_file = window_settings_path();
  auto settings = load_window_settings(settings_file);
  auto const size = initial_window_size(settings);

  auto gui = platform.gui();
  if (!gui) {
    report_startup_error("A janela não pôde ser aberta: nenhuma tela disponível.", platform.message());
    stop_server(*server, options.stop_wait);
    return 1;
  }
  auto window = gui->create_window({WINDOW_TITLE, base_url + "/?desktop=1", size.width, size.height, MIN_WIDTH,
                                    MIN_HEIGHT, true});
  std::unique_ptr<TrayIcon> tray;
  // The tray's menu needs the app and the app needs the tray, so the app starts with a null tray
  // and gets it from attach_tray. Its stop_server only requests the stop, which keeps the GUI
  // thread from blocking; the wait follows after run(). The lambdas given to window and tray refer
  // to this local and are meant to be called only while the loop runs.
  DesktopApp app({window.get(), nullptr, &platform.message(), &platform.browser(), [&server] { server->request_stop(); }},
                 settings_file, std::move(settings), size, base_url);
  window->on_closing([&app] { return app.keep_running_in_background(); });
  tray = gui->create_tray({TRAY_ICON_NAME, TRAY_TOOLTIP, tray_image(service::resource_dir() / "static"), app.tray_menu()});
  app.attach_tray(tray.get());
  // Ending the session or a plain `kill` quits as "Encerrar" does, so the settings are saved.
  gui->on_terminate([&app] { app.exit_application(); });
  tray->start();

  gui->run(desktop_icon_path(service::resource_dir() / "static"));

  // Repeats what exit_application may already have done, because the loop can also end without it.
  tray->stop();
  server->request_stop();
  auto const ended = server->wait(options.stop_wait);
  log->info("Qelvo Mixer encerrado");
  if (!ended) {
    // The server thread must not keep the process alive.
    spdlog::shutdown();
    // _Exit runs no destructors or exit handlers, which is why spdlog is shut down by hand just
    // before. The status stays 0: the user's session ended normally.
    std::_Exit(0);
  }
  return 0;
}

}  // namespace qelvo::desktop
