// Scene save, recall (by a client and on the console itself) and rename.
#include <gtest/gtest.h>

#include "console/parameters/address_map.hpp"
#include "console/protocol/commands.hpp"
#include "sim_fixture.hpp"

namespace qelvo::testing {
namespace {

using namespace console;

TEST_F(SimTest, recalls_a_saved_scene_and_tells_every_client) {
  start();
  auto client = connect();
  auto other = connect();
  ASSERT_TRUE(sim->wait_for_connections(2, 2s));
  ParameterNumber const fader = INPUT_FADER_PARAMETER_BASE;
  ParameterValue const original = sim->parameter(fader);

  client->send(save_scene(4));
  client->send(write_parameter(fader, 300));
  // Taking both echoes here leaves the scene change as the next frame for each client. It also
  // makes sure the write was handled before the value is read.
  for (auto* c : {client.get(), other.get()}) EXPECT_EQ(next(*c).command, command::WRITE);
  EXPECT_EQ(sim->parameter(fader), 300);

  client->send(call_scene(4));
  client->send(raw_command(command::SCENE_CHANGE));  // the empty follow-up changes nothing
  for (auto* c : {client.get(), other.get()}) EXPECT_EQ(to_hex(c->expect()), to_hex(build_frame(command::SCENE_CHANGE, {4})));
  // A recall announces the scene number alone: the restored fader brings no write or push frame of
  // its own.
  EXPECT_FALSE(client->receive(100ms));
  EXPECT_EQ(sim->parameter(fader), original);
  EXPECT_EQ(sim->parameter(ACTIVE_SCENE_PARAMETER), 4);
}

TEST_F(SimTest, recalling_a_scene_never_saved_keeps_the_mix) {
  start();
  auto client = connect();
  sim->set_parameter(INPUT_FADER_PARAMETER_BASE, 777);
  EXPECT_EQ(next(*client).command, command::PUSH);
  // Scene 9 has no snapshot, so the values stay, yet it is announced and becomes the active scene
  // all the same.
  client->send(call_scene(9));
  EXPECT_EQ(next(*client).payload, Bytes{9});
  EXPECT_EQ(sim->parameter(INPUT_FADER_PARAMETER_BASE), 777);
  EXPECT_EQ(sim->parameter(ACTIVE_SCENE_PARAMETER), 9);
}

TEST_F(SimTest, a_scene_change_on_the_console_restores_its_snapshot) {
  start();
  auto client = connect();
  ParameterValue const original = sim->parameter(INPUT_FADER_PARAMETER_BASE);
  sim->set_parameter(INPUT_FADER_PARAMETER_BASE, 5);
  EXPECT_EQ(next(*client).command, command::PUSH);
  // No save came first: scene 1 already holds the starting values. A recall on the console sends
  // the same frame as a client's.
  sim->recall_scene(1);  // the power-on show
  EXPECT_EQ(to_hex(client->expect()), to_hex(build_frame(command::SCENE_CHANGE, {1})));
  EXPECT_EQ(sim->parameter(INPUT_FADER_PARAMETER_BASE), original);
}

TEST_F(SimTest, renames_scenes) {
  start();
  auto client = connect();
  client->send(rename_scene(2, "Ação"));
  // The name is checked over the wire and in the simulator, so letters outside ASCII must survive
  // both ways.
  client->send(request_scene_name(2));
  EXPECT_EQ(parse_scene_name(next(*client)), (IndexedName{2, "Ação"}));
  EXPECT_EQ(sim->scene_name(2), "Ação");
}

}  // namespace
}  // namespace qelvo::testing
