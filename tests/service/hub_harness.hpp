/*
 * Base fixture for tests that talk to the hub through WebSocket connections. A test fills in the
 * options and calls start, which builds the chain from the console side up to the listening
 * server; open then connects a client to it. The helpers that send and wait go through run, so the
 * service's tasks move on while the test waits. TearDown stops the hub first and closes the bridge
 * last.
 */
#pragma once
// The hub and the control socket served over loopback, with the console simulator behind the
// bridge and short time constants: the same pieces the service wires, without its files.
#include <gtest/gtest.h>

#include <boost/asio/thread_pool.hpp>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quick_mixers.hpp"
#include "service/config/access_pin.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "service/http/listener.hpp"
#include "service/http/router.hpp"
#include "service/hub/clients.hpp"
#include "service/hub/control_socket.hpp"
#include "service/musicians/musician_api.hpp"
#include "service/musicians/profile_store.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"
#include "temp_env.hpp"
#include "ws_test_client.hpp"

namespace qelvo::service::testing {

using namespace std::chrono_literals;
using qelvo::testing::WsTestClient;

using qelvo::testing::quick_mixers;

// Fields not set here keep HubTiming's defaults. A test that needs another value changes it in its
// own copy.
inline HubTiming quick_timing() {
  HubTiming timing;
  timing.state_period = 20ms;
  timing.failure_pause = 50ms;
  timing.auth_wait = 300ms;
  timing.close_timeout = 1s;
  return timing;
}

// Musician profiles for the tests, in the stored file form (PINs in the older clear form).
inline constexpr char const* MUSICIANS_FILE = R"({"schema_version": 1, "profiles": [
  {"id": "ana", "name": "Ana", "auxiliary": 3, "sources": ["input:5", "digital:1"], "enabled": true, "pin": "1234"},
  {"id": "bia", "name": "Bia", "auxiliary": 4, "sources": ["input:1"], "enabled": false},
  {"id": "caio", "name": "Caio", "auxiliary": 2, "sources": ["input:2"], "enabled": true}
]})";

class HubHarness : public qelvo::testing::IoTest {
 protected:
  // Tests fill this with designated initialisers, as in start({.timing = timing}). C++ wants those
  // in declaration order, so keep it an aggregate and take care when moving fields.
  struct Options {
    std::string model = "vantrel16";
    HubTiming timing = quick_timing();
    std::optional<std::string> access_pin;
    NowFunction now = steady_now();
    bool loops = true;
    bool console = true;  // false: the bridge points at an address where nothing listens
    Duration response_timeout = 300ms;
    console::ConsoleTiming console_timing;  // the client's other limits
  };

  void start(Options options) {
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // login can read it.
    std::ofstream(data / "musicians.json") << MUSICIANS_FILE;
    std::string host = "127.0.0.1";
    if (options.console) {
      console::sim::SimOptions sim_options;
      sim_options.model = options.model;
      sim = qelvo::testing::start_simulator(sim_options);
      host = sim->host();
    } else {
      host = qelvo::testing::loopback_address_for_test(0);
    }
    access_pin = options.access_pin ? AccessPin::in_clear(*options.access_pin) : AccessPin();
    bridge = std::make_unique<MixerBridge>(io.get_executor(), host, quick_mixers(io.get_executor(), options.response_timeout,
                                                                                 options.console_timing));
    hub = std::make_unique<Clients>(io.get_executor(), *bridge, options.timing, options.now);
    ControlSocketSettings settings;
    // The callbacks read access_pin at the time of each call, so a PIN changed after start takes
    // effect.
    settings.auth_required = [this] { return access_pin.configured(); };
    settings.verify_access_pin = [this](std::string, std::optional<std::string> candidate) {
      return verify_access_pin(access_pin, std::move(candidate), pool);
    };
    settings.musician_login = [this](std::string, std::string id, std::string pin) {
      return login(std::move(id), std::move(pin));
    };
    control = std::make_unique<ControlSocket>(*hub, std::move(settings));
    // The route is in place before the server starts, so even the first connection finds it.
    router.add_websocket("/ws", control->handler());
    server = std::make_unique<HttpServer>(io.get_executor(), router);
    // Port 0 lets the system pick a free port, which open reads back from the server.
    server->listen("127.0.0.1", 0);
    server->start();
    // Comes last, so the loops begin once everything they may reach exists.
    if (options.loops) hub->start();
  }

  void TearDown() override {
    // The server is created after the bridge, the hub and the control socket, so when it is set
    // the pointers used below are set too.
    if (!server) return;
    // The hub's loops read the console through the bridge, so they stop before it closes.
    run(hub->stop());
    control->close_all();
    run(server->stop());
    run(bridge->close());
  }

  std::shared_ptr<WsTestClient> open(std::string target = "/ws") {
    return run(WsTestClient::open(server->port(), std::move(target)));
  }
  // The outer limit is 2 s longer than the client's own, so with the default the client gives up
  // at 2 s and run only at 4 s. A quiet socket then shows as an empty result.
  std::optional<Json> receive(WsTestClient& client, Duration limit = 2s) { return run(client.receive(limit), limit + 2s); }
  std::optional<Json> event(WsTestClient& client, Duration limit = 2s) {
    return run(client.receive_event(limit), limit + 2s);
  }
  std::optional<Json> of_type(WsTestClient& client, std::string type, Duration limit = 3s) {
    return run(client.receive_type(std::move(type), limit), limit + 2s);
  }
  std::optional<std::uint16_t> closed(WsTestClient& client, Duration limit = 2s) {
    return run(client.closed(limit), limit + 2s);
  }
  void send(WsTestClient& client, Json const& message) { run(client.send(message)); }
  void send_text(WsTestClient& client, std::string text) { run(client.send(std::move(text))); }
  // Lets the service's tasks run for a while: the window of a check that something does not happen.
  // To wait for something that does, use run_until.
  void pause(Duration span) { run(sleep_for(span), span + 2s); }

  qelvo::testing::TempDir data;
  qelvo::testing::ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  net::thread_pool pool{1};
  std::unique_ptr<console::sim::SimConsole> sim;
  AccessPin access_pin;
  std::unique_ptr<MixerBridge> bridge;
  std::unique_ptr<Clients> hub;
  std::unique_ptr<ControlSocket> control;
  Router router;
  // Members are destroyed in reverse order, so the server goes before the router, the control
  // socket before the hub, and the hub before the bridge it refers to.
  std::unique_ptr<HttpServer> server;

 private:
  net::awaitable<std::optional<Json>> login(std::string id, std::string pin) {
    // The temporary store lives until the whole co_await expression ends, so it lasts through the
    // login. Every status other than accepted becomes nullopt, and the reason is not passed on.
    auto result = co_await login_musician(ProfileStore(data.path(), 1000), pool, std::move(id), std::move(pin));
    if (result.status != MusicianLogin::Status::accepted) co_return std::nullopt;
    co_return result.profile;
  }
};

}  // namespace qelvo::service::testing
