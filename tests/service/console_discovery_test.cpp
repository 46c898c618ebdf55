/*
 * Runs console discovery against simulated consoles on loopback addresses and checks which hosts
 * the answer lists, in what order, and how many connections and identity requests reach them. The
 * first fixture ties a MixerBridge to the configured host and hands it to ConsoleDiscovery, which
 * asks that console over the bridge and checks the neighbouring addresses itself. The bridge stays
 * in the fixture after the scan, so that a test can look at its link, and is closed in teardown.
 * The second fixture starts a whole Service and asks for the same kind of answer through the HTTP
 * route.
 */
#include "service/discovery/console_discovery.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>

#include <algorithm>

#include "console/protocol/commands.hpp"
#include "http_test_client.hpp"
#include "loopback_network.hpp"
#include "quick_mixers.hpp"
#include "service/app/service.hpp"
#include "service/discovery/scan_candidates.hpp"
#include "support/io_test.hpp"
#include "temp_env.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using console::sim::SimConsole;
using testing::LoopbackNetwork;

// The specified limits, shortened where a test waits them out.
DiscoveryOptions quick_options(std::vector<std::string> host_addresses = {}) {
  DiscoveryOptions options;
  // With the default empty list, the configured console's address is the one clue to the network,
  // and neighbours are still found from it.
  options.host_addresses = fixed_host_addresses(std::move(host_addresses));
  options.timing.pause = 10ms;
  options.timing.probe_connect = 300ms;
  options.timing.probe_identity = 300ms;
  return options;
}

std::vector<std::string> hosts_of(Json const& answer) {
  std::vector<std::string> hosts;
  for (auto const& mixer : answer.at("mixers")) hosts.push_back(mixer.at("host"));
  return hosts;
}

// Compares whole traffic entries, so an identity request split over two entries or joined to other
// bytes would not count.
std::size_t identity_requests(SimConsole const& sim) {
  auto const traffic = sim.traffic();
  return static_cast<std::size_t>(
      std::ranges::count_if(traffic, [](auto const& entry) { return entry.bytes == console::request_identity(); }));
}

class ConsoleDiscoveryTest : public testing::IoTest {
 protected:
  Json discover(std::string configured, DiscoveryOptions options) {
    // The bridge goes into the fixture because tests inspect its link after the scan. Call this
    // once per test: a second emplace would destroy the first bridge without running its close.
    bridge.emplace(io.get_executor(), configured, testing::quick_mixers(io.get_executor()));
    ConsoleDiscovery discovery(*bridge, std::move(options));
    auto answer = run(discovery.discover());
    return answer;
  }

  void TearDown() override {
    if (bridge) run(bridge->close());
  }

  // Declared before the bridge, so that the bridge is destroyed first, while the simulated network
  // still exists.
  LoopbackNetwork network{io};
  std::optional<MixerBridge> bridge;
};

TEST_F(ConsoleDiscoveryTest, lists_the_configured_console_and_a_neighbour_in_address_order) {
  auto configured = network.simulator(100, {.model = "vantrel32"});
  auto neighbour = network.simulator(20, {.model = "krovel20"});

  auto const answer = discover(network.host(100), quick_options());

  auto const& vantrel32 = console::model_for_name("Vantrel 32", true);
  auto const& krovel20 = console::model_for_name("Krovel 20", true);
  Json const expected{{"mixers", Json::array({Json{{"host", network.host(20)},
                                                  {"model", "Krovel 20"},
                                                  {"label", "Krovel 20"},
                                                  {"profile", krovel20.public_profile()}},
                                             Json{{"host", network.host(100)},
                                                  {"model", "Vantrel 32"},
                                                  {"label", "Vantrel 32"},
                                                  {"profile", vantrel32.public_profile()}}})}};
  // Comparing the dumped text also pins the order of the keys within each entry, not just their
  // values.
  EXPECT_EQ(answer.dump(), expected.dump());

  // The configured console is asked once, through the bridge's own link, which stays open.
  EXPECT_EQ(configured->accepted_connections(), 1u);
  EXPECT_EQ(identity_requests(*configured), 1u);
  EXPECT_TRUE(bridge->connected());
  EXPECT_EQ(bridge->mixer().model().label, "Vantrel 32");
  // The neighbour: one port check and one probe, both closed again.
  EXPECT_TRUE(neighbour->wait_for_connections(0, 2s));
  EXPECT_EQ(neighbour->accepted_connections(), 2u);
  EXPECT_EQ(identity_requests(*neighbour), 1u);
}

TEST_F(ConsoleDiscoveryTest, leaves_out_hosts_that_are_not_supported_consoles) {
  // A TCP listener that never speaks the console protocol; its sockets are kept open by us.
  net::ip::tcp::acceptor mute(io, {net::ip::make_address_v4(network.host(30)), 8088});
  // Dropping an accepted socket would close it and end the probe early; holding it forces the
  // probe to run into its own time limit.
  std::vector<net::ip::tcp::socket> held;
  net::co_spawn(
      io,
      [&]() -> net::awaitable<void> {
        for (;;) held.push_back(co_await mute.async_accept(use_awaitable));
      },
      net::detached);
  auto silent = network.simulator(40);
  silent->set_silent(true);
  auto unknown = network.simulator(50, {.identity_name = std::string("Zuvenn X99")});
  auto good = network.simulator(60, {.model = "vantrel24"});

  // No console is started at host 7, so the scan must also get past a configured console that does
  // not answer.
  auto const answer = discover(network.host(7), quick_options());

  EXPECT_EQ(hosts_of(answer), std::vector<std::string>{network.host(60)});
  // Both consoles that failed were asked for their identity and their probes closed.
  EXPECT_EQ(identity_requests(*silent), 1u);
  EXPECT_EQ(identity_requests(*unknown), 1u);
  EXPECT_TRUE(silent->wait_for_connections(0, 2s));
  EXPECT_TRUE(unknown->wait_for_connections(0, 2s));
  // The mute listener saw the port check and the probe, and both ends closed.
  ASSERT_EQ(held.size(), 2u);
  for (auto& socket : held) {
    std::string received;
    // Reads until the other end closes, taking in whatever the probe sent. The 2 s limit turns a
    // socket left open into a failure instead of a hang.
    auto [error, count] = run(net::async_read(socket, net::dynamic_buffer(received), as_result), 2s);
    EXPECT_TRUE(error == net::error::eof || error == net::error::connection_reset) << error.message();
  }
  // Completes the pending accept with an error, which throws out of the endless loop. The detached
  // coroutine refers to mute and held, so it must stop accepting before these locals go.
  mute.close();
}

TEST_F(ConsoleDiscoveryTest, scans_every_injected_local_network) {
  LoopbackNetwork second{io, 1};
  auto first_console = network.simulator(30, {.model = "krovel32"});
  auto second_console = second.simulator(40, {.model = "vantrel16"});

  // Neither host 9 nor host 200 has a simulator; they just tell the scan which two networks to
  // cover.
  auto const answer = discover(network.host(9), quick_options({second.host(200)}));

  auto expected = std::vector<std::string>{network.host(30), second.host(40)};
  // Sorts by numeric address, as the answer does. As text, a host ending in .100 would come before
  // one ending in .20.
  std::ranges::sort(expected, {}, [](auto const& host) { return *ipv4_value(host); });
  EXPECT_EQ(hosts_of(answer), expected);
}

class DiscoverRouteTest : public testing::IoTest {
 protected:
  testing::TempDir data, resources;
  // Reads data.path(), so data must be declared above it; members are initialised in declaration
  // order.
  testing::ScopedEnv data_env{"QELVO_MIXER_DATA_DIR", data.path().string()};
  testing::ScopedEnv pin_env{"KESTO_PIN", std::nullopt};
  LoopbackNetwork network{io};
};

TEST_F(DiscoverRouteTest, answers_an_empty_list_when_no_console_answers) {
  testing::ScopedEnv host("QELVO_MIXER_HOST", network.host(3));  // nothing listens there
  ServiceOptions options;
  options.listen_address = "127.0.0.1";
  // Port 0 lets the system choose a free port; service.port() then tells which one to fetch from.
  options.port = 0;
  options.resource_dir = resources.path();
  options.mixer_factory = testing::quick_mixers(io.get_executor());
  Service service(io.get_executor(), options);
  service.start();

  auto const reply = run(testing::fetch(service.port(), "GET", "/api/discover"));
  run(service.stop());

  EXPECT_EQ(reply.status, 200u);
  EXPECT_EQ(reply.body, R"({"mixers":[]})");
  EXPECT_FALSE(service.bridge().connected());
}

}  // namespace
}  // namespace qelvo::service
