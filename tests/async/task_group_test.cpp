/*
 * Checks the life of background tasks in a TaskGroup: spawning under a name, cancelling them
 * together, waiting for them with a limit, and logging those that fail. The log goes to a string
 * stream, so a test can tell a logged failure from a silent end. Tasks here suspend on timers or a
 * mutex, since cancellation takes effect at such waits, and the test must run the context before
 * it can observe an outcome.
 */
#include "async/task_group.hpp"

#include <gtest/gtest.h>
#include <spdlog/details/os.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>
#include <stdexcept>

#include "async/async_mutex.hpp"
#include "async/timeout.hpp"
#include "errors.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;

class TaskGroupTest : public testing::IoTest {
 protected:
  // Keeps only level and message, so the compared text holds no time stamp or logger name.
  TaskGroupTest() { log->set_pattern("%l %v"); }

  // The sink keeps a reference to this stream, so it has to be constructed before log.
  std::ostringstream lines;
  std::shared_ptr<spdlog::logger> log =
      std::make_shared<spdlog::logger>("tasks", std::make_shared<spdlog::sinks::ostream_sink_st>(lines));
  TaskGroup tasks{io.get_executor(), log};
};

TEST_F(TaskGroupTest, cancel_all_ends_loops_and_waits) {
  AsyncMutex mutex{io.get_executor()};
  auto held = std::move(*mutex.try_lock());
  int turns = 0;
  tasks.spawn("meter", [&]() -> net::awaitable<void> {
    for (;;) {
      co_await sleep_for(1ms);
      ++turns;
    }
  });
  tasks.spawn("state", [&]() -> net::awaitable<void> {
    for (;;) co_await with_timeout(sleep_for(1h), 1h);
  });
  // The test itself holds the mutex, so this task stays in the mutex's queue until it is
  // cancelled.
  tasks.spawn("locker", [&]() -> net::awaitable<void> { auto guard = co_await mutex.lock(); });
  ASSERT_TRUE(run_until([&] { return turns > 0; }));
  EXPECT_EQ(tasks.size(), 3u);

  tasks.cancel_all();
  EXPECT_TRUE(run(tasks.wait_all(5s)));
  EXPECT_EQ(tasks.size(), 0u);
  EXPECT_EQ(lines.str(), "") << "cancellation is not a failure";
  held.unlock();
  EXPECT_FALSE(mutex.is_locked()) << "the cancelled locker left the queue";
}

TEST_F(TaskGroupTest, wait_all_reports_tasks_that_outlast_the_limit) {
  tasks.spawn("stubborn", []() -> net::awaitable<void> {
    // Ignores cancellation, as a task stuck in a blocking call would.
    co_await net::this_coro::reset_cancellation_state([](net::cancellation_type) { return net::cancellation_type::none; });
    co_await sleep_for(50ms);
  });
  tasks.cancel_all();
  // The task filters out the cancel and sleeps for 50ms, so the 1ms limit runs out first. The
  // group still counts it, and the second wait, with 5s, sees it end.
  EXPECT_FALSE(run(tasks.wait_all(1ms)));
  EXPECT_EQ(tasks.size(), 1u);
  EXPECT_TRUE(run(tasks.wait_all(5s)));
}

TEST_F(TaskGroupTest, wait_all_on_an_empty_group_is_done) { EXPECT_TRUE(run(tasks.wait_all(0ms))); }

TEST_F(TaskGroupTest, failures_are_logged_with_the_task_name) {
  tasks.spawn("receiver", []() -> net::awaitable<void> {
    // This task fails after a suspension, while the next one throws before it has ever suspended;
    // both failures must reach the log.
    co_await sleep_for(0ms);
    throw ConnectionError("connection closed");
  });
  // An int carries no what() text, hence the different message. The co_return after the throw is
  // what makes this lambda a coroutine.
  tasks.spawn("session", []() -> net::awaitable<void> { throw 7; co_return; });
  tasks.spawn("listener", []() -> net::awaitable<void> { co_return; });
  EXPECT_TRUE(run(tasks.wait_all(5s)));
  auto const text = lines.str();
  // Searching for the line ending as well proves that nothing follows the message on its line.
  std::string const eol = spdlog::details::os::default_eol;
  EXPECT_NE(text.find("error task receiver failed: connection closed" + eol), std::string::npos) << text;
  EXPECT_NE(text.find("error task session failed with an unknown exception" + eol), std::string::npos) << text;
  EXPECT_EQ(text.find("listener"), std::string::npos) << text;
}

TEST_F(TaskGroupTest, a_task_may_outlive_its_group) {
  bool finished = false;
  {
    TaskGroup short_lived{io.get_executor(), log};
    short_lived.spawn("orphan", [&]() -> net::awaitable<void> {
      co_await sleep_for(1ms);
      finished = true;
    });
  }
  // The orphan completes after its group is gone, uncancelled, and its end touches nothing freed
  // (the sanitizers watch that).
  EXPECT_TRUE(run_until([&] { return finished; }));
  EXPECT_EQ(lines.str(), "");
  {
    TaskGroup short_lived{io.get_executor(), log};
    short_lived.spawn("never ends", []() -> net::awaitable<void> { co_await sleep_for(1h); });
  }  // and the io_context, destroyed last, drops the pending one
}

}  // namespace
}  // namespace qelvo
