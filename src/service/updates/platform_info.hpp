#pragma once
#include <string>
#include <string_view>

namespace qelvo::service {

// "windows" on Windows, "macos" on macOS, "linux" on every other system.
std::string release_platform();

// The machine's hardware name as the release service names architectures (see _architecture_name).
std::string release_architecture();

// Trimmed and lower-cased; "arm64"/"aarch64" give "arm64", "x64"/"amd64"/"x86_64" give "x64",
// other names stay as they are, and an empty name gives "unknown".
std::string _architecture_name(std::string_view machine);

}  // namespace qelvo::service
