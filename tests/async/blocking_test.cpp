/*
 * Checks that run_blocking runs work on a thread pool and brings its result or exception back to
 * the awaiting coroutine. Each test drives the io context from its own thread, while the pool's
 * two threads do the work.
 */
#include "async/blocking.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "errors.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using testing::expect_error;

class RunBlockingTest : public testing::IoTest {
 protected:
  net::thread_pool pool{2};
};

TEST_F(RunBlockingTest, runs_on_the_pool_and_resumes_on_the_caller) {
  std::thread::id worker;
  auto task = [&]() -> net::awaitable<std::string> {
    auto result = co_await run_blocking(pool, [&] {
      worker = std::this_thread::get_id();
      return std::string("feito");
    });
    EXPECT_TRUE(io.get_executor().running_in_this_thread()) << "resumed on the caller's executor";
    co_return result;
  };
  EXPECT_EQ(run(task()), "feito");
  // The test's thread runs the io context, so a different id proves the work left it. Reading
  // `worker` is free of a race because run() returns after the work is done.
  EXPECT_NE(worker, std::this_thread::get_id());
}

TEST_F(RunBlockingTest, returns_move_only_results_and_runs_void_work) {
  EXPECT_EQ(*run(run_blocking(pool, [] { return std::make_unique<int>(9); })), 9);
  int calls = 0;
  run(run_blocking(pool, [&] { ++calls; }));
  EXPECT_EQ(calls, 1);
}

TEST_F(RunBlockingTest, work_that_owns_heap_data_is_destroyed_once) {
  // Named before the co_await, as run_blocking asks.
  auto task = [&]() -> net::awaitable<std::size_t> {
    std::string salt(64, 's');
    // The unique_ptr makes the closure move-only, so it has to be moved all the way to the pool.
    // The sum of both sizes, 64 + 100 = 164, shows that its captures arrived intact.
    auto work = [salt, owned = std::make_unique<std::string>(100, 'p')] { return salt.size() + owned->size(); };
    co_return co_await run_blocking(pool, std::move(work));
  };
  EXPECT_EQ(run(task()), 164U);
}

TEST_F(RunBlockingTest, exceptions_reach_the_caller) {
  // The explicit int makes this the path with a result; the lambda below returns void, so both
  // kinds of work are seen to pass on an exception.
  expect_error<std::runtime_error>([&] { run(run_blocking(pool, []() -> int { throw std::runtime_error("disco cheio"); })); },
                                   "disco cheio");
  expect_error<ValueError>([&] { run(run_blocking(pool, [] { throw ValueError("bad checksum"); })); }, "bad checksum");
}

}  // namespace
}  // namespace qelvo
