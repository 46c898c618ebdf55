#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "async/async_mutex.hpp"
#include "async/async_semaphore.hpp"
#include "async/clock.hpp"
#include "service/config/access_pin.hpp"
#include "service/config/config.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/discovery/console_discovery.hpp"
#include "service/http/http_message.hpp"
#include "service/http/listener.hpp"
#include "service/http/router.hpp"
#include "service/http/static_files.hpp"
#include "service/hub/clients.hpp"
#include "service/hub/control_socket.hpp"
#include "service/osc/osc_server.hpp"
#include "service/osc/osc_settings.hpp"
#include "service/security/pin_guard.hpp"
#include "service/shows/show_restore.hpp"
#include "service/storage/paths.hpp"
#include "service/updates/update_manager.hpp"

namespace qelvo::service {

inline constexpr char const* DEFAULT_LISTEN_ADDRESS = "0.0.0.0";

// The application version embedded at build time, "0.1.0-dev" without one.
std::string application_version();

struct ServiceOptions {
  std::string listen_address = DEFAULT_LISTEN_ADDRESS;
  std::uint16_t port = DEFAULT_PORT;  // 0 takes a free port
  // Shipped defaults and the front-end; empty means resource_dir().
  std::filesystem::path resource_dir;
  HttpLimits http_limits;
  int pin_hash_iterations = PIN_HASH_ITERATIONS;
  // Makes console clients; empty means the real client with its default settings.
  MixerBridge::MixerFactory mixer_factory;
  HubTiming hub_timing;
  // GET /api/discover: loopback only unless the caller says otherwise; the program entries pass
  // discovery_options_from_environment().
  DiscoveryOptions discovery;
  // Wrong PINs per peer before lockouts, and the clock they are timed by.
  AttemptLimits pin_attempts;
  NowFunction clock = steady_now();
  // The release service; absent means configured_update_base_url().
  std::optional<std::string> update_base_url;
  OscTiming osc_timing;
};

// PIN checks that hash and may run at the same moment; the rest wait their turn.
inline constexpr std::size_t CONCURRENT_PIN_CHECKS = 2;

// The HTTP and WebSocket application: configuration and access PIN, the console
// bridge, the routes and the server. Everything runs on the executor's one thread.
class Service {
 public:
  // Settles the configuration from the environment and the files at this moment.
  Service(boost::asio::any_io_executor executor, ServiceOptions options = {});
  Service(Service const&) = delete;
  Service& operator=(Service const&) = delete;
  ~Service();

  // Binds and starts serving; throws system_error when the address cannot be bound.
  void start();
  // Stops serving (answers in progress may finish) and closes the console link.
  boost::asio::awaitable<void> stop();

  std::uint16_t port() const;
  std::string const& version() const { return _version; }
  MixerBridge& bridge() { return _bridge; }
  Clients& clients() { return _clients; }
  boost::asio::thread_pool& blocking_pool() { return _pool; }
  UpdateManager& updates() { return _updates; }

  bool auth_required() const { return _access_pin.configured(); }
  // The one test of a candidate against the configured access PIN; hashing runs off the loop.
  boost::asio::awaitable<bool> verify_access_pin(std::optional<std::string> candidate);
  // That test for an attempt from `peer` on `route`, counted against the peer's wrong guesses.
  boost::asio::awaitable<PinVerdict> check_access_pin(std::string peer, std::string route,
                                                      std::optional<std::string> candidate);

  // Called after the console address changed, once the bridge holds the new client.
  using HostChangeListener = std::function<boost::asio::awaitable<void>(std::string host)>;
  void add_host_change_listener(HostChangeListener listener);

  // The OSC door, and the settings it runs with (saved ones, unless QELVO_MIXER_OSC_PORT was set).
  OscServer& osc() { return _osc; }
  OscSettings const& osc_settings() const { return _osc_settings; }

 private:
  Service(boost::asio::any_io_executor executor, ServiceOptions options, std::filesystem::path resources,
          ServiceConfig config);
  void add_routes();
  boost::asio::awaitable<HttpResponse> health(HttpRequest request);
  boost::asio::awaitable<HttpResponse> get_config(HttpRequest request);
  boost::asio::awaitable<HttpResponse> post_config(HttpRequest request);
  boost::asio::awaitable<HttpResponse> discover(HttpRequest request);
  boost::asio::awaitable<HttpResponse> get_osc(HttpRequest request);
  boost::asio::awaitable<HttpResponse> post_osc(HttpRequest request);
  Json osc_view() const;
  // Starts OSC with `settings` when they name a port; false (logged, `failure` set) when it cannot bind.
  bool start_osc(OscSettings const& settings, std::string* failure = nullptr);
  // The access PIN check of a settings change: the refusal to answer, or nothing when it may go on.
  boost::asio::awaitable<std::optional<HttpResponse>> refuse_settings_change(HttpRequest const& request,
                                                                            Json const& payload);
  // config.json as it now stands, written off the loop.
  boost::asio::awaitable<void> save_config();
  // The public view of an enabled musician profile that these credentials open, for /ws.
  boost::asio::awaitable<std::optional<Json>> musician_profile(std::string peer, std::string id, std::string pin);

  boost::asio::any_io_executor _executor;
  ServiceOptions _options;
  std::string _version;
  AccessPin _access_pin;
  // Blocking work (hashing, file writes) so the event loop keeps its pace.
  boost::asio::thread_pool _pool{2};
  AsyncSemaphore _pin_checks;
  PinGuard _access_pins;
  PinGuard _musician_pins;
  // Checks and installs, with worker threads of its own so a long download holds none of _pool.
  UpdateManager _updates;
  MixerBridge _bridge;
  Clients _clients;
  // Show restores, one at a time, in the background.
  ShowRestore _show_restore;
  ConsoleDiscovery _discovery;
  ControlSocket _control_socket;
  StaticFiles _static_files;
  // One configuration change at a time, so checks and writes of two requests never interleave.
  AsyncMutex _config_lock;
  std::vector<HostChangeListener> _host_change_listeners;
  OscServer _osc;
  OscSettings _osc_settings;        // in effect
  OscSettings _saved_osc_settings;  // as config.json keeps them
  bool _osc_port_from_environment = false;
  Router _router;
  HttpServer _server;
};

}  // namespace qelvo::service
