#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace qelvo::service {

// The value of an environment variable with surrounding whitespace removed;
// absent when it is unset or blank.
std::optional<std::string> environment_setting(char const* name);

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
