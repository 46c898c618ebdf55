// Windows: USERPROFILE, %APPDATA% and the program's own path. Read as UTF-16, so that a user
// name outside the ANSI code page still gives the right folders.
#include "service/storage/system_dirs.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>

namespace qelvo::service {
namespace fs = std::filesystem;

namespace {

constexpr wchar_t const* APPLICATION_FOLDER = L"Qelvo Mixer";

// A variable that is set and not blank.
std::optional<fs::path> setting(wchar_t const* name) {
  auto const* value = _wgetenv(name);
  if (value == nullptr) return std::nullopt;
  std::wstring text(value);
  auto const first = text.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) return std::nullopt;
  return fs::path(text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1));
}

}  // namespace

fs::path home_dir() {
  if (auto profile = setting(L"USERPROFILE")) return *profile;
  return fs::current_path();
}

fs::path desktop_data_root() {
  if (auto appdata = setting(L"APPDATA")) return *appdata / APPLICATION_FOLDER;
  return home_dir() / L"AppData" / L"Roaming" / APPLICATION_FOLDER;
}

std::optional<fs::path> desktop_logs_root() { return std::nullopt; }

fs::path executable_dir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    auto const length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length)).parent_path();
    buffer.resize(buffer.size() * 2);  // a long path was cut short
  }
}

}  // namespace qelvo::service
