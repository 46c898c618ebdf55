// Linux, the BSDs and macOS: HOME (or the password database), XDG_DATA_HOME, ~/Library.
#include "service/storage/system_dirs.hpp"

#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "service/storage/paths.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr char const* APPLICATION_FOLDER = "Qelvo Mixer";

}  // namespace

fs::path home_dir() {
  // A blank HOME counts as unset and leads to the password database.
  if (auto home = environment_setting("HOME")) return *home;
  if (auto const* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    // The entry belongs to the C library and may be overwritten by a later lookup; the returned
    // path holds its own copy.
    return entry->pw_dir;
  }
  return fs::current_path();
}

fs::path desktop_data_root() {
#if defined(__APPLE__)
  return home_dir() / "Library" / "Application Support" / APPLICATION_FOLDER;
#else
  // A leading "~" is expanded here too: "~/data" gives "data/Qelvo Mixer" under the home
  // directory.
  if (auto xdg = environment_setting("XDG_DATA_HOME")) return expand_user(*xdg) / APPLICATION_FOLDER;
  return home_dir() / ".local" / "share" / APPLICATION_FOLDER;
#endif
}

std::optional<fs::path> desktop_logs_root() {
#if defined(__APPLE__)
  return home_dir() / "Library" / "Logs" / APPLICATION_FOLDER;
#else
  return std::nullopt;
#endif
}

fs::path executable_dir() {
#if defined(__linux__)
  std::error_code error;
  // On Linux this link names the running binary, however the program was started.
  auto const program = fs::read_symlink("/proc/self/exe", error);
  if (!error) return program.parent_path();
#endif
  // resource_dir takes the empty path as a sign to skip its search beside the program.
  return {};
}

}  // namespace qelvo::service
