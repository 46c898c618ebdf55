/*
 * Settles where a downloaded installer is saved. installer_file_name derives a plain file name
 * from the release's details, and download_folder creates the folder to hold it and returns its
 * path. Neither calls the other; the caller joins the two results.
 */
#include "service/updates/installer_files.hpp"

#include <stdexcept>
#include <system_error>

#if !defined(_WIN32)
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "service/storage/paths.hpp"
#include "service/text/ascii_text.hpp"
#include "service/updates/update_messages.hpp"

namespace qelvo::service {

namespace fs = std::filesystem;

namespace {

constexpr char const* APPLICATION_FOLDER = "Qelvo Mixer";
constexpr char const* UPDATES_FOLDER = "updates";

// Written as ASCII ranges, so the answer does not depend on the locale. Path separators are not in
// the set, so a filtered version cannot add a folder to the file name.
bool file_safe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

// The last non-empty component of a name written with "/" or "\" separators.
std::string_view last_component(std::string_view name) {
  constexpr std::string_view SEPARATORS = "/\\";
  // Trailing separators go first: "files/app.dmg/" gives "app.dmg", and a name of separators alone
  // gives an empty result.
  auto const end = name.find_last_not_of(SEPARATORS);
  if (end == std::string_view::npos) return {};
  name = name.substr(0, end + 1);
  auto const separator = name.find_last_of(SEPARATORS);
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

#if !defined(_WIN32)
[[noreturn]] void fail(fs::path const& folder, char const* why) {
  throw std::runtime_error("pasta de download " + folder.string() + " recusada: " + why);
}

// Creates `folder` owner-only, or takes an existing one only when it is a real directory of ours.
void private_folder(fs::path const& folder) {
  // An existing entry is no error yet; the checks below decide whether it is acceptable.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "mkdir " + folder.string());
  }
  struct stat info {};
  // lstat looks at the entry itself; stat would follow a symbolic link and report its target.
  if (::lstat(folder.c_str(), &info) != 0) {
    throw std::system_error(errno, std::generic_category(), "lstat " + folder.string());
  }
  if (S_ISLNK(info.st_mode)) fail(folder, "é um link simbólico");
  if (!S_ISDIR(info.st_mode)) fail(folder, "não é um diretório");
  if (info.st_uid != ::geteuid()) fail(folder, "pertence a outro usuário");
  // Runs after the link and owner checks because chmod follows links. A folder with mode 0755 has
  // 0055 left under the mask and is cut to 0700; one with 0700 is left alone.
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    throw std::system_error(errno, std::generic_category(), "chmod " + folder.string());
  }
}
#endif

}  // namespace

std::string _file_safe_version(std::string_view version) {
  // Characters are dropped, not replaced: "1.2.0 beta/3" becomes "1.2.0beta3".
  std::string out;
  for (char const c : version) {
    if (file_safe(c)) out.push_back(c);
  }
  return out;
}

std::string installer_file_name(std::string_view platform, std::string_view version, std::string_view architecture,
                                std::string_view published_name) {
  auto const safe_version = _file_safe_version(version);
  if (platform == "windows") return "Qelvo-Mixer-Setup-" + safe_version + ".exe";
  if (platform == "macos") {
    auto const published = last_component(published_name);
    // Only the test ignores case; the name keeps its own spelling, so "out/App.DMG" is saved as
    // "App.DMG".
    if (!published.empty() && lower_ascii(published).ends_with(".dmg")) return std::string(published);
    return "Qelvo-Mixer-" + safe_version + "-" + std::string(architecture) + ".dmg";
  }
  throw UpdateError(unsupported_platform_message(platform));
}

fs::path download_folder(fs::path const& temporary_dir) {
  auto const application = temporary_dir / APPLICATION_FOLDER;
  auto const updates = application / UPDATES_FOLDER;
#if defined(_WIN32)
  fs::create_directories(updates);  // the temporary directory is the user's own there
#else
  // The outer folder comes first: mkdir creates a single level, and once the outer one is
  // owner-only, other users cannot place anything where the inner one goes.
  private_folder(application);
  private_folder(updates);
#endif
  return updates;
}

}  // namespace qelvo::service
