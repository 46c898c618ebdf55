#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "console/parameters/state_parameters.hpp"
#include "hub_harness.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class HubLoopsTest : public testing::HubHarness {
 protected:
  // An admitted socket that has seen the console come online, synced (which selects the
  // console's model), and seen the broadcasts that follow settle.
  std::shared_ptr<testing::WsTestClient> watcher(Json const& sync = {{"type", "sync"}}) {
    auto client = open();
    // The state loop's first full read is the first success since the start; later sockets
    // join a console already online.
    if (!online_seen) {
      EXPECT_EQ(event(*client), (Json{{"type", "connection_status"}, {"connected", true}, {"message", ""}}));
      online_seen = true;
    }
    send(*client, sync);
    last_state = of_type(*client, "state").value_or(Json());
    while (event(*client, 400ms)) {
    }
    return client;
  }

  // The state document a message carries, without the members around it.
  static Json document_of(Json message) {
    for (auto const* key : {"type", "control_revision", "version", "object_names", "device", "scenes"}) {
      message.erase(key);
    }
    return message;
  }

  Json last_state;  // the `state` the last watcher received
  bool online_seen = false;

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

TEST_F(HubLoopsTest, meters_are_read_ahead_of_their_beat_and_sent_on_it) {
  HubTiming timing = testing::quick_timing();
  timing.meter_period = 400ms;
  timing.meter_lead = 100ms;
  start({.timing = timing});
  auto client = watcher();
  auto const words = sim->model().meter_parameters();
  std::vector<std::int64_t> const read_run(words.begin(), words.begin() + std::min<std::ptrdiff_t>(std::ssize(words), 32));
  auto const meter_request = console::read_parameters(read_run);
  for (int beat = 0; beat < 3; ++beat) {
    ASSERT_TRUE(of_type(*client, "meters", 1s));
    auto const arrived = Clock::now();
    std::optional<Clock::time_point> asked;
    for (auto const& entry : sim->traffic()) {
      if (entry.bytes == meter_request && entry.at <= arrived) {
        asked = entry.at;
      }
    }
    ASSERT_TRUE(asked);
    // The simulator answers at once, yet the meters wait for their beat: 100 ms after the
    // request, less what a loaded machine takes to wake the loop.
    EXPECT_GE(arrived - *asked, 50ms);
  }
}

TEST_F(HubLoopsTest, a_patch_turns_the_patch_sockets_document_into_everyone_elses) {
  start({});
  auto plain = watcher();
  auto patched = watcher({{"type", "sync"}, {"patches", true}});
  ASSERT_TRUE(last_state.contains("version"));
  auto document = document_of(last_state);
  auto version = last_state["version"];

  // One parameter, then a scene recall that changes many.
  for (auto const& act : std::vector<std::function<void()>>{[&] { change(some_state_parameter()); },
                                                           [&] { sim->recall_scene(3); }}) {
    act();
    auto const update = event(*plain);
    ASSERT_TRUE(update);
    ASSERT_EQ((*update)["type"], "state_update");
    EXPECT_FALSE(update->contains("version"));  // the sockets that did not ask see no change
    auto const patch = event(*patched);
    ASSERT_TRUE(patch);
    ASSERT_EQ((*patch)["type"], "state_patch");
    EXPECT_EQ((*patch)["control_revision"], (*update)["control_revision"]);
    EXPECT_EQ((*patch)["from"], version);
    EXPECT_GT((*patch)["version"], version);
    document = document.patch((*patch)["ops"]);
    EXPECT_EQ(document, document_of(*update));
    version = (*patch)["version"];
  }
  EXPECT_EQ(document["active_scene"], 3);
}

TEST_F(HubLoopsTest, a_socket_that_syncs_between_changes_takes_patches_from_its_state) {
  start({});
  auto plain = watcher();
  auto first = watcher({{"type", "sync"}, {"patches", true}});
  change(some_state_parameter());
  ASSERT_TRUE(of_type(*first, "state_patch"));
  ASSERT_TRUE(of_type(*plain, "state_update"));

  auto second = watcher({{"type", "sync"}, {"patches", true}});
  auto const document = document_of(last_state);
  change(some_state_parameter());
  auto const update = of_type(*plain, "state_update");
  auto const patch = of_type(*second, "state_patch");
  auto const shared = of_type(*first, "state_patch");
  ASSERT_TRUE(update && patch && shared);
  EXPECT_EQ((*patch)["from"], last_state["version"]);
  EXPECT_EQ(*shared, *patch);  // one patch for both: they hold the same document
  EXPECT_EQ(document.patch((*patch)["ops"]), document_of(*update));
}

}  // namespace
}  // namespace qelvo::service
