/*
 * Covers the client around its connection: constructor checks, calls made while disconnected, a
 * refused connect, model selection, and closing followed by a new connect. Tests that need a
 * connected console run on ClientTest, whose start() launches a simulator, connects the mixer and
 * sets its model; the others build their own ZuvennMixer. The parameter cache is the state to
 * watch: a change of model or a new connect empties it, while closing or choosing the same model
 * again leaves it alone.
 */
#include <gtest/gtest.h>

#include "client_fixture.hpp"
#include "errors.hpp"
#include "support/expect_error.hpp"

namespace qelvo::console {
namespace {

using qelvo::testing::ClientTest;
using qelvo::testing::expect_error;
using qelvo::testing::IoTest;

ConsoleTiming limits(Duration response, Duration connection) {
  ConsoleTiming timing;
  timing.response_timeout = response;
  timing.connection_timeout = connection;
  return timing;
}

TEST(ZuvennMixer, refuses_limits_of_zero_or_less_and_knows_its_uri) {
  using std::chrono::seconds;
  net::io_context io;
  // The limits are checked in the constructor, so the error comes without a connect and without
  // the io_context ever running.
  expect_error<ValueError>([&] { ZuvennMixer(io.get_executor(), "h", 8088, limits(seconds(0), seconds(3))); },
                           "response_timeout must be greater than zero");
  expect_error<ValueError>([&] { ZuvennMixer(io.get_executor(), "h", 8088, limits(seconds(3), seconds(-1))); },
                           "connection_timeout must be greater than zero");
  ZuvennMixer mixer(io.get_executor());
  EXPECT_EQ(mixer.uri(), "ws://192.168.100.3:8088/");
  EXPECT_EQ(mixer.model().key, "vantrel16");
}

class NotConnected : public IoTest {};

TEST_F(NotConnected, every_exchange_and_send_fails_with_not_connected) {
  ZuvennMixer mixer(io.get_executor(), "127.0.0.1");
  // The parameter is auto because the tasks have different result types. An awaitable can only be
  // moved, so it is moved on into run().
  auto expect_not_connected = [&](auto task) {
    expect_error<NotConnectedError>([&] { run(std::move(task)); }, "mixer is not connected");
  };
  expect_not_connected(mixer.write_parameter(76, 1));
  expect_not_connected(mixer.read_parameter_values({76}));
  expect_not_connected(mixer.get_identity());
  expect_not_connected(mixer.get_scene_names());
  expect_not_connected(mixer.read_meters());
  // An empty read needs no console at all.
  EXPECT_TRUE(run(mixer.read_parameter_values({}, 0)).empty());
}

TEST_F(NotConnected, a_refused_connection_reaches_the_caller_as_a_connection_error) {
  auto sim = qelvo::testing::start_simulator();
  sim->refuse_connections(true);
  ZuvennMixer mixer(io.get_executor(), sim->host(), sim->port(),
                    limits(std::chrono::milliseconds(500), std::chrono::milliseconds(500)));
  EXPECT_THROW(run(mixer.connect()), LinkError);
  EXPECT_FALSE(mixer.connected());
}

TEST_F(ClientTest, identifies_the_console_and_selects_its_model) {
  start("krovel32");
  auto identity = run(mixer->get_identity());
  EXPECT_EQ(identity.model, sim->identity_name());
  // start() has already set the model by key; here the name that the console reports has to lead
  // to the same key.
  EXPECT_EQ(mixer->configure_model(identity.model).key, "krovel32");
  EXPECT_EQ(mixer->channel_number(29), 29);
  // Channel 30 is skipped, so strip 30 lands on channel 31 and the highest valid strip is 30, not
  // 32.
  EXPECT_EQ(mixer->channel_number(30), 31);
  expect_error<ValueError>([&] { mixer->channel_number(31); }, "input strip must be between 1 and 30");
  expect_error<ValueError>([&] { mixer->configure_model("XYZ"); }, "modelo de mesa não suportado: XYZ");
}

TEST_F(ClientTest, channel_numbers_of_krovel_20_skip_the_second_channel_of_each_pair) {
  start("krovel20");
  EXPECT_EQ(mixer->channel_number(17), 17);
  // Channels 17 and 18 form a pair that counts as one strip, so strip 18 is the next pair's first
  // channel, 19.
  EXPECT_EQ(mixer->channel_number(18), 19);
  expect_error<ValueError>([&] { mixer->channel_number(0); }, "input strip must be between 1 and 18");
}

TEST_F(ClientTest, changing_the_model_empties_the_cache_and_the_same_model_keeps_it) {
  start("vantrel16");
  run(mixer->read_full_state());
  ASSERT_TRUE(mixer->state_synced());
  auto const cached = mixer->parameter_cache().size();
  // This spelling resolves to the model already active, so nothing is dropped, whereas "vt24"
  // below resolves to vantrel24 and empties the cache.
  mixer->configure_model("Vantrel 16");
  EXPECT_EQ(mixer->parameter_cache().size(), cached);
  EXPECT_TRUE(mixer->state_synced());
  mixer->configure_model("vt24");
  EXPECT_TRUE(mixer->parameter_cache().empty());
  EXPECT_FALSE(mixer->state_synced());
  EXPECT_EQ(mixer->model().key, "vantrel24");
}

TEST_F(ClientTest, shifted_follows_the_active_model) {
  start("krovel20");
  EXPECT_EQ(mixer->shifted(3055), 3055);
  mixer->configure_model("krovel32");
  // krovel20 leaves the address as it is, while krovel32 moves it up by 2053, from 3055 to 5108.
  // An address without a confirmed place on the model throws instead of coming back unshifted.
  EXPECT_EQ(mixer->shifted(3055), 5108);
  expect_error<ValueError>([&] { mixer->shifted(2770); }, "parameter map is not confirmed for this feature on VT32");
}

TEST_F(ClientTest, close_is_quiet_and_a_new_connect_starts_afresh) {
  start();
  run(mixer->write_parameter(76, 1000));
  run(mixer->close());
  EXPECT_FALSE(mixer->connected());
  run(mixer->close());  // a second close changes nothing
  EXPECT_EQ(mixer->parameter_cache().at(76), 1000);  // kept until the next connect
  run(mixer->connect());
  // The simulator kept running and still holds 1000, so the read below has to fetch the value from
  // the console again.
  EXPECT_TRUE(mixer->parameter_cache().empty());
  EXPECT_EQ(run(mixer->read_parameter_values({76})).at(76), 1000);
}

}  // namespace
}  // namespace qelvo::console
