#pragma once
#include <string>

#include "service/hub/socket_registry.hpp"
#include "service/hub/state_broadcast.hpp"

namespace qelvo::service {

// The console's online status as the front-ends see it: online after any success, offline after
// `failure_threshold` failures in a row, each change told to every socket once.
class ConsoleStatus {
 public:
  ConsoleStatus(SocketRegistry& sockets, StateBroadcast& states, int failure_threshold)
      : _sockets(sockets), _states(states), _failure_threshold(failure_threshold) {}

  void set_online(bool online, std::string message = {});
  void success();
  // Whether the console is now confirmed offline; then the next state goes out in full.
  bool failure(std::string message = {});
  // After the bridge took a client for a new console address: the old console is forgotten and
  // every front-end told that the service is reconnecting.
  void host_changed(std::string const& host);

  bool online() const { return _online; }
  int failures() const { return _failures; }

 private:
  SocketRegistry& _sockets;
  StateBroadcast& _states;
  int _failure_threshold;
  bool _online = false;
  int _failures = 0;
};

}  // namespace qelvo::service
