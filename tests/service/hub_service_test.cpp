// The hub as the service wires it: /ws, the musician store, the address change and the stop.
#include <gtest/gtest.h>

#include <fstream>

#include "http_test_client.hpp"
#include "hub_harness.hpp"
#include "service/app/service.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using qelvo::testing::ScopedEnv;
using qelvo::testing::TempDir;
using qelvo::testing::WsTestClient;

// Runs the complete service against a simulated console, with real sockets on the loopback
// address.
class HubServiceTest : public qelvo::testing::IoTest {
 protected:
  // Order matters: the simulator must run before its host can go into the environment, and both
  // that and the musicians file must be in place before the service is built. Port 0 lets the
  // system pick a free port, which the tests read back through port().
  void SetUp() override {
    sim = qelvo::testing::start_simulator();
    host_env.emplace("QELVO_MIXER_HOST", sim->host());
    std::ofstream(data / "musicians.json") << testing::MUSICIANS_FILE;
    ServiceOptions options;
    options.listen_address = "127.0.0.1";
    options.port = 0;
    options.resource_dir = resources.path();
    options.pin_hash_iterations = 1000;
    options.mixer_factory = testing::quick_mixers(io.get_executor());
    options.hub_timing = testing::quick_timing();
    service.emplace(io.get_executor(), options);
    service->start();
  }
  // A test may have stopped the service itself, or SetUp may have failed before building it, so
  // stop runs only while the hub does.
  void TearDown() override {
    if (service && service->clients().running()) run(service->stop());
  }

  std::shared_ptr<WsTestClient> open(std::string target = "/ws") {
    return run(WsTestClient::open(service->port(), std::move(target)));
  }
  std::optional<Json> of_type(WsTestClient& client, std::string type) {
    // The receive limit of 3 s lies inside the 5 s given to run, so a missing message ends the
    // receive first.
    return run(client.receive_type(std::move(type), 3s), 5s);
  }

  // Members are destroyed in reverse order: the service goes first, then the simulator, then the
  // environment values, and the directories last. The data directory must also precede data_env,
  // which takes its path.
  TempDir data, resources;
  ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  ScopedEnv pin_env{"KESTO_PIN", std::nullopt};
  std::optional<ScopedEnv> host_env;
  std::unique_ptr<console::sim::SimConsole> sim;
  std::optional<Service> service;
};

TEST_F(HubServiceTest, serves_the_control_socket_with_its_loops) {
  EXPECT_TRUE(service->clients().running());
  auto engineer = open();
  auto musician = open("/ws?musico=1&id=ana&pin=1234");
  run(engineer->send(Json{{"type", "sync"}}));
  EXPECT_EQ(of_type(*engineer, "state").value()["device"]["host"], sim->host());
  EXPECT_TRUE(of_type(*musician, "meters").has_value());
  // Same musician, wrong PIN: the socket still opens, and the refusal shows in its close code.
  auto refused = open("/ws?musico=1&id=ana&pin=4321");
  EXPECT_EQ(run(refused->closed()), CLOSE_UNAUTHORISED);
}

TEST_F(HubServiceTest, a_new_console_address_is_announced_to_every_socket) {
  auto client = open();
  // A first state update shows that the loops reach this socket before the address changes.
  ASSERT_TRUE(of_type(*client, "state_update"));
  auto const elsewhere = qelvo::testing::loopback_address_for_test(7);  // where no console answers
  auto const body = Json{{"mixer_host", elsewhere}}.dump();
  auto const reply = run(qelvo::testing::fetch(service->port(), "POST", "/api/config", body));
  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(of_type(*client, "connection_status"),
            (Json{{"type", "connection_status"},
                  {"connected", false},
                  {"expected", true},
                  {"message", "Endereço alterado para " + elsewhere + "; reconectando…"}}));
  EXPECT_FALSE(service->clients().mixer_online());
}

TEST_F(HubServiceTest, stopping_ends_the_loops_and_closes_the_sockets_and_the_console) {
  auto client = open();
  // Meters arriving prove the loops were running, so the stop has something to end.
  ASSERT_TRUE(of_type(*client, "meters"));
  run(service->stop());
  EXPECT_FALSE(service->clients().running());
  EXPECT_FALSE(service->bridge().connected());
  EXPECT_EQ(run(client->closed()), CLOSE_GOING_AWAY);
}

}  // namespace
}  // namespace qelvo::service
