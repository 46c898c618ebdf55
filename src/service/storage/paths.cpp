/*
 * Decides the port and the directories the program uses, with environment variables taking
 * precedence over built-in choices. The data directory can fall back to the resource directory and
 * the log directory to a folder inside the data directory, so changing one choice can move the
 * others. Nothing is cached, so a changed variable takes effect at the next call.
 */
#include "service/storage/paths.hpp"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "service/storage/system_dirs.hpp"

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

// The variable must be exactly "1": it is not trimmed, and "true" does not count.
bool desktop_mode() {
  auto const* flag = std::getenv("QELVO_MIXER_DESKTOP");
  return runs_as_packaged_desktop() || (flag != nullptr && std::string_view(flag) == "1");
}

fs::path created(fs::path directory) {
  fs::create_directories(directory);  // throws filesystem_error for the caller
  return directory;
}

}  // namespace

std::optional<std::string> environment_setting(char const* name) {
  auto const* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  auto text = trim(value);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::uint16_t> port_number(std::string_view text) {
  unsigned value = 0;
  auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing characters such as "80x"; "70000" parses but is out of range.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> configured_port() {
  auto const text = environment_setting("QELVO_MIXER_PORT");
  if (!text) return DEFAULT_PORT;
  return port_number(*text);
}

fs::path expand_user(std::string const& text) {
  if (text == "~") return home_dir();
  // Both characters are dropped, because appending a path that starts with a separator would
  // discard the home directory. "~name/x" stays as it is.
  if (text.starts_with("~/") || text.starts_with("~\\")) return home_dir() / text.substr(2);
  return text;
}

bool runs_as_packaged_desktop() {
#if defined(QELVO_PACKAGED_DESKTOP)
  return true;
#else
  return false;
#endif
}

fs::path resource_dir() {
  if (auto configured = environment_setting("QELVO_MIXER_RESOURCE_DIR")) return expand_user(*configured);
  std::error_code error;
  if (auto const program_dir = executable_dir(); !program_dir.empty()) {
    // For a program in /opt/q/bin this tries /opt/q/share/qelvo-mixer, then /opt/q/bin/resources.
    for (auto const& candidate : {program_dir.parent_path() / "share" / "qelvo-mixer", program_dir / "resources"}) {
      if (fs::is_directory(candidate, error)) return candidate;
    }
  }
#if defined(QELVO_SOURCE_RESOURCE_DIR)
  return QELVO_SOURCE_RESOURCE_DIR;
#else
  return executable_dir() / "resources";
#endif
}

fs::path application_data_dir() {
  if (auto configured = environment_setting("QELVO_MIXER_DATA_DIR")) return created(expand_user(*configured));
  if (desktop_mode()) return created(desktop_data_root());
  return created(resource_dir());
}

fs::path application_logs_dir() {
  if (auto configured = environment_setting("QELVO_MIXER_LOG_DIR")) return created(expand_user(*configured));
  if (desktop_mode()) {
    // Without a log directory of the system's own, control falls through to the data directory
    // below.
    if (auto own = desktop_logs_root()) return created(*own);
  }
  return created(application_data_dir() / "logs");
}

}  // namespace qelvo::service
