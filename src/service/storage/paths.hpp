#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/text/ascii_text.hpp"

namespace qelvo::service {

// The value of an environment variable with surrounding whitespace removed;
// absent when it is unset or blank.
std::optional<std::string> environment_setting(char const* name);

// A TCP port written as plain decimal digits (0 to 65535); absent for anything else.
std::optional<std::uint16_t> port_number(std::string_view text);

inline constexpr std::uint16_t DEFAULT_PORT = 8765;
// QELVO_MIXER_PORT, DEFAULT_PORT when it is unset or blank; absent when it is not a port number.
// The one reading of it, so the port served and the port announced always agree.
std::optional<std::uint16_t> configured_port();

// A leading "~" (alone or before a separator) becomes the user's home directory.
std::filesystem::path expand_user(std::string const& text);

// Whether this build is the packaged desktop application (a build setting).
bool runs_as_packaged_desktop();

// The directory of the shipped resources (default config.json, musicians.json,
// static/): QELVO_MIXER_RESOURCE_DIR when set, else beside the installed program,
// else the source tree's resources/.
std::filesystem::path resource_dir();

// The per-user data directory, decided anew on every call and created if missing.
std::filesystem::path application_data_dir();

// The log directory, decided anew on every call and created if missing.
std::filesystem::path application_logs_dir();

}  // namespace qelvo::service
