#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "async/clock.hpp"
#include "async/task_group.hpp"
#include "console/parameters/state_parameters.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/hub/hub_timing.hpp"
#include "service/hub/state_versions.hpp"
#include "service/storage/json_files.hpp"

namespace qelvo::service {

// One serialised message, shared by every socket it goes to.
using SharedText = std::shared_ptr<std::string const>;

SharedText serialise(Json const& message);

// An admitted front-end socket as the hub sees it: a place to queue text.
class ClientSocket {
 public:
  virtual ~ClientSocket() = default;
  // Queues one text message without waiting. False when the socket is gone, or when its queue
  // overflowed, in which case the socket is being dropped.
  virtual bool send(SharedText text) = 0;
  // The same for a message that goes to many sockets: the socket may start writing it in a later
  // turn of the loop, so that one broadcast never writes every socket in one step.
  virtual bool send_in_turn(SharedText text) { return send(std::move(text)); }

  // Whether the front-end asked, in its last `sync`, for state changes as patches, and the
  // version of the state document it holds (none before its first versioned document).
  bool wants_patches = false;
  std::optional<std::int64_t> document_version;
};

// The hub of front-end sockets: the admitted sockets, broadcasting, the console's debounced
// online status, the control revision, and the meter, state and media loops.
// Touched only from the service's event loop, so it needs no lock.
class Clients {
 public:
  Clients(boost::asio::any_io_executor executor, MixerBridge& bridge, HubTiming timing = {},
          NowFunction now = steady_now());
  Clients(Clients const&) = delete;
  Clients& operator=(Clients const&) = delete;
  ~Clients();

  // Membership of `items` for as long as the registration lives.
  class Registration {
   public:
    Registration() = default;
    Registration(Registration&& other) noexcept;
    Registration& operator=(Registration&& other) noexcept;
    Registration(Registration const&) = delete;
    Registration& operator=(Registration const&) = delete;
    ~Registration();

   private:
    friend class Clients;
    Registration(Clients* hub, ClientSocket* socket) : _hub(hub), _socket(socket) {}
    Clients* _hub = nullptr;
    ClientSocket* _socket = nullptr;
  };
  // Adds the socket to `items`; it leaves when the registration ends or a broadcast to it fails.
  Registration admit(ClientSocket& socket);
  std::vector<ClientSocket*> const& items() const { return _items; }

  // Takes the next control revision; a live move holds state broadcasts back.
  std::int64_t begin_control(bool live = false, bool final = false);
  // Serialises once and queues the bytes on every admitted socket; drops those that refuse.
  void broadcast(Json const& message);
  void broadcast(SharedText const& text);
  // A changed state document under `revision`: `state_update` for the sockets that did not ask
  // for patches, and for those that did, a `state_patch` from the document they hold, or the
  // whole `state_update` with its version when they hold another one. Each text is made once.
  void broadcast_state(Json document, std::int64_t revision);

  void set_mixer_online(bool online, std::string message = {});
  void mixer_success();
  // Whether the console is now confirmed offline.
  bool mixer_failure(std::string message = {});
  // After the bridge took a client for a new console address: the hub forgets the old console
  // and tells every front-end that it is reconnecting.
  void mixer_host_changed(std::string const& host);

  // The full sync for one socket: the `state` message, or `sync_retry`. False when the socket
  // went away meanwhile. Syncs share full reads (see SharedRead).
  boost::asio::awaitable<bool> sync(ClientSocket& socket);
  // One command from `sender`: a control revision, the command path, its reply to the sender
  // and its broadcast. False when the sender went away.
  boost::asio::awaitable<bool> command(ClientSocket& sender, Json message);
  // `media_library_reload` from `socket`: the loading message, then the library or the failure.
  // False when the socket went away.
  boost::asio::awaitable<bool> media_library_reload(ClientSocket& socket);

  // A full read shared by the syncs that arrive around it (hub/socket_requests.cpp).
  struct SharedRead;

  boost::asio::awaitable<void> meter_loop();
  boost::asio::awaitable<void> state_loop();
  boost::asio::awaitable<void> media_loop();

  // Starts the meter, state and media loops, in that order.
  void start();
  // Cancels the loops and waits until they have ended.
  boost::asio::awaitable<void> stop();
  bool running() const { return _running; }

  std::int64_t control_revision() const { return _control_revision; }
  Clock::time_point state_defer_until() const { return _state_defer_until; }
  bool mixer_online() const { return _mixer_online; }
  int mixer_failures() const { return _mixer_failures; }
  std::optional<console::StateSignature> const& last_control_signature() const { return _last_control_signature; }
  HubTiming const& timing() const { return _timing; }

 private:
  void remove(ClientSocket* socket);
  // One turn of the state loop; false when the next turn should start at once. Its failures
  // are the caller's.
  boost::asio::awaitable<bool> state_turn();

  // The `state` message under `revision`, from a full read this sync may take (see SharedRead);
  // with the document's version when `versioned`.
  struct StateText {
    SharedText text;
    std::int64_t version = 0;
  };
  boost::asio::awaitable<StateText> shared_state_text(std::int64_t revision, bool versioned);
  boost::asio::awaitable<StateText> result_of(std::shared_ptr<SharedRead> read, std::int64_t revision,
                                              bool versioned);
  boost::asio::awaitable<void> run_shared_read(std::shared_ptr<SharedRead> read);
  // The full read that has not started yet, queued now when there is none.
  std::shared_ptr<SharedRead> queued_read();

  MixerBridge& _bridge;
  HubTiming _timing;
  NowFunction _now;
  std::vector<ClientSocket*> _items;
  // The loops and the shared full reads.
  TaskGroup _tasks;
  // The full read that has not started yet (every sync that arrives joins it), and the one
  // under way.
  std::shared_ptr<SharedRead> _queued_read;
  std::shared_ptr<SharedRead> _running_read;
  bool _running = false;
  std::optional<console::StateSignature> _last_control_signature;
  StateVersions _versions;
  std::int64_t _control_revision = 0;
  Clock::time_point _state_defer_until{};
  Clock::time_point _meter_beat{};  // when the next meters go out
  bool _mixer_online = false;
  int _mixer_failures = 0;
  // When the state loop last reached the console; none before the first probe.
  std::optional<Clock::time_point> _liveness_time;
};

}  // namespace qelvo::service
