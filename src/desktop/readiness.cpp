/*
 * Decides whether the server came up by alternating a health request with a pause spent in the
 * server watch. The watch can cut the wait short, and what answered on the port meanwhile decides
 * which error is given.
 */
#include "desktop/readiness.hpp"

#include <thread>

#include "desktop/launcher_constants.hpp"
#include "service/http/http_message.hpp"

namespace qelvo::desktop {

ServerState keeps_running(std::chrono::milliseconds limit) {
  std::this_thread::sleep_for(limit);
  return ServerState::running;
}

Readiness wait_until_ready(std::uint16_t port, ReadinessTiming const& timing, ServerWatch const& server) {
  auto const deadline = std::chrono::steady_clock::now() + timing.deadline;
  auto const port_taken = [port] {
    return Readiness{false, "A porta " + std::to_string(port) + " já está sendo usada por outro serviço."};
  };
  bool other_service = false;
  // Checked only between rounds, so the last one may overrun the deadline, by up to about 400 +
  // 150 + 100 ms with the default timing.
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto const answer = fetch_local_json(port, "/api/health", timing.request_timeout)) {
      if (answer->is_object() && answer->value("ok", Json()) == Json(true) &&
          answer->value("service", Json()) == Json(service::SERVICE_NAME)) {
        return {true, ""};
      }
      // Stays set for the remaining rounds: one foreign answer is enough to blame the port if
      // readiness never comes.
      other_service = true;
    } else if (local_port_open(port, timing.connect_timeout)) {
      other_service = true;
    }
    // The pause ends early when the server does: a failed bind needs no more asking.
    auto const state = server(timing.retry_pause);
    if (state == ServerState::port_taken) return port_taken();
    if (state == ServerState::ended) break;
  }
  if (other_service) return port_taken();
  return {false, "O servidor não respondeu em " + local_url(port) + " dentro do tempo esperado."};
}

}  // namespace qelvo::desktop
