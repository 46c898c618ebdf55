#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "async/clock.hpp"
#include "service/network/host_addresses.hpp"

namespace qelvo::service {

// Which networks a discovery scans besides the configured console's own /24.
enum class DiscoveryMode {
  automatic,   // "auto": also the networks of the addresses this machine's host name resolves to
  configured,  // "configured": only the configured console's /24
};

inline constexpr char const* DISCOVERY_ENVIRONMENT = "QELVO_MIXER_DISCOVERY";

// "auto" or "configured" (surrounding blanks ignored); anything else is nothing.
std::optional<DiscoveryMode> parse_discovery_mode(std::string_view text);

struct DiscoveryTiming {
  Duration port_check = std::chrono::milliseconds(180);  // TCP connect limit of one port check
  Duration pause = std::chrono::milliseconds(250);       // after the scan, only when something answered
  Duration probe_connect = std::chrono::milliseconds(800);
  Duration probe_identity = std::chrono::milliseconds(800);
};

// One /24 is 254 candidates: one wave of port checks covers a network, while 256 sockets stay far
// below the usual descriptor limit of 1024 that the rest of the service shares.
inline constexpr std::size_t MAX_CONCURRENT_CONNECTIONS = 256;

// Connection attempts allowed at once under a descriptor limit: a quarter of it, at most 256, at least 1.
std::size_t connection_limit(std::uint64_t descriptor_limit);
// The above for this process's soft RLIMIT_NOFILE (256 where there is none).
std::size_t process_connection_limit();

struct DiscoveryOptions {
  DiscoveryMode mode = DiscoveryMode::configured;
  // Replaces the mode's source of this machine's addresses (tests use several loopback networks).
  HostAddresses host_addresses;
  // Scans and asks nothing outside 127.0.0.0/8. The safe default for a service made in code;
  // the program entries take discovery_options_from_environment(), which lifts it.
  bool loopback_only = true;
  DiscoveryTiming timing;
  std::size_t connection_limit = process_connection_limit();
};

// QELVO_MIXER_DISCOVERY for a real installation: unset means "auto"; a value that is neither
// "auto" nor "configured" is logged and taken as "configured", the mode that scans least.
DiscoveryOptions discovery_options_from_environment();

}  // namespace qelvo::service
