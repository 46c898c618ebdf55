// The text control interface, driven as an out-of-process user would: text messages.
#include <gtest/gtest.h>

#include "console/protocol/commands.hpp"
#include "sim_fixture.hpp"

namespace qelvo::testing {
namespace {

using namespace console;

TEST_F(SimTest, control_commands_over_text_messages) {
  start();
  auto control = connect();
  auto client = connect();
  // Commands go in on one connection and their effects are read on the other, so both must be
  // registered before the first push.
  ASSERT_TRUE(sim->wait_for_connections(2, 2s));

  control->send_text("push 76 1100 77 1");
  EXPECT_EQ(control->receive_text(), "ok");
  EXPECT_EQ(parse_parameter_updates(next(*client)), (ParameterPairs{{76, 1100}, {77, 1}}));
  control->send_text("get 76");
  EXPECT_EQ(control->receive_text(), "1100");
  control->send_text("scene 2");
  EXPECT_EQ(control->receive_text(), "ok");
  EXPECT_EQ(next(*client).payload, Bytes{2});
  control->send_text("name 5 Caixa Nova");
  EXPECT_EQ(control->receive_text(), "ok");
  EXPECT_EQ(parse_object_name(next(*client)), (IndexedName{5, "Caixa Nova"}));

  // The count of 1 is used up by the read of 76, which stays unanswered. The identity request
  // afterwards must be answered again, now with the new model name.
  control->send_text("drop-reads 1");
  EXPECT_EQ(control->receive_text(), "ok");
  client->send(read_parameters({76}));
  EXPECT_FALSE(client->receive(150ms));
  control->send_text("identity MD16X");
  EXPECT_EQ(control->receive_text(), "ok");
  client->send(request_identity());
  EXPECT_EQ(parse_identity(next(*client)).model, "MD16X");
}

// The simulator is never started: `control` is called directly, so the replies can be checked
// without a socket or a thread.
TEST(ControlInterface, reports_bad_commands) {
  SimConsole sim;
  struct Case { std::string_view command, reply; };
  // Errors quote the offending word and name what was expected. "push 76" fails because 76 has no
  // value to pair with, and scene 13 lies just past the upper end of 1 to 12.
  Case const cases[] = {
      {"", "error: empty command"},
      {"jump", "error: unknown command \"jump\""},
      {"scene 13", "error: expected a number from 1 to 12, got \"13\""},
      {"silent maybe", "error: expected on or off, got \"maybe\""},
      {"push 76", "error: push takes parameter and value pairs"},
      {"get", "error: get takes 1 argument(s)"},
      {"silent on", "ok"},
  };
  for (auto const& c : cases) EXPECT_EQ(sim.control(c.command), c.reply) << c.command;
  EXPECT_TRUE(sim.control("help").starts_with("Control commands"));
}

}  // namespace
}  // namespace qelvo::testing
