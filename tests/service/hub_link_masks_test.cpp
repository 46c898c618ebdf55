// The command path follows the console's link words as the service learns them, not only at syncs.
#include <gtest/gtest.h>

#include "console/parameters/block_offsets.hpp"
#include "hub_harness.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class HubLinkMasksTest : public testing::HubHarness {
 protected:
  console::ParameterNumber fader(int channel) const {
    return static_cast<console::ParameterNumber>(sim->model().input_processing_base(channel) +
                                                 console::InputOffset::FADER);
  }
  // The console changes a word itself; waits until the service's cache has it.
  void push(int parameter, console::ParameterValue value) {
    auto const number = static_cast<console::ParameterNumber>(parameter);
    sim->set_parameter(number, value);
    ASSERT_TRUE(run_until([&] { return bridge->mixer().cached_value(number) == value; }, 3s))
        << "the console's change did not reach the service";
  }
  void move_fader(testing::WsTestClient& client, int strip, double db) {
    send(client, {{"type", "control"}, {"entity", "input"}, {"index", strip}, {"action", "fader"}, {"value", db}});
    ASSERT_TRUE(of_type(client, "ack"));
    // A full read behind the move: the console has taken every frame before it.
    send(client, {{"type", "sync"}});
    ASSERT_TRUE(of_type(client, "state"));
  }
};

TEST_F(HubLinkMasksTest, a_fader_move_follows_links_made_and_undone_at_the_desk) {
  Options options;
  options.model = "vantrel16";
  start(options);
  auto client = open();
  auto const link_word = sim->model().input_link_parameter();
  push(link_word, 0);
  send(*client, {{"type", "sync"}});
  ASSERT_TRUE(of_type(*client, "state"));

  push(link_word, 0b1);  // inputs 1-2 linked at the desk
  move_fader(*client, 1, -10);
  EXPECT_EQ(sim->parameter(fader(1)), 1100);
  EXPECT_EQ(sim->parameter(fader(2)), 1100);

  push(link_word, 0);  // and undone there
  move_fader(*client, 1, -20);
  EXPECT_EQ(sim->parameter(fader(1)), 1000);
  EXPECT_EQ(sim->parameter(fader(2)), 1100);
}

TEST_F(HubLinkMasksTest, a_main_pair_linked_at_the_desk_moves_together) {
  Options options;
  options.model = "krovel20";
  start(options);
  auto client = open();
  auto const output_word = sim->model().output_link_parameter();
  push(output_word, 0);
  send(*client, {{"type", "sync"}});
  auto const before = of_type(*client, "state");
  ASSERT_TRUE(before);
  ASSERT_EQ((*before)["masters"][1]["mute"], false);

  push(output_word, static_cast<console::ParameterValue>(1U << sim->model().master_link_bit()));
  send(*client, {{"type", "control"}, {"entity", "master_l"}, {"index", 1}, {"action", "mute"}, {"value", true}});
  ASSERT_TRUE(of_type(*client, "ack"));
  send(*client, {{"type", "sync"}});
  auto const after = of_type(*client, "state");
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)["masters"][1]["mute"], true);
}

}  // namespace
}  // namespace qelvo::service
