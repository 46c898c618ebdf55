#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "service/storage/json_files.hpp"

namespace qelvo::desktop {

using service::Json;

struct ReadinessTiming {
  std::chrono::milliseconds deadline{12'000};
  std::chrono::milliseconds request_timeout{400};
  std::chrono::milliseconds connect_timeout{150};
  std::chrono::milliseconds retry_pause{100};
};

// GET http://127.0.0.1:<port><path>: the body parsed as JSON, absent when the request fails (no
// connection, time-out, an HTTP error status) or the body is not JSON.
std::optional<Json> fetch_local_json(std::uint16_t port, std::string const& path, std::chrono::milliseconds limit);

// Whether a plain TCP connection to 127.0.0.1:<port> opens within `limit`.
bool local_port_open(std::uint16_t port, std::chrono::milliseconds limit);

struct Readiness {
  bool ready = false;
  std::string error;  // empty when ready
};

// How the server being waited for stands.
enum class ServerState { running, ended, port_taken };
// Waits at most `limit` for the server to end, and tells how it stands then.
using ServerWatch = std::function<ServerState(std::chrono::milliseconds limit)>;
// A server that is never seen to end: the watch only pauses.
ServerState keeps_running(std::chrono::milliseconds limit);

// Polls /api/health, a retry pause apart, until this service answers, the server ends or the
// deadline passes; the error names the port when some other service holds it.
Readiness wait_until_ready(std::uint16_t port, ReadinessTiming const& timing = {},
                           ServerWatch const& server = keeps_running);

}  // namespace qelvo::desktop
