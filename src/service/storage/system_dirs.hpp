#pragma once
#include <filesystem>
#include <optional>

namespace qelvo::service {

// Where this system keeps a user's things; one implementation per platform.

// The user's home directory (the working directory when none is known).
std::filesystem::path home_dir();

// The per-user data root of the desktop application, not yet created.
std::filesystem::path desktop_data_root();

// The desktop application's own log directory where the system has one; absent elsewhere (the
// logs then go to the data directory).
std::optional<std::filesystem::path> desktop_logs_root();

// The directory of the running program; empty when it cannot be known.
std::filesystem::path executable_dir();

}  // namespace qelvo::service
