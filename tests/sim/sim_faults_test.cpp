// Fault injection: every kind of misbehaviour a test can switch on.
#include <gtest/gtest.h>

#include "errors.hpp"
#include "console/protocol/commands.hpp"
#include "sim_fixture.hpp"
#include "support/expect_error.hpp"

namespace qelvo::testing {
namespace {

using namespace console;

TEST_F(SimTest, drops_the_next_read_answers_then_answers_again) {
  start();
  auto client = connect();
  sim->drop_read_answers(2);
  client->send(read_parameters({4979}));
  client->send(read_parameters({4979}));
  // One silent wait covers both requests, since either answer arriving within 150 ms would fail
  // it.
  EXPECT_FALSE(client->receive(150ms));
  client->send(read_parameters({4979}));
  EXPECT_EQ(parse_parameter_values(next(*client)), (ParameterPairs{{4979, 1}}));
  EXPECT_EQ(sim->traffic().size(), 3u);  // the unanswered requests were still received
}

TEST_F(SimTest, delays_answers) {
  start();
  auto client = connect();
  sim->set_answer_delay(300ms);
  client->send(request_identity());
  EXPECT_FALSE(client->receive(150ms));
  // The answer comes after the first wait has given up, which shows that it was late and not lost.
  EXPECT_EQ(next(*client, 1s).command, command::IDENTITY);
  sim->set_answer_delay(0ms);
  client->send(request_identity());
  // The limit of 100 ms is shorter than the former delay of 300 ms, so an answer still held back
  // would fail here.
  EXPECT_EQ(next(*client, 100ms).command, command::IDENTITY);
}

TEST_F(SimTest, ignores_the_next_write_to_a_parameter_only) {
  start();
  auto client = connect();
  ParameterValue const before = sim->parameter(200);
  sim->ignore_next_write(200);
  // Both values travel in one frame, yet only 200 is ignored: the reply lists 201 alone. The fault
  // is then used up, so the same write to 200 succeeds below.
  client->send(write_parameters({{200, 1}, {201, 2}}));
  EXPECT_EQ(parse_write_values(next(*client)), (ParameterPairs{{201, 2}}));
  EXPECT_EQ(sim->parameter(200), before);
  client->send(write_parameter(200, 1));
  EXPECT_EQ(parse_write_values(next(*client)), (ParameterPairs{{200, 1}}));
  EXPECT_EQ(sim->parameter(200), 1);
}

TEST_F(SimTest, stops_answering_while_silent) {
  start();
  auto client = connect();
  sim->set_silent(true);
  client->send(request_identity());
  // Silence stops the sending, not the state: the change is stored although no frame reports it.
  sim->set_parameter(300, 3);
  EXPECT_FALSE(client->receive(150ms));
  EXPECT_EQ(sim->parameter(300), 3);
  sim->set_silent(false);
  client->send(request_identity());
  EXPECT_EQ(next(*client).command, command::IDENTITY);
}

TEST_F(SimTest, sends_a_malformed_frame) {
  start();
  auto client = connect();
  // Frames sent by the simulator itself need a registered connection to go to, so the test waits
  // for it first.
  ASSERT_TRUE(sim->wait_for_connections(1, 2s));
  sim->send_malformed_frame();
  // The frame arrives whole and fails at its checksum: it carries 0x0000 where its content gives
  // 0x2568.
  expect_error<qelvo::ProtocolError>([&] { parse_frame(client->expect()); }, "CRC mismatch: received 0x0000, calculated 0x2568");
  // Raw bytes go out as they are, so the client sees exactly these three.
  sim->send_raw(hex("80 02 01"));
  EXPECT_EQ(to_hex(client->expect()), "80 02 01");
}

TEST_F(SimTest, closes_connections_and_accepts_new_ones) {
  start();
  auto client = connect();
  ASSERT_TRUE(sim->wait_for_connections(1, 2s));
  sim->close_connections();
  EXPECT_TRUE(client->closed());
  // Waiting for a count of zero makes sure the old connection is gone before the new one is
  // opened.
  EXPECT_TRUE(sim->wait_for_connections(0, 2s));
  auto again = connect();
  again->send(request_identity());
  EXPECT_EQ(next(*again).command, command::IDENTITY);
}

TEST_F(SimTest, refuses_new_connections_but_keeps_the_open_ones) {
  start();
  auto open = connect();
  // The first connection must be counted as open before refusal starts, since the test is about
  // keeping it.
  ASSERT_TRUE(sim->wait_for_connections(1, 2s));
  sim->refuse_connections(true);
  EXPECT_THROW(RawWsClient(sim->host(), sim->port(), 500ms), boost::system::system_error);
  open->send(request_identity());
  EXPECT_EQ(next(*open).command, command::IDENTITY);
  sim->refuse_connections(false);
  auto later = connect();
  later->send(request_identity());
  EXPECT_EQ(next(*later).command, command::IDENTITY);
}

TEST_F(SimTest, stop_ends_every_connection_and_the_listener) {
  start();
  auto client = connect();
  ASSERT_TRUE(sim->wait_for_connections(1, 2s));
  sim->stop();
  EXPECT_TRUE(client->closed());
  EXPECT_THROW(RawWsClient(sim->host(), sim->port(), 500ms), boost::system::system_error);
  sim->stop();  // again: nothing happens
}

TEST_F(SimTest, a_second_simulator_on_a_taken_address_fails_to_start) {
  start();
  SimConsole second({.host = sim->host()});
  EXPECT_THROW(second.start_in_thread(), boost::system::system_error);
  // Starting a simulator that already runs is a logic error, unlike the socket error for a taken
  // address. Neither attempt may disturb the running one, which the identity request below
  // confirms.
  EXPECT_THROW(sim->start_in_thread(), std::logic_error);
  auto client = connect();  // the first one is untouched
  client->send(request_identity());
  EXPECT_EQ(next(*client).command, command::IDENTITY);
}

}  // namespace
}  // namespace qelvo::testing
