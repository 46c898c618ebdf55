#pragma once
#include <filesystem>
#include <string>

#include "desktop/native_message.hpp"

namespace qelvo::desktop {

// startup.log: in the log directory on macOS, in the data directory elsewhere.
std::filesystem::path startup_log_path();

// The dialog text that points at `startup_log`.
std::string startup_error_text(std::filesystem::path const& startup_log);

// Logs the failure, replaces startup.log with `detail` and shows the error dialog.
void report_startup_error(std::string const& detail, NativeMessage& message);

}  // namespace qelvo::desktop
