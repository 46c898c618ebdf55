/*
 * Drives a MixerBridge against a simulated console and checks when its link opens, survives or
 * closes. Operations are coroutines handed to invoke(), which connects if needed, runs them in
 * turn and passes their result or exception back to the caller. The tests then compare the
 * bridge's own view (connected, busy, generation, cached state) with the connections and traffic
 * the simulator counted. Argument errors and impatient callers leave the link up, while timeouts
 * and unexpected exceptions drop it, and the next operation connects again.
 */
#include "service/bridge/mixer_bridge.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "async/timeout.hpp"
#include "quick_mixers.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using console::ZuvennMixer;
using testing::expect_error;

// The lambda captures nothing, so its coroutine does not depend on the closure staying alive. at()
// throws std::out_of_range if the answer lacks the scene parameter, so a missing value cannot pass
// for scene 0.
MixerBridge::Operation<int> read_scene() {
  return [](ZuvennMixer& mixer) -> net::awaitable<int> {
    std::vector<std::int64_t> wanted{MixerBridge::ACTIVE_SCENE_PARAMETER};
    auto const values = co_await mixer.read_parameter_values(std::move(wanted));
    co_return values.at(MixerBridge::ACTIVE_SCENE_PARAMETER);
  };
}

// The bridge is declared after the simulator and so is destroyed first. TearDown closes it on the
// io context while the simulator still exists, and the null check covers a SetUp that failed
// before creating it.
class MixerBridgeTest : public testing::IoTest {
 protected:
  void SetUp() override {
    sim = testing::start_simulator();
    bridge = std::make_unique<MixerBridge>(io.get_executor(), sim->host(), testing::quick_mixers(io.get_executor()));
  }
  void TearDown() override {
    if (bridge) run(bridge->close());
  }

  int scene() { return run(bridge->invoke(read_scene())); }

  std::unique_ptr<console::sim::SimConsole> sim;
  std::unique_ptr<MixerBridge> bridge;
};

TEST_F(MixerBridgeTest, connects_on_the_first_operation) {
  EXPECT_FALSE(bridge->connected());
  EXPECT_EQ(sim->connection_count(), 0u);
  EXPECT_EQ(scene(), sim->parameter(MixerBridge::ACTIVE_SCENE_PARAMETER));
  EXPECT_TRUE(bridge->connected());
  EXPECT_TRUE(sim->wait_for_connections(1, 1s));
}

TEST_F(MixerBridgeTest, a_value_error_keeps_the_link) {
  scene();
  MixerBridge::Operation<int> bad_read = [](ZuvennMixer& mixer) -> net::awaitable<int> {
    std::vector<std::int64_t> wanted{1};
    // A chunk size of 0 is just below the accepted range of 1 to 60, so this raises ValueError,
    // which says nothing about the health of the connection.
    co_await mixer.read_parameter_values(std::move(wanted), 0);
    co_return 0;
  };
  expect_error<ValueError>([&] { run(bridge->invoke(std::move(bad_read))); }, "chunk_size must be between 1 and 60");
  MixerBridge::Operation<void> bad_model = [](ZuvennMixer& mixer) -> net::awaitable<void> {
    mixer.configure_model("no such console");
    co_return;
  };
  EXPECT_THROW(run(bridge->invoke(std::move(bad_model))), ValueError);
  EXPECT_TRUE(bridge->connected());
  sim->clear_traffic();
  scene();
  EXPECT_EQ(sim->connection_count(), 1u);  // the same connection carried on
}

TEST_F(MixerBridgeTest, a_time_out_closes_the_link_and_the_next_operation_reconnects) {
  scene();
  sim->set_silent(true);
  EXPECT_THROW(scene(), TimeoutError);
  EXPECT_FALSE(bridge->connected());
  // The simulator may notice the closed socket a little after the bridge does, so its count is
  // awaited for up to a second instead of being read at once.
  EXPECT_TRUE(sim->wait_for_connections(0, 1s));
  sim->set_silent(false);
  EXPECT_EQ(scene(), sim->parameter(MixerBridge::ACTIVE_SCENE_PARAMETER));
  EXPECT_TRUE(bridge->connected());
  EXPECT_TRUE(sim->wait_for_connections(1, 1s));
}

TEST_F(MixerBridgeTest, a_failed_connect_reaches_the_caller) {
  sim->refuse_connections(true);
  EXPECT_THROW(scene(), ConnectionError);
  EXPECT_FALSE(bridge->connected());
  sim->refuse_connections(false);
  scene();
  EXPECT_TRUE(bridge->connected());
}

TEST_F(MixerBridgeTest, any_other_failure_closes_the_link_too) {
  scene();
  MixerBridge::Operation<void> broken = [](ZuvennMixer&) -> net::awaitable<void> {
    throw std::out_of_range("map::at");
    // This is not reached, but it makes the lambda a coroutine: the exception then surfaces when
    // the operation is awaited, not when the lambda is called.
    co_return;
  };
  EXPECT_THROW(run(bridge->invoke(std::move(broken))), std::out_of_range);
  EXPECT_FALSE(bridge->connected());
}

TEST_F(MixerBridgeTest, a_caller_that_gives_up_leaves_the_link_open) {
  scene();
  sim->set_answer_delay(200ms);
  // The answer takes 200 ms and the caller waits 50 ms, so the timeout comes from outside the
  // bridge. The abandoned operation must give up its turn (not busy) without costing the link, and
  // the read further down must still work on that same connection.
  EXPECT_THROW(run(with_timeout(bridge->invoke(read_scene()), 50ms)), TimeoutError);
  EXPECT_TRUE(bridge->connected());
  EXPECT_FALSE(bridge->is_busy());
  sim->set_answer_delay(0ms);
  scene();
  EXPECT_EQ(sim->connection_count(), 1u);
}

TEST_F(MixerBridgeTest, runs_operations_one_at_a_time_in_order) {
  std::vector<std::string> events;
  // Each step suspends on a console read between its two events. If the bridge let operations
  // overlap, another step's "start" would land between them.
  auto step = [&events](std::string name) {
    return MixerBridge::Operation<void>([&events, name](ZuvennMixer& mixer) -> net::awaitable<void> {
      events.push_back(name + " start");
      std::vector<std::int64_t> wanted{MixerBridge::ACTIVE_SCENE_PARAMETER};
      co_await mixer.read_parameter_values(std::move(wanted));
      events.push_back(name + " end");
    });
  };
  // Spawning only queues a and b; poll() lets them begin, so a is under way and b waits when c is
  // invoked. The get() calls later rethrow any error from a or b.
  auto first = net::co_spawn(io, bridge->invoke(step("a")), net::use_future);
  auto second = net::co_spawn(io, bridge->invoke(step("b")), net::use_future);
  poll();
  EXPECT_TRUE(bridge->is_busy());
  run(bridge->invoke(step("c")));
  first.get();
  second.get();
  EXPECT_EQ(events, (std::vector<std::string>{"a start", "a end", "b start", "b end", "c start", "c end"}));
  EXPECT_FALSE(bridge->is_busy());
}

TEST_F(MixerBridgeTest, reconfigure_swaps_the_client) {
  auto other = testing::start_simulator([] {
    console::sim::SimOptions options;
    options.model = "krovel20";
    return options;
  }());
  scene();
  // The generation goes up by one when the client is swapped, which lets a holder of the old
  // number see that the client changed.
  auto const generation = bridge->generation();
  run(bridge->reconfigure(other->host()));
  EXPECT_FALSE(bridge->connected());
  EXPECT_EQ(bridge->host(), other->host());
  EXPECT_EQ(bridge->generation(), generation + 1);
  EXPECT_TRUE(sim->wait_for_connections(0, 1s));
  EXPECT_EQ(other->connection_count(), 0u);  // the new client waits for an operation
  scene();
  EXPECT_TRUE(other->wait_for_connections(1, 1s));
  EXPECT_EQ(sim->connection_count(), 0u);
}

TEST_F(MixerBridgeTest, reads_state_scene_and_names) {
  sim->set_parameter(MixerBridge::ACTIVE_SCENE_PARAMETER, 3);
  EXPECT_EQ(run(bridge->liveness_scene()), 3);
  auto const state = run(bridge->full_state(), 10s);
  EXPECT_EQ(state.size(), bridge->mixer().state_parameters().size());
  sim->rename_object(2, "Voz");
  EXPECT_EQ(run(bridge->object_names()).at(2), "Voz");
}

// What the hub's loops decide on, from the client's cache and receiver, without console traffic.
TEST_F(MixerBridgeTest, tells_what_its_client_knows_without_asking) {
  EXPECT_FALSE(bridge->state_synced());
  EXPECT_EQ(bridge->cached_scene(), std::nullopt);
  sim->set_parameter(MixerBridge::ACTIVE_SCENE_PARAMETER, 3);
  auto const state = run(bridge->full_state(), 10s);
  EXPECT_TRUE(bridge->state_synced());
  EXPECT_EQ(bridge->cached_state(), state);
  EXPECT_EQ(bridge->cached_scene(), 3);
  // Loading the full state may itself raise change flags. Taking them here means that a scene flag
  // seen later comes from the recall.
  bridge->consume_state_changes();
  auto const changes_before = bridge->changes_seen();
  sim->clear_traffic();

  sim->recall_scene(5);
  StateChanges changes;
  // Each 5 ms sleep lets the io context run, so the bridge can receive what the console pushes.
  // The loop ends on the scene flag or after 2 s, and the traffic count at the end shows that the
  // bridge asked for nothing.
  for (auto const deadline = Clock::now() + 2s; !changes.scene && Clock::now() < deadline;) {
    run(sleep_for(5ms));
    changes = bridge->consume_state_changes();
  }
  EXPECT_TRUE(changes.scene);
  EXPECT_GT(bridge->changes_seen(), changes_before);
  changes = bridge->consume_state_changes();  // taken: both flags reset
  EXPECT_FALSE(changes.state || changes.scene);
  EXPECT_EQ(sim->traffic().size(), 0u);
}

TEST_F(MixerBridgeTest, close_ends_the_link) {
  scene();
  run(bridge->close());
  EXPECT_FALSE(bridge->connected());
  EXPECT_TRUE(sim->wait_for_connections(0, 1s));
}

}  // namespace
}  // namespace qelvo::service
