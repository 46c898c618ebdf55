// Commands ahead of the bridge's long reads, and the media status wait outside the lock.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <string>
#include <vector>

#include "console/handles/mixer_media.hpp"
#include "console/parameters/block_offsets.hpp"
#include "quick_mixers.hpp"
#include "service/bridge/mixer_bridge.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;
using console::ZuvennMixer;
using Rank = MixerBridge::Rank;

class BridgePrecedenceTest : public qelvo::testing::IoTest {
 protected:
  void start(std::string model, console::ConsoleTiming timing = {}) {
    console::sim::SimOptions options;
    options.model = std::move(model);
    sim = qelvo::testing::start_simulator(options);
    bridge = std::make_unique<MixerBridge>(io.get_executor(), sim->host(),
                                           qelvo::testing::quick_mixers(io.get_executor(), 1s, timing));
    run(bridge->liveness_scene());  // connected
  }
  void TearDown() override {
    if (bridge) run(bridge->close());
  }

  // Writes input 1's fader as a command does, and records that it ran.
  MixerBridge::Operation<void> fader_command(console::ParameterValue raw) {
    return [this, raw](ZuvennMixer& mixer) -> net::awaitable<void> {
      co_await mixer.write_parameter(fader_parameter(), raw);
      events.push_back("command");
    };
  }
  console::ParameterNumber fader_parameter() const {
    return static_cast<console::ParameterNumber>(sim->model().input_processing_base(1) + console::InputOffset::FADER);
  }
  // Runs the loop until `condition` holds, while `pending` must still be under way.
  template <class T>
  void poll_until(std::future<T>& pending, std::function<bool()> condition) {
    auto const deadline = Clock::now() + 5s;
    while (!condition() && Clock::now() < deadline) {
      ASSERT_NE(pending.wait_for(0s), std::future_status::ready);
      if (io.stopped()) io.restart();
      io.run_one_for(10ms);
    }
    ASSERT_TRUE(condition());
  }
  // Runs the loop until `pending` is done, then its result.
  template <class T>
  T finish(std::future<T>& pending) {
    auto const deadline = Clock::now() + 10s;
    while (pending.wait_for(0s) != std::future_status::ready && Clock::now() < deadline) {
      if (io.stopped()) io.restart();
      io.run_one_for(10ms);
    }
    return pending.get();
  }

  std::unique_ptr<console::sim::SimConsole> sim;
  std::unique_ptr<MixerBridge> bridge;
  std::vector<std::string> events;
};

TEST_F(BridgePrecedenceTest, a_command_runs_between_the_exchanges_of_a_full_read_and_stays_in_it) {
  start("vantrel32");
  sim->set_answer_delay(2ms);  // about 90 exchanges: the read lasts a while
  auto read = net::co_spawn(io, bridge->console_state([this] { events.push_back("read start"); }), net::use_future);
  poll_until(read, [this] { return !events.empty(); });
  // A reconnect or another read waits behind the whole read; the command does not.
  MixerBridge::Operation<void> other = [this](ZuvennMixer&) -> net::awaitable<void> {
    events.push_back("other");
    co_return;
  };
  auto later = net::co_spawn(io, bridge->invoke(std::move(other)), net::use_future);
  run(bridge->invoke(fader_command(1100), Rank::urgent));
  EXPECT_NE(read.wait_for(0s), std::future_status::ready) << "the command waited for the whole read";
  auto const state = finish(read);
  finish(later);
  EXPECT_EQ(events, (std::vector<std::string>{"read start", "command", "other"}));
  // The read that straddled the command keeps its value: the cache won over the older answer.
  EXPECT_EQ(state.values.at(fader_parameter()), 1100);
  EXPECT_EQ(bridge->mixer().cached_value(fader_parameter()), 1100);
  EXPECT_TRUE(bridge->connected());
}

TEST_F(BridgePrecedenceTest, a_link_a_command_lost_meanwhile_fails_the_read_and_the_next_operation_reconnects) {
  start("vantrel32");
  sim->set_answer_delay(2ms);
  auto read = net::co_spawn(io, bridge->full_state(), net::use_future);
  poll_until(read, [this] { return sim->traffic().size() > 3; });
  MixerBridge::Operation<void> faulty = [](ZuvennMixer&) -> net::awaitable<void> {
    throw ConnectionError("cable pulled");
    co_return;
  };
  EXPECT_THROW(run(bridge->invoke(std::move(faulty), Rank::urgent)), ConnectionError);
  EXPECT_FALSE(bridge->connected());
  qelvo::testing::expect_error<NotConnectedError>([&] { finish(read); }, "mixer is not connected");
  run(bridge->liveness_scene());
  EXPECT_TRUE(bridge->connected());
}

TEST_F(BridgePrecedenceTest, a_media_status_that_never_comes_holds_neither_the_lock_nor_meters) {
  console::ConsoleTiming timing;
  timing.media_status_limit = 3s;
  start("vantrel16", timing);
  run(bridge->invoke<void>([](ZuvennMixer& mixer) { return mixer.media().select_source("usb_audio"); }));
  sim->clear_traffic();
  auto status = net::co_spawn(io, bridge->media_status(), net::use_future);
  poll_until(status, [this] { return !sim->traffic().empty() && !bridge->is_busy(); });
  // While the status is awaited: a command and a meter read go through at once.
  run(bridge->invoke(fader_command(900), Rank::urgent));
  EXPECT_TRUE(run(bridge->meters()).has_value());
  EXPECT_NE(status.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(sim->parameter(fader_parameter()), 900);
  // The console answered everything else: no status, and the link stays.
  EXPECT_EQ(finish(status), std::nullopt);
  EXPECT_TRUE(bridge->connected());
}

}  // namespace
}  // namespace qelvo::service
