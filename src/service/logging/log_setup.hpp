#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace qelvo::service {

inline constexpr char const* BACKEND_LOGGER = "qelvo_mixer.backend";
inline constexpr char const* DESKTOP_LOGGER = "qelvo_mixer.desktop";
inline constexpr char const* REMOTE_API_LOGGER = "qelvo_mixer.remote_api";

inline constexpr char const* LOG_FILE_NAME = "qelvo-mixer.log";
// A line that would bring the file to this size or more first rotates it.
inline constexpr std::size_t LOG_FILE_LIMIT = 2 * 1024 * 1024;
inline constexpr int LOG_FILE_BACKUPS = 5;

// QELVO_MIXER_LOG_PATH when set, else qelvo-mixer.log in the log directory.
std::filesystem::path log_file_path();

// Sends every logger, existing and future, to one rotating file at INFO and above
// ("YYYY-MM-DD HH:MM:SS,mmm LEVEL logger: message"), and to stderr too when asked.
// Before this is called loggers write nowhere. Call it before other threads log.
void configure_logging(std::filesystem::path const& file, bool echo_to_stderr = false,
                       std::size_t file_limit = LOG_FILE_LIMIT, int backups = LOG_FILE_BACKUPS);

// Detaches every sink: loggers write nowhere again (and the files are closed).
void stop_logging();

// The named logger, created on first use with the configured sinks.
std::shared_ptr<spdlog::logger> logger(std::string const& name);

}  // namespace qelvo::service
