#pragma once
// The service with its OSC door on a free loopback port, against the console simulator, with short
// time constants.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "console/parameters/address_map.hpp"
#include "osc_test_client.hpp"
#include "service/app/service.hpp"
#include "service/hub_harness.hpp"
#include "service/http_test_client.hpp"

namespace qelvo::testing {

using Json = service::Json;

// Subscriptions last long enough for a test on a loaded machine; the expiry test shortens them.
inline service::OscTiming quick_osc_timing(Duration subscription_lifetime = std::chrono::seconds(5)) {
  service::OscTiming timing;
  timing.subscription_lifetime = subscription_lifetime;
  return timing;
}

// One simulated console and the service in front of it.
struct ServedConsole {
  ServedConsole(net::io_context& io, std::optional<std::string> osc_port, service::OscTiming osc_timing = quick_osc_timing()) {
    sim = start_simulator();
    ScopedEnv host{"QELVO_MIXER_HOST", sim->host()};
    ScopedEnv port{service::OSC_PORT_VARIABLE, osc_port};
    service::ServiceOptions options;
    options.listen_address = "127.0.0.1";
    options.port = 0;
    options.resource_dir = resources.path();
    options.pin_hash_iterations = 1000;
    options.mixer_factory = quick_mixers(io.get_executor());
    options.hub_timing = service::testing::quick_timing();
    options.osc_timing = osc_timing;
    service.emplace(io.get_executor(), options);
    service->start();
  }

  // The console's settings: every word but the meters and the media unit's status words (which the
  // service's own loops write and the console animates), the names of the first objects and the
  // media player's state.
  std::map<int, int> console_state() const {
    std::map<int, int> words;
    auto skipped = sim->model().meter_parameters();
    skipped.insert(skipped.end(), std::begin(console::MEDIA_STATUS_PARAMETERS), std::end(console::MEDIA_STATUS_PARAMETERS));
    for (int parameter = 0; parameter < 5400; ++parameter) {
      if (std::find(skipped.begin(), skipped.end(), parameter) != skipped.end()) continue;
      if (auto const value = sim->parameter(parameter); value != 0) words[parameter] = value;
    }
    for (int object = 0; object < 50; ++object) {
      auto const name = sim->object_name(object);
      words[-1 - object] = static_cast<int>(std::hash<std::string>{}(name) & 0x7FFFFFFF);
    }
    auto const media = sim->media();
    words[-100] = media.state_code;
    words[-101] = media.track_index;
    words[-102] = media.repeat_one;
    return words;
  }

  TempDir resources;
  std::unique_ptr<console::sim::SimConsole> sim;
  std::optional<service::Service> service;
};

class OscServiceTest : public IoTest {
 protected:
  void SetUp() override {
    std::ofstream(data.path() / "musicians.json") << service::testing::MUSICIANS_FILE;
    console.emplace(io, "0");
  }
  void TearDown() override {
    for (auto* served : {console ? &*console : nullptr, other ? &*other : nullptr}) {
      if (served && served->service->clients().running()) run(served->service->stop());
    }
  }

  service::Service& service() { return *console->service; }
  console::sim::SimConsole& sim() { return *console->sim; }
  std::unique_ptr<OscTestClient> client(std::string local_address = "127.0.0.1") {
    return std::make_unique<OscTestClient>(io.get_executor(), service().osc().port(), std::move(local_address));
  }
  void send(OscTestClient& peer, service::OscMessage message) { run(peer.send(std::move(message))); }
  std::optional<service::OscMessage> reply(OscTestClient& peer) { return run(peer.reply(), 5s); }
  std::optional<service::OscMessage> receive(OscTestClient& peer, std::string address, Duration limit = 3s) {
    return run(peer.receive(std::move(address), limit), limit + 2s);
  }
  // The reply of the control socket to one command.
  Json ws_reply(service::Service& served, Json command) {
    auto socket = run(WsTestClient::open(served.port(), "/ws"));
    run(socket->send(command));
    for (;;) {
      auto message = run(socket->receive(3s), 5s);
      if (!message) return nullptr;
      auto const type = message->value("type", "");
      if (type == "ack" || type == "error") return *message;
    }
  }

  TempDir data;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ScopedEnv pin_env{"KESTO_PIN", std::nullopt};
  std::optional<ServedConsole> console;
  std::optional<ServedConsole> other;
};

}  // namespace qelvo::testing
