/*
 * Runs the client against a simulated console for full state reads, names, text fields, LAN
 * settings, scene recalls and meters. A test starts a simulator, drives the mixer's coroutines to
 * completion with run, and then compares the results with the simulator's own state or recorded
 * traffic. Traffic is cleared before an exchange whose frames are counted, since earlier requests
 * would otherwise be included. The sync flag links several operations: a full read sets it and a
 * scene recall drops it.
 */
#include <gtest/gtest.h>

#include "client_fixture.hpp"
#include "errors.hpp"
#include "console/protocol/commands.hpp"
#include "support/expect_error.hpp"
#include "support/hex.hpp"

namespace qelvo::console {
namespace {

using namespace std::chrono_literals;
using qelvo::testing::ClientTest;
using qelvo::testing::expect_error;
using qelvo::testing::to_hex;

// 4703 words in runs of 60 make 78 full runs and one of 23, hence 79 requests. The sampled words
// are spread over the map, so a run stored at the wrong place is likely to show.
TEST_F(ClientTest, a_full_state_read_of_a_32_channel_console_matches_the_console) {
  start("vantrel32");
  sim->clear_traffic();
  auto state = run(mixer->read_full_state());
  ASSERT_EQ(state.size(), 4703U);
  EXPECT_EQ(sim->traffic().size(), 79U);  // runs of 60
  for (auto number : {63, 219, 2890, 4979, 5186}) EXPECT_EQ(state.at(number), sim->parameter(number)) << number;
}

// A read that let other work in between its runs: a recall there left part of it from the
// older scene, so it must not count as in sync.
TEST_F(ClientTest, a_full_read_with_a_recall_between_its_runs_is_not_in_sync) {
  start("vantrel32");
  int boundaries = 0;
  // The hook runs between two runs of the read and may itself talk to the console. Here the fifth
  // call recalls a scene, so five runs predate the recall. The read still returns all 4703 words,
  // and only the sync flag tells the caller that they may not belong together.
  ExchangeBoundary recall_once = [&]() -> net::awaitable<void> {
    if (++boundaries == 5) co_await mixer->call_scene(2);
  };
  auto const state = run(mixer->read_full_state(recall_once));
  EXPECT_EQ(state.size(), 4703U);
  EXPECT_EQ(boundaries, 78);  // between each two of the 79 runs
  EXPECT_FALSE(mixer->state_synced());
  // An undisturbed read afterwards restores the flag.
  run(mixer->read_full_state());
  EXPECT_TRUE(mixer->state_synced());
}

TEST_F(ClientTest, object_names_are_collected_and_renames_stored_at_once) {
  start("vantrel24");
  sim->rename_object(3, "Baixo");
  auto names = run(mixer->get_object_names());
  EXPECT_EQ(names.size(), 50U);
  EXPECT_EQ(names.at(3), "Baixo");

  // 31 bytes is the longest name accepted. The local copy of the names holds it as soon as the
  // call returns, and the simulator is checked after settling.
  std::string const longest(31, 'x');
  run(mixer->set_object_name(5, longest));
  EXPECT_EQ(mixer->object_names().at(5), longest);
  expect_error<ValueError>([&] { run(mixer->set_object_name(5, longest + "x")); },
                           "object name must contain at most 31 UTF-8 bytes");
  // Indexes up to 63 pass this check although the model reports 50 names.
  expect_error<ValueError>([&] { run(mixer->set_object_name(64, "x")); }, "object index must be between 0 and 63");
  expect_error<ValueError>([&] { run(mixer->get_object_names(65)); }, "count must be between 1 and 64");
  ASSERT_TRUE(sim->wait_for_traffic(1, 1s));
  settle();
  EXPECT_EQ(sim->object_name(5), longest);
}

TEST_F(ClientTest, text_fields_device_and_network_information) {
  start();
  auto device = run(mixer->get_device_info());
  EXPECT_EQ(device.at("DEVNAME"), sim->text_field("DEVNAME").value());
  EXPECT_TRUE(device.count("FW_VER") == 1 && device.count("FW_BUILD") == 1);
  auto network = run(mixer->get_network_info());
  EXPECT_EQ(network.at("ETH_IP"), sim->text_field("ETH_IP").value());
  // Collecting the keys by iteration checks their order, which a lookup by key would not. Sorted
  // keys would begin with AP_SSID.
  std::vector<std::string> keys;
  for (auto const& [key, value] : network) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ETH_DHCP", "ETH_IP", "ETH_NETMASK", "ETH_GATEWAY", "ETH_DNS", "WIFI_MODE",
                                            "AP_SSID", "STA_SSID", "WIFI_STATE"}));  // as the console sent them
  expect_error<ValueError>([&] { run(mixer->query_text_fields({})); }, "at least one field key is required");
  expect_error<ValueError>([&] { run(mixer->query_text_fields({"DEVNAME"}, 0)); }, "responses must be at least 1");
}

TEST_F(ClientTest, text_answers_split_at_any_line_break_and_keep_later_equals_signs) {
  start();
  // Silence keeps the simulator from answering, so the hand-made reply is the one the query gets.
  // It goes out after the request has been seen, when the query is already waiting.
  sim->set_silent(true);
  sim->clear_traffic();
  auto pending = spawn(mixer->query_text_fields({"FW_VER"}));
  run_until([&] { return sim->traffic().size() == 1; });
  // The text mixes CR LF, a lone CR and a lone LF. A line without an equals sign is dropped, the
  // first equals sign ends the key, and the second DEVNAME replaces the first.
  std::string const text = "FW_VER=1.2=beta\r\nno equals sign\rDEVNAME=Palco\nDEVNAME=Palco 2";
  sim->send_raw(text_command(text));
  EXPECT_EQ(finish(pending), (TextFields{{"FW_VER", "1.2=beta"}, {"DEVNAME", "Palco 2"}}));
}

TEST_F(ClientTest, lan_settings_need_four_canonical_addresses_even_with_dhcp) {
  start();
  // DHCP is on in these calls, so the addresses are checked regardless. A leading zero as in 01 is
  // refused, along with missing, extra or empty parts.
  for (auto const* bad : {"10.0.0.01", "10.0.0", "256.1.1.1", "10.0.0.1.", "10.0.0.1.5", "-1.0.0.1", "a.b.c.d", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(run(mixer->set_lan_config(true, bad, "255.255.255.0", "10.0.0.1", "8.8.8.8")), ValueError);
  }
  expect_error<ValueError>(
      [&] { run(mixer->set_lan_config(true, "10.0.0.2", "255.255.255.0", "10.0.0.1", "8.8.08.8")); },
      "dns must be an IPv4 address in dotted-quad form (such as 192.168.1.10): \"8.8.08.8\"");
  sim->clear_traffic();
  run(mixer->set_lan_config(true, "10.0.0.2", "255.255.255.0", "10.0.0.1", "0.0.0.0"));
  ASSERT_TRUE(sim->wait_for_traffic(1, 1s));
  EXPECT_EQ(to_hex(sim->traffic().at(0).bytes),
            to_hex(text_command("ETH_DHCP=on\nETH_IP=10.0.0.2\nETH_NETMASK=255.255.255.0\nETH_GATEWAY=10.0.0.1\n"
                                "ETH_DNS=0.0.0.0\n")));
  EXPECT_EQ(sim->pending_text_fields().at("ETH_IP"), "10.0.0.2");
}

TEST_F(ClientTest, a_scene_recall_sends_two_frames_70_ms_apart_and_unsyncs) {
  start();
  // The full read comes first, so that the recall has a synced state to undo.
  run(mixer->read_full_state());
  sim->clear_traffic();
  run(mixer->call_scene(5));
  ASSERT_TRUE(sim->wait_for_traffic(2, 1s));
  auto traffic = sim->traffic();
  EXPECT_EQ(to_hex(traffic.at(0).bytes), to_hex(call_scene(5)));
  EXPECT_EQ(to_hex(traffic.at(1).bytes), "80 03 01 18 B1");
  // The bound sits 10 ms below the nominal gap, leaving room for jitter in the arrival times.
  EXPECT_GE(traffic[1].at - traffic[0].at, 60ms);
  EXPECT_FALSE(mixer->state_synced());
  EXPECT_TRUE(mixer->consume_state_changes().second);
  expect_error<ValueError>([&] { run(mixer->call_scene(13)); }, "scene index must be between 1 and 12");
}

TEST_F(ClientTest, scene_names_save_and_rename) {
  start();
  run(mixer->rename_scene(7, "Ensaio"));
  run(mixer->save_scene(7));
  auto names = run(mixer->get_scene_names());
  EXPECT_EQ(names.size(), 12U);
  EXPECT_EQ(names.at(7), "Ensaio");
  expect_error<ValueError>([&] { run(mixer->rename_scene(1, std::string(32, 'n'))); },
                           "encoded scene name cannot exceed 31 bytes");
}

TEST_F(ClientTest, meters_are_read_in_one_exchange_for_every_model) {
  for (auto const* model : {"vantrel16", "krovel20", "krovel32"}) {
    SCOPED_TRACE(model);
    // The previous mixer is closed before start replaces it with one for the next model.
    if (mixer) run(mixer->close());
    start(model);
    sim->clear_traffic();
    auto meters = run(mixer->read_meters());
    EXPECT_EQ(meters.inputs().size(), static_cast<std::size_t>(sim->model().input_count));
    EXPECT_EQ(meters.auxiliaries().size(), static_cast<std::size_t>(sim->model().auxiliary_count));
    EXPECT_EQ(sim->traffic().size(), 1U);
  }
}

TEST_F(ClientTest, a_meter_read_gives_up_after_its_short_limit) {
  // The fixture is started with 3 s, and the read must fail in under 2 s, so waiting out the
  // longer time would not pass.
  start("vantrel16", std::chrono::seconds(3));
  sim->set_silent(true);
  auto const began = Clock::now();
  expect_error<TimeoutError>([&] { run(mixer->read_meters()); }, "");
  EXPECT_LT(Clock::now() - began, 2s);
}

}  // namespace
}  // namespace qelvo::console
