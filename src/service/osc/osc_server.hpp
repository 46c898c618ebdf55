#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/udp.hpp>

#include "async/clock.hpp"
#include "async/event.hpp"
#include "async/task_group.hpp"
#include "service/hub/clients.hpp"
#include "service/hub/write_pacer.hpp"
#include "service/osc/osc_allow_list.hpp"
#include "service/osc/osc_feed.hpp"
#include "service/osc/osc_packet.hpp"
#include "service/osc/osc_subscribers.hpp"

namespace qelvo::service {

// Time constants and bounds of the OSC door. The defaults are the real values; tests pass milliseconds.
struct OscTiming {
  // A subscription not renewed within this falls away.
  Duration subscription_lifetime = std::chrono::seconds(10);
  // Meters go to a subscriber at most this often (20 Hz).
  Duration meter_interval = std::chrono::milliseconds(50);
  // Refused senders and malformed packets are logged at most this often.
  Duration log_interval = std::chrono::minutes(1);
  std::size_t subscriber_limit = 64;
  // Commands waiting for the console; beyond this new ones are refused with `/error`.
  std::size_t pending_limit = 256;
};

// OSC over UDP on the command path of the front-ends: each known address becomes a control-socket
// command (same ranges, linked partners and refusals), answered with `/ack` or `/error`; subscribers
// get changed values (and meters if they ask) and queries get the current value. Senders outside the
// allow-list are ignored. Runs on the service's event loop.
class OscServer {
 public:
  // `precedence` gives a command the precedence over the broadcasts' writes that the control
  // socket gives its own (ControlSocket::hold_writes); empty, commands take none.
  using Precedence = std::function<WritePacer::Hold()>;
  OscServer(boost::asio::any_io_executor executor, Clients& hub, MixerBridge& bridge, OscTiming timing = {},
            Precedence precedence = {});
  OscServer(OscServer const&) = delete;
  OscServer& operator=(OscServer const&) = delete;
  ~OscServer();

  // Binds and starts serving (port 0 takes a free one); throws system_error when it cannot bind.
  void start(std::string const& listen_address, std::uint16_t port, OscAllowList allowed);
  // Stops serving and forgets the subscribers.
  boost::asio::awaitable<void> stop();
  bool running() const { return _socket.has_value(); }
  std::uint16_t port() const;
  // Takes effect from the next packet.
  void set_allowed(OscAllowList allowed) { _allowed = std::move(allowed); }
  OscAllowList const& allowed() const { return _allowed; }
  OscSubscribers const& subscribers() const { return _subscribers; }

 private:
  using Endpoint = boost::asio::ip::udp::endpoint;
  struct Job {
    Endpoint sender;
    std::string address;
    std::optional<Json> command;  // nothing: a query
    WritePacer::Hold precedence;
  };

  boost::asio::awaitable<void> receive_loop();
  boost::asio::awaitable<void> job_loop();
  boost::asio::awaitable<void> expiry_loop();
  void handle(Endpoint const& sender, OscMessage message);
  void subscribe(Endpoint const& sender, OscMessage const& message, bool meters);
  // Where a (un)subscription's feedback goes: the sender, or the port it names on its own address.
  static std::optional<Endpoint> feedback_target(Endpoint const& sender, OscMessage const& message);
  void enqueue(Job job);
  boost::asio::awaitable<void> run_command(Job job);
  boost::asio::awaitable<void> answer_query(Job job);
  // The feed is admitted to the hub while someone subscribes; otherwise queries sync it first.
  void update_feed();
  boost::asio::awaitable<bool> ensure_document();
  void on_changes(std::vector<std::pair<std::string, OscArgument>> const& changes);
  void on_meters(Json const& meters);
  void send_values(Endpoint const& to, std::vector<std::pair<std::string, OscArgument>> const& values);
  void send(Endpoint const& to, std::string const& datagram);
  void reply(Endpoint const& to, std::string address, std::vector<OscArgument> arguments);
  void log_limited(std::optional<Clock::time_point>& last, std::size_t& suppressed, std::string const& text);

  boost::asio::any_io_executor _executor;
  Clients& _hub;
  MixerBridge& _bridge;
  OscTiming _timing;
  Precedence _precedence;
  OscAllowList _allowed;
  std::optional<boost::asio::ip::udp::socket> _socket;
  OscSubscribers _subscribers;
  OscFeed _feed;
  std::optional<Clients::Registration> _feed_registration;
  std::deque<Job> _jobs;
  Event _jobs_waiting;
  Event _subscribers_changed;
  TaskGroup _tasks;
  std::optional<Clock::time_point> _last_sync;
  std::optional<Clock::time_point> _last_refusal_log, _last_malformed_log;
  std::size_t _refusals_unlogged = 0, _malformed_unlogged = 0;
};

}  // namespace qelvo::service
