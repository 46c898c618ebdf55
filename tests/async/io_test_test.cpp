// The coroutine fixture every Asio test uses: it must end, whatever the task does.
#include "support/io_test.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include "async/timeout.hpp"
#include "support/expect_error.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;
using testing::expect_error;

class IoTestTest : public testing::IoTest {};

TEST_F(IoTestTest, an_overrunning_task_is_cancelled_and_reported) {
  bool unwound = false;
  auto stuck = [&]() -> net::awaitable<void> {
    try {
      co_await sleep_for(1h);
    } catch (boost::system::system_error const& e) {
      unwound = e.code() == net::error::operation_aborted;
    }
  };
  // run() allows 5ms for a one-hour sleep. The reported error alone would not show that the
  // coroutine ended, so the unwound flag proves that the sleep was aborted and the catch block ran
  // before run() returned.
  expect_error<std::runtime_error>([&] { run(stuck(), 5ms); }, "the task did not finish in time");
  EXPECT_TRUE(unwound);
}

TEST_F(IoTestTest, a_stopped_io_context_is_restarted) {
  auto stopper = [&]() -> net::awaitable<int> {
    // Stopping the context from inside the task leaves the 1ms sleep after it pending, so the
    // value 4 can arrive only if run() restarts the context and carries on.
    io.stop();
    co_await sleep_for(1ms);
    co_return 4;
  };
  EXPECT_EQ(run(stopper()), 4);
  EXPECT_EQ(run(stopper()), 4) << "and again after a finished run";
}

TEST_F(IoTestTest, background_tasks_progress_while_one_task_runs) {
  int ticks = 0;
  auto background = [&]() -> net::awaitable<void> {
    for (;;) {
      co_await sleep_for(0ms);
      ++ticks;
    }
  };
  net::co_spawn(io, background(), [](std::exception_ptr) {});
  run(sleep_for(2ms));
  EXPECT_GT(ticks, 0);
}

}  // namespace
}  // namespace qelvo
