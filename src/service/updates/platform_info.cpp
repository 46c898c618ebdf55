/*
 * Names the platform and architecture used to choose a release. The platform is fixed when the
 * program is compiled, while the architecture is asked of the system at run time and brought to
 * one spelling.
 */
#include "service/updates/platform_info.hpp"

#include "service/storage/paths.hpp"
#include "service/text/ascii_text.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/utsname.h>
#endif

namespace qelvo::service {

namespace {

std::string machine_name() {
#if defined(_WIN32)
  SYSTEM_INFO info{};
  // The native call reports the 64-bit processor even to a 32-bit process running on 64-bit
  // Windows.
  GetNativeSystemInfo(&info);
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return "AMD64";
    case PROCESSOR_ARCHITECTURE_ARM64: return "ARM64";
    case PROCESSOR_ARCHITECTURE_INTEL: return "x86";
    default: return "";
  }
#else
  utsname name{};
  // The empty name ends up as "unknown" in _architecture_name.
  if (::uname(&name) != 0) return "";
  return name.machine;
#endif
}

}  // namespace

std::string release_platform() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

std::string release_architecture() { return _architecture_name(machine_name()); }

std::string _architecture_name(std::string_view machine) {
  auto const name = lower_ascii(trim(machine));
  if (name == "arm64" || name == "aarch64") return "arm64";
  if (name == "x64" || name == "amd64" || name == "x86_64") return "x64";
  if (name.empty()) return "unknown";
  return name;
}

}  // namespace qelvo::service
