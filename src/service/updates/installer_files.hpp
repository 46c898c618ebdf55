#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace qelvo::service {

// The version text with every character removed but ASCII letters, digits, ".", "-" and "_".
std::string _file_safe_version(std::string_view version);

// Where the installer is saved: "Qelvo-Mixer-Setup-<version>.exe" on windows (the published name
// is never used); on macos the last path component of `published_name` when it ends in ".dmg"
// (any case), else "Qelvo-Mixer-<version>-<architecture>.dmg". Any other platform fails with the
// unsupported-platform UpdateError.
std::string installer_file_name(std::string_view platform, std::string_view version, std::string_view architecture,
                                std::string_view published_name);

// "Qelvo Mixer/updates" under `temporary_dir`, created when needed. On POSIX systems each of the
// two folders is kept owner-only, and one that is a symbolic link or belongs to another user is
// refused (std::runtime_error): another local user must not be able to swap the installer
// between its check and its start.
std::filesystem::path download_folder(std::filesystem::path const& temporary_dir);

}  // namespace qelvo::service
