#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "console/protocol/commands.hpp"
#include "hub_harness.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class HubSyncTest : public testing::HubHarness {
 protected:
  // Full reads the console has seen since the traffic was last cleared: each begins by asking who it is.
  std::size_t full_reads() const {
    auto const identity = console::request_identity();
    auto const traffic = sim->traffic();
    return static_cast<std::size_t>(
        std::ranges::count_if(traffic, [&](auto const& entry) { return entry.bytes == identity; }));
  }

  // Runs the service until the console has seen `count` full reads begin.
  void until_reads_began(std::size_t count) {
    ASSERT_TRUE(run_until([&] { return full_reads() >= count; }, 2s)) << "no read began";
  }

  // Three syncs arrive while a fourth one's read is under way (the console changing meanwhile
  // or not); every socket gets its state. The full reads the console saw.
  std::size_t reads_for_syncs_during_a_read(bool console_changes) {
    start({.loops = false});
    std::vector<std::shared_ptr<qelvo::testing::WsTestClient>> clients;
    for (int n = 0; n < 4; ++n) clients.push_back(open());
    send(*clients[0], sync);
    EXPECT_TRUE(of_type(*clients[0], "state"));  // the bridge is connected now
    sim->clear_traffic();
    sim->set_answer_delay(5ms);  // keeps the first read under way while the others arrive

    send(*clients[0], sync);
    until_reads_began(1);
    if (console_changes) sim->set_parameter(76, sim->parameter(76) == 0 ? 1 : 0);
    for (int n = 1; n < 4; ++n) send(*clients[n], sync);
    for (auto& client : clients) {
      auto const state = of_type(*client, "state");
      EXPECT_TRUE(state);
      if (state) {
        EXPECT_EQ((*state)["control_revision"], 0);
      }
    }
    return full_reads();
  }

  Json const sync{{"type", "sync"}};
};

TEST_F(HubSyncTest, syncs_during_a_quiet_read_take_it) {
  EXPECT_EQ(reads_for_syncs_during_a_read(false), 1u);
}

TEST_F(HubSyncTest, syncs_during_a_read_that_saw_a_change_share_the_next_one) {
  EXPECT_EQ(reads_for_syncs_during_a_read(true), 2u);
}

TEST_F(HubSyncTest, a_link_dropped_during_a_sync_is_answered_in_a_sentence) {
  start({.loops = false, .response_timeout = 5s});  // only the drop can end the wait
  auto client = open();
  send(*client, sync);
  ASSERT_TRUE(of_type(*client, "state"));
  sim->clear_traffic();
  sim->set_silent(true);  // the read waits for an answer that does not come

  send(*client, sync);
  until_reads_began(1);
  sim->close_connections();
  auto const retry = of_type(*client, "sync_retry");
  ASSERT_TRUE(retry);
  EXPECT_EQ((*retry)["message"], "mixer receiver stopped: the console closed the connection");
  EXPECT_FALSE(bridge->connected());
}

TEST_F(HubSyncTest, a_sync_on_a_link_the_console_already_closed_is_answered_in_a_sentence) {
  start({.loops = false});
  auto client = open();
  send(*client, sync);
  ASSERT_TRUE(of_type(*client, "state"));
  sim->close_connections();
  ASSERT_TRUE(run_until([&] { return sim->connection_count() == 0; }, 2s)) << "the link did not close";
  ASSERT_TRUE(bridge->connected()) << "nothing has used the link since it closed";

  send(*client, sync);
  auto const retry = of_type(*client, "sync_retry");
  ASSERT_TRUE(retry);
  EXPECT_EQ((*retry)["message"], "cannot send to " + sim->uri() + ": the connection is closed");
}

}  // namespace
}  // namespace qelvo::service
