/*
 * Turns the process's descriptor limit and one environment variable into the options of a
 * discovery scan. The connection limit is already worked out when a DiscoveryOptions is created,
 * through its member initializer; discovery_options_from_environment then lifts the loopback
 * restriction and lets the variable choose the mode.
 */
#include "service/discovery/discovery_settings.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/resource.h>
#endif

#include "service/logging/log_setup.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::service {

std::optional<DiscoveryMode> parse_discovery_mode(std::string_view text) {
  auto const value = trim(std::string(text));
  if (value == "auto") return DiscoveryMode::automatic;
  if (value == "configured") return DiscoveryMode::configured;
  return std::nullopt;
}

std::size_t connection_limit(std::uint64_t descriptor_limit) {
  // A limit of 1024 gives 256 and 400 gives 100; 3 divides to 0, which the lower bound raises to
  // 1.
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(descriptor_limit / 4, 1, MAX_CONCURRENT_CONNECTIONS));
}

std::size_t process_connection_limit() {
#if defined(__unix__) || defined(__APPLE__)
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return connection_limit(static_cast<std::uint64_t>(limit.rlim_cur));
  }
#endif
  return MAX_CONCURRENT_CONNECTIONS;
}

DiscoveryOptions discovery_options_from_environment() {
  DiscoveryOptions options;
  options.loopback_only = false;
  options.mode = DiscoveryMode::automatic;
  // A variable that is set but empty counts as unset, so it keeps the automatic mode and logs
  // nothing.
  if (auto const* value = std::getenv(DISCOVERY_ENVIRONMENT); value != nullptr && *value != '\0') {
    if (auto const mode = parse_discovery_mode(value)) {
      options.mode = *mode;
    } else {
      options.mode = DiscoveryMode::configured;
      logger(BACKEND_LOGGER)->warn("{}={} não é \"auto\" nem \"configured\"; usando \"configured\"",
                                      DISCOVERY_ENVIRONMENT, value);
    }
  }
  return options;
}

}  // namespace qelvo::service
