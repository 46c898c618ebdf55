#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"
#include "async/task_group.hpp"
#include "console/parameters/state_parameters.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/client_socket.hpp"
#include "service/hub/console_status.hpp"
#include "service/hub/control_revision.hpp"
#include "service/hub/hub_timing.hpp"
#include "service/hub/media_loop.hpp"
#include "service/hub/meter_loop.hpp"
#include "service/hub/socket_registry.hpp"
#include "service/hub/state_broadcast.hpp"
#include "service/hub/state_loop.hpp"
#include "service/hub/sync_reads.hpp"

namespace qelvo::service {

// The hub of front-end sockets. It owns the parts that do the work (the admitted sockets, the
// state broadcasts, the console's debounced online status, the control revision, the shared
// full reads of `sync`, and the meter, state and media loops), wires them together, and serves
// the control socket's requests with them.
// Touched only from the service's event loop, so it needs no lock.
class Clients {
 public:
  Clients(boost::asio::any_io_executor executor, MixerBridge& bridge, HubTiming timing = {},
          NowFunction now = steady_now());
  Clients(Clients const&) = delete;
  Clients& operator=(Clients const&) = delete;
  ~Clients();

  using Registration = SocketRegistry::Registration;
  // Adds the socket to `items`; it leaves when the registration ends or a broadcast to it fails.
  Registration admit(ClientSocket& socket) { return _sockets.admit(socket); }
  std::vector<ClientSocket*> const& items() const { return _sockets.items(); }

  // Takes the next control revision; a live move holds state broadcasts back.
  std::int64_t begin_control(bool live = false, bool final = false) { return _revision.begin(live, final); }
  void broadcast(Json const& message) { _sockets.broadcast(message); }
  void broadcast(SharedText const& text) { _sockets.broadcast(text); }
  // A changed state document under `revision`, in the form each socket can take (StateBroadcast).
  void broadcast_state(Json document, std::int64_t revision) { _states.broadcast(std::move(document), revision); }

  void set_mixer_online(bool online, std::string message = {}) { _status.set_online(online, std::move(message)); }
  void mixer_success() { _status.success(); }
  // Whether the console is now confirmed offline.
  bool mixer_failure(std::string message = {}) { return _status.failure(std::move(message)); }
  // After the bridge took a client for a new console address: the hub forgets the old console
  // and tells every front-end that it is reconnecting.
  void mixer_host_changed(std::string const& host) { _status.host_changed(host); }

  // The full sync for one socket: the `state` message, or `sync_retry`. False when the socket
  // went away meanwhile. Syncs share full reads (SyncReads).
  boost::asio::awaitable<bool> sync(ClientSocket& socket);
  // One command from `sender`: a control revision, the command path, its reply to the sender
  // and its broadcast. False when the sender went away.
  boost::asio::awaitable<bool> command(ClientSocket& sender, Json message);
  // `media_library_reload` from `socket`: the loading message, then the library or the failure.
  // False when the socket went away.
  boost::asio::awaitable<bool> media_library_reload(ClientSocket& socket);

  boost::asio::awaitable<void> meter_loop() { return _meter_loop.run(); }
  boost::asio::awaitable<void> state_loop() { return _state_loop.run(); }
  boost::asio::awaitable<void> media_loop() { return service::media_loop(_bridge, _sockets, _timing); }

  // Starts the meter, state and media loops, in that order.
  void start();
  // Cancels the loops and waits until they have ended (at most HubTiming::loop_stop_limit).
  boost::asio::awaitable<void> stop();
  bool running() const { return _running; }

  std::int64_t control_revision() const { return _revision.current(); }
  Clock::time_point state_defer_until() const { return _revision.defer_until(); }
  bool mixer_online() const { return _status.online(); }
  int mixer_failures() const { return _status.failures(); }
  std::optional<console::StateSignature> const& last_control_signature() const { return _states.last_signature(); }
  HubTiming const& timing() const { return _timing; }
  boost::asio::any_io_executor get_executor() const { return _tasks.get_executor(); }

 private:
  MixerBridge& _bridge;
  HubTiming _timing;
  SocketRegistry _sockets;
  StateBroadcast _states{_sockets};
  ConsoleStatus _status{_sockets, _states, _timing.offline_failure_threshold};
  ControlRevision _revision;
  // The loops and the shared full reads.
  TaskGroup _tasks;
  SyncReads _syncs{_bridge, _states, _tasks};
  MeterLoop _meter_loop{_bridge, _sockets, _timing};
  StateLoop _state_loop;
  bool _running = false;
};

}  // namespace qelvo::service
