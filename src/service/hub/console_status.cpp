#include "service/hub/console_status.hpp"

#include <utility>

namespace qelvo::service {

void ConsoleStatus::set_online(bool online, std::string message) {
  if (online == _online) return;
  _online = online;
  Json status;
  status["type"] = "connection_status";
  status["connected"] = online;
  status["message"] = std::move(message);
  _sockets.broadcast(status);
}

void ConsoleStatus::success() {
  _failures = 0;
  set_online(true);
}

bool ConsoleStatus::failure(std::string message) {
  ++_failures;
  if (_failures < _failure_threshold) return false;
  _states.forget_signature();
  set_online(false, std::move(message));
  return true;
}

void ConsoleStatus::host_changed(std::string const& host) {
  _states.forget_signature();
  _failures = 0;
  _online = false;
  Json status;
  status["type"] = "connection_status";
  status["connected"] = false;
  status["expected"] = true;
  status["message"] = "Endereço alterado para " + host + "; reconectando\u2026";
  _sockets.broadcast(status);
}

}  // namespace qelvo::service
