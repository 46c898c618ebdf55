#pragma once
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <future>
#include <memory>

#include "async/clock.hpp"
#include "console/client/zuvenn_mixer.hpp"
#include "support/io_test.hpp"
#include "support/sim_fixture.hpp"

namespace qelvo::testing {

// A simulator on its own loopback address and a client on the test's event loop, with
// short limits and a hand-moved clock for the write guards.
class ClientTest : public IoTest {
 protected:
  void start(std::string model = "vantrel16", Duration response_timeout = std::chrono::milliseconds(500)) {
    stop();  // a test may start again, on another model
    console::sim::SimOptions options;
    options.model = std::move(model);
    sim = start_simulator(options);
    console::ConsoleTiming timing = base_timing;
    timing.response_timeout = response_timeout;
    timing.connection_timeout = std::chrono::seconds(1);
    mixer = std::make_unique<console::ZuvennMixer>(io.get_executor(), sim->host(), sim->port(), timing,
                                                   clock.now_function());
    run(mixer->connect());
    mixer->configure_model(sim->model().key);
    sim->wait_for_connections(1, std::chrono::seconds(2));
  }

  void TearDown() override { stop(); }

  void stop() {
    if (mixer) run(mixer->close());
    mixer.reset();
    sim.reset();
  }

  // The receiver handles frames in arrival order: once the answer to this read is in,
  // everything the console sent before it has been applied.
  void settle() { run(mixer->read_parameter_values({4979})); }

  // Starts a task in the background, for tests that act while it waits.
  template <class T>
  std::future<T> spawn(net::awaitable<T> task) {
    return net::co_spawn(io, std::move(task), net::use_future);
  }

  // Runs the event loop until `done` holds; fails the test after `limit`.
  template <class Predicate>
  void run_until(Predicate done, Duration limit = std::chrono::seconds(2)) {
    auto const end = Clock::now() + limit;
    while (!done()) {
      ASSERT_LT(Clock::now(), end) << "condition not reached in time";
      if (io.stopped()) io.restart();
      io.run_one_for(std::chrono::milliseconds(5));
    }
  }

  template <class T>
  T finish(std::future<T>& pending) {
    run_until([&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return pending.get();
  }

  // Limits a test shortens before start(); the response and connection limits are start()'s.
  console::ConsoleTiming base_timing;
  ManualClock clock{Clock::now()};
  std::unique_ptr<console::sim::SimConsole> sim;
  std::unique_ptr<console::ZuvennMixer> mixer;
};

}  // namespace qelvo::testing
