/*
 * Reports a failed start in three places: the log, a file holding only the latest detail, and a
 * dialog naming that file. The dialog comes last and is shown even when the file could not be
 * written.
 */
#include "desktop/startup_error.hpp"

#include <fstream>

#include "desktop/launcher_constants.hpp"
#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

std::filesystem::path startup_log_path() {
#if defined(__APPLE__)
  return service::application_logs_dir() / STARTUP_LOG_NAME;
#else
  return service::application_data_dir() / STARTUP_LOG_NAME;
#endif
}

std::string startup_error_text(std::filesystem::path const& startup_log) {
  return "O servidor do Qelvo Mixer não pôde ser iniciado.\n\nDetalhes: " + startup_log.string();
}

void report_startup_error(std::string const& detail, NativeMessage& message) {
  auto const log = service::logger(service::DESKTOP_LOGGER);
  log->error("Falha de inicialização: {}", detail);
  std::filesystem::path path;
  try {
    path = startup_log_path();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << detail;
    // Closed before the check, because buffered text may reach the disk only now and a full disk
    // would otherwise go unnoticed.
    file.close();
    if (!file) log->error("Não foi possível gravar {}", path.string());
  } catch (std::exception const& error) {
    // Caught here so that a data directory that cannot be resolved does not cost the user the
    // dialog.
    log->error("Não foi possível gravar {}: {}", STARTUP_LOG_NAME, error.what());
  }
  message.show(WINDOW_TITLE, startup_error_text(path), true);
}

}  // namespace qelvo::desktop
