#include <gtest/gtest.h>

#include <algorithm>

#include "console/parameters/state_parameters.hpp"
#include "hub_harness.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class HubLoopsTest : public testing::HubHarness {
 protected:
  // An admitted socket that has seen the console come online, synced (which selects the
  // console's model), and seen the broadcasts that follow settle.
  std::shared_ptr<testing::WsTestClient> watcher() {
    auto client = open();
    // The state loop's first full read is the first success since the start.
    EXPECT_EQ(event(*client), (Json{{"type", "connection_status"}, {"connected", true}, {"message", ""}}));
    send(*client, {{"type", "sync"}});
    EXPECT_TRUE(of_type(*client, "state").has_value());
    while (event(*client, 400ms)) {
    }
    return client;
  }

  // A state parameter other than the ones the signature leaves out.
  console::ParameterNumber some_state_parameter() {
    for (auto const number : console::state_parameters(sim->model())) {
      if (number != 3184 && number != 3201 && number != 3202 && number != MixerBridge::ACTIVE_SCENE_PARAMETER) {
        return number;
      }
    }
    throw std::logic_error("no state parameter");
  }

  void change(console::ParameterNumber number) {
    sim->set_parameter(number, static_cast<console::ParameterValue>(sim->parameter(number) ^ 1U));
  }
};

TEST_F(HubLoopsTest, a_console_push_is_broadcast_with_the_current_revision) {
  start({});
  auto client = watcher();
  EXPECT_EQ(event(*client, 300ms), std::nullopt);  // nothing changed, nothing sent
  send(*client, {{"type", "foo"}});
  EXPECT_EQ(event(*client).value()["type"], "error");
  change(some_state_parameter());
  auto const update = event(*client);
  ASSERT_TRUE(update);
  EXPECT_EQ(update->begin().key(), "type");
  EXPECT_EQ((*update)["type"], "state_update");
  EXPECT_EQ((*update)["control_revision"], 1);
  EXPECT_EQ(std::prev(update->end()).key(), "control_revision");
}

TEST_F(HubLoopsTest, a_scene_recalled_on_the_console_is_read_again) {
  start({});
  auto client = watcher();
  sim->recall_scene(3);
  auto const update = event(*client);
  ASSERT_TRUE(update);
  EXPECT_EQ((*update)["type"], "state_update");
  EXPECT_EQ((*update)["active_scene"], 3);
}

TEST_F(HubLoopsTest, a_scene_change_whose_frame_was_lost_is_found_by_the_liveness_probe) {
  auto timing = testing::quick_timing();
  timing.liveness_period = 200ms;
  start({.timing = timing});
  auto client = watcher();
  sim->set_silent(true);  // the console's scene-change frame goes nowhere
  sim->recall_scene(3);
  sim->set_silent(false);
  auto const update = event(*client, 5s);
  ASSERT_TRUE(update);
  EXPECT_EQ((*update)["type"], "state_update");
  EXPECT_EQ((*update)["active_scene"], 3);
}

TEST_F(HubLoopsTest, parameter_3184_alone_changes_nothing_on_a_vantrel_32) {
  start({.model = "vantrel32"});
  auto client = watcher();
  change(some_state_parameter());  // the last broadcast now carries the Vantrel 32 signature
  EXPECT_EQ(event(*client).value()["type"], "state_update");
  sim->set_parameter(3184, static_cast<console::ParameterValue>(sim->parameter(3184) + 1));
  EXPECT_EQ(event(*client, 500ms), std::nullopt);
  change(some_state_parameter());
  EXPECT_EQ(event(*client).value()["type"], "state_update");
}

TEST_F(HubLoopsTest, a_live_gesture_holds_the_state_back) {
  ManualClock clock{Clock::time_point{} + 100s};
  start({.now = clock.now_function()});
  auto client = watcher();
  Json move{{"type", "control"}, {"entity", "input"}, {"index", 1}, {"action", "fader"}, {"value", -10}, {"live", true}};
  send(*client, move);  // a live move: no refresh hint, and state broadcasts wait
  EXPECT_EQ(event(*client).value()["type"], "ack");
  change(some_state_parameter());
  EXPECT_EQ(event(*client, 300ms), std::nullopt);

  clock.advance(300ms);
  move["final"] = true;
  send(*client, move);  // until max(+450 ms, +300 ms +250 ms)
  EXPECT_EQ(event(*client).value()["type"], "ack");
  clock.advance(200ms);
  EXPECT_EQ(event(*client, 300ms), std::nullopt);
  clock.advance(60ms);
  auto const update = event(*client);
  ASSERT_TRUE(update);
  EXPECT_EQ((*update)["type"], "state_update");
  EXPECT_EQ((*update)["control_revision"], 2);
}

TEST_F(HubLoopsTest, the_console_goes_offline_after_four_failures_and_comes_back) {
  auto timing = testing::quick_timing();
  timing.liveness_period = 50ms;
  start({.timing = timing});
  auto client = watcher();
  sim->set_silent(true);
  auto const offline = event(*client, 10s);
  ASSERT_TRUE(offline);
  EXPECT_EQ((*offline)["type"], "connection_status");
  EXPECT_EQ((*offline)["connected"], false);
  EXPECT_GE(hub->mixer_failures(), 4);
  EXPECT_EQ(event(*client, 1s), std::nullopt);  // further failures say nothing
  sim->set_silent(false);
  EXPECT_EQ(event(*client, 5s), (Json{{"type", "connection_status"}, {"connected", true}, {"message", ""}}));
  EXPECT_EQ(event(*client).value()["type"], "state_update");  // in full, although nothing changed
}

TEST_F(HubLoopsTest, meters_of_a_krovel_20_carry_the_stereo_strips_second_channels) {
  start({.model = "krovel20"});
  auto client = watcher();
  auto const meters = of_type(*client, "meters");
  ASSERT_TRUE(meters);
  std::vector<std::string> keys;
  for (auto item = meters->begin(); item != meters->end(); ++item) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "inputs", "input_secondaries", "digital", "fx", "aux", "master"}));
  EXPECT_EQ((*meters)["inputs"].size(), 18u);
  auto const& secondaries = (*meters)["input_secondaries"];
  ASSERT_EQ(secondaries.size(), 18u);
  for (std::size_t strip = 0; strip < 18; ++strip) {
    SCOPED_TRACE(strip + 1);
    EXPECT_EQ(secondaries[strip].is_number_integer(), strip >= 16);
  }
  EXPECT_EQ((*meters)["digital"].size(), 2u);
  EXPECT_EQ((*meters)["fx"].size(), 2u);
  EXPECT_EQ((*meters)["aux"].size(), 8u);
  EXPECT_EQ((*meters)["master"].size(), 2u);
}

TEST_F(HubLoopsTest, nothing_is_read_while_no_socket_is_admitted) {
  start({});
  run(bridge->liveness_scene());  // connected, so only the missing sockets hold the loops back
  sim->clear_traffic();
  pause(400ms);
  EXPECT_EQ(sim->traffic().size(), 0u);
  auto client = open();
  EXPECT_TRUE(of_type(*client, "meters").has_value());
}

TEST_F(HubLoopsTest, a_slow_meter_read_is_followed_by_a_full_period) {
  start({});
  auto client = watcher();
  sim->set_answer_delay(80ms);
  ASSERT_TRUE(of_type(*client, "meters"));
  std::vector<Clock::time_point> arrivals;
  while (arrivals.size() < 6) {
    ASSERT_TRUE(of_type(*client, "meters"));
    arrivals.push_back(Clock::now());
  }
  for (std::size_t at = 1; at < arrivals.size(); ++at) {
    EXPECT_GE(arrivals[at] - arrivals[at - 1], 110ms);  // 80 ms of reading, then 50 ms of rest
  }
}

}  // namespace
}  // namespace qelvo::service
