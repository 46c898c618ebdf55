#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "service/updates/process_launcher.hpp"
#include "service/updates/trusted_tls.hpp"

namespace qelvo::service {

inline constexpr std::size_t DOWNLOAD_PIECE_BYTES = 1024 * 1024;
inline constexpr char const* UPDATER_USER_AGENT = "User-Agent: Qelvo-Mixer-Updater";
// Inno Setup: no questions, close the running application and start it again afterwards.
inline constexpr char const* const WINDOWS_INSTALLER_SWITCHES[] = {"/SILENT", "/CLOSEAPPLICATIONS",
                                                                   "/RESTARTAPPLICATIONS", "/SP-"};
inline constexpr unsigned CREATE_NEW_PROCESS_GROUP_FLAG = 0x200;
inline constexpr unsigned DETACHED_PROCESS_FLAG = 0x8;
inline constexpr char const* HDIUTIL_PROGRAM = "/usr/bin/hdiutil";
inline constexpr char const* OPEN_PROGRAM = "/usr/bin/open";

// Everything the blocking half of an installation needs, copied so that it owns it.
struct InstallPlan {
  std::string platform;        // the release platform: "windows", "macos", ...
  std::string running_system;  // the system this process runs on, in the same words
  std::string architecture;
  std::string version;          // as published, trimmed
  std::string url;              // http or https
  std::string sha256;           // 64 lower-case hexadecimal digits
  std::string published_name;   // the release's file name, trimmed
  std::optional<long long> expected_size;  // checked when greater than 0
  std::filesystem::path temporary_dir;  // empty: the system's
  std::chrono::milliseconds download_timeout{30'000};
  std::chrono::milliseconds file_check_limit{20'000};
  std::shared_ptr<TrustedTls const> tls;
  std::shared_ptr<ProcessLauncher> launcher;
  std::stop_token stop;
};

// Downloads the installer into the download folder as "<name>.part" in 1 MiB pieces with its
// SHA-256 computed on the way, checks size, digest and file type, and moves it to its final name:
// its path. On any failure the ".part" file is removed and the failure passed on; the failures the
// user reads as they are come as UpdateError.
std::filesystem::path download_and_verify(InstallPlan const& plan);

// Starts the verified installer without waiting for it (UpdateError on the wrong system).
void start_installer(InstallPlan const& plan, std::filesystem::path const& installer);

}  // namespace qelvo::service
