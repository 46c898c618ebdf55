/*
 * Checks that AsyncMutex has one owner at a time, serves waiters in order and loses no lock when a
 * wait is given up. The tests take the lock through try_lock() to force a queue, then let
 * coroutines wait in lock() on the fixture's io context. Time-outs and cancellation signals end
 * some waits early. Most cases finish by checking that the mutex is free, since a waiter left in
 * the queue or a lost guard would show there.
 */
#include "async/async_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/system/system_error.hpp>

#include <string>
#include <vector>

#include "async/timeout.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;
using testing::expect_error;
using namespace net::experimental::awaitable_operators;

class AsyncMutexTest : public testing::IoTest {
 protected:
  AsyncMutex mutex{io.get_executor()};
};

TEST_F(AsyncMutexTest, try_lock_and_is_locked_follow_the_guard) {
  EXPECT_FALSE(mutex.is_locked());
  auto guard = mutex.try_lock();
  ASSERT_TRUE(guard.has_value());
  EXPECT_TRUE(guard->owns_lock());
  EXPECT_TRUE(mutex.is_locked());
  EXPECT_FALSE(mutex.try_lock().has_value());

  // Moving out of the guard leaves the optional engaged with a guard that owns nothing, so the
  // reset() below destroys an empty guard and must not unlock.
  auto moved = std::move(*guard);
  EXPECT_FALSE(guard->owns_lock());
  guard.reset();
  EXPECT_TRUE(mutex.is_locked()) << "the moved-to guard still holds the lock";

  moved.unlock();
  EXPECT_FALSE(mutex.is_locked());
  moved.unlock();  // a second release is harmless
  EXPECT_TRUE(mutex.try_lock().has_value());
  EXPECT_FALSE(mutex.is_locked()) << "a discarded guard releases at once";
}

TEST_F(AsyncMutexTest, move_assignment_releases_the_lock_it_replaces) {
  AsyncMutex other{io.get_executor()};
  // The temporary optional dies at the end of the statement; the lock survives because its guard
  // was moved out first.
  auto guard = std::move(*mutex.try_lock());
  guard = std::move(*other.try_lock());
  EXPECT_FALSE(mutex.is_locked());
  EXPECT_TRUE(other.is_locked());
}

TEST_F(AsyncMutexTest, lock_on_a_free_mutex_takes_it) {
  auto guard = run(mutex.lock());
  EXPECT_TRUE(guard.owns_lock());
  EXPECT_TRUE(mutex.is_locked());
}

TEST_F(AsyncMutexTest, serves_waiters_first_come_first_served_without_barging) {
  std::vector<std::string> order;
  auto holder = std::move(*mutex.try_lock());

  auto waiter = [&](std::string name) -> net::awaitable<void> {
    auto guard = co_await mutex.lock();
    order.push_back(name);
    co_await sleep_for(1ms);  // hold across a suspension, so the next waiters really wait
  };
  auto release = [&]() -> net::awaitable<void> {
    co_await sleep_for(1ms);  // the three waiters are queued by now
    EXPECT_TRUE(mutex.is_locked());
    // The coroutine does not suspend between this unlock and the two checks, so they see the lock
    // already handed over and not yet given back by "first", which keeps it for 1 ms.
    holder.unlock();
    EXPECT_TRUE(mutex.is_locked()) << "the lock passes straight to the first waiter";
    EXPECT_FALSE(mutex.try_lock().has_value()) << "try_lock must not jump the queue";
  };

  run(waiter("first") && waiter("second") && waiter("third") && release());
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_FALSE(mutex.is_locked());
}

TEST_F(AsyncMutexTest, a_waiter_that_times_out_leaves_the_queue) {
  auto holder = std::move(*mutex.try_lock());
  expect_error<TimeoutError>([&] { run(with_timeout(mutex.lock(), 2ms, "busy")); }, "busy");
  EXPECT_TRUE(mutex.is_locked()) << "still the holder's";

  holder.unlock();
  EXPECT_FALSE(mutex.is_locked()) << "not handed to the abandoned waiter";
  // The limit turns a lock lost to the abandoned waiter into a failure rather than a test that
  // hangs.
  EXPECT_TRUE(run(with_timeout(mutex.lock(), 1s)).owns_lock());
}

TEST_F(AsyncMutexTest, a_cancelled_wait_throws_operation_aborted) {
  auto holder = std::move(*mutex.try_lock());
  net::cancellation_signal cancel;
  std::exception_ptr failure;
  bool done = false;
  // The handler takes a Guard even on failure: co_spawn then passes a default-made one beside the
  // exception.
  net::co_spawn(io, mutex.lock(), net::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, AsyncMutex::Guard) {
                  failure = e;
                  done = true;
                }));
  // Lets the coroutine start and queue behind the holder, so that the cancel meets a waiting
  // lock().
  poll();
  cancel.emit(net::cancellation_type::terminal);
  poll();
  ASSERT_TRUE(done);
  // Has to be fatal, because rethrowing a null exception_ptr is undefined.
  ASSERT_TRUE(failure);
  try {
    std::rethrow_exception(failure);
  } catch (boost::system::system_error const& e) {
    EXPECT_EQ(e.code(), net::error::operation_aborted);
  }
  // Had the cancelled waiter stayed queued, this unlock would hand it the lock and the mutex would
  // remain held.
  holder.unlock();
  EXPECT_FALSE(mutex.is_locked());
}

// A cancel that lands after the hand-over must not lose the lock: the waiter still gets its
// guard, and dropping that guard frees the mutex.
TEST_F(AsyncMutexTest, a_cancel_after_the_hand_over_still_delivers_the_guard) {
  auto holder = std::move(*mutex.try_lock());
  net::cancellation_signal cancel;
  std::optional<AsyncMutex::Guard> delivered;
  bool done = false;
  net::co_spawn(io, mutex.lock(),
                net::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, AsyncMutex::Guard guard) {
                  // The guard parameter dies with the handler, so it is moved out to keep the lock
                  // for the checks below.
                  if (!e) delivered.emplace(std::move(guard));
                  done = true;
                }));
  poll();
  holder.unlock();  // hands over; the waiter's completion is only posted
  // Must come before the next poll(): the waiter owns the lock by now but has not resumed.
  cancel.emit(net::cancellation_type::terminal);
  poll();
  ASSERT_TRUE(done);
  ASSERT_TRUE(delivered.has_value());
  EXPECT_TRUE(delivered->owns_lock());
  delivered.reset();
  EXPECT_FALSE(mutex.is_locked());
}

// Release and timeout racing at every relative order: whoever wins, nothing stays locked.
TEST_F(AsyncMutexTest, release_racing_a_timeout_never_leaves_the_mutex_held) {
  // Both delays run over 0, 200, 400 and 600 µs, 16 pairs in all. With release_at 3 and give_up_at
  // 1 the wait should give up at 200 µs, well before the release at 600; equal values make the two
  // collide.
  for (int release_at = 0; release_at < 4; ++release_at) {
    for (int give_up_at = 0; give_up_at < 4; ++give_up_at) {
      SCOPED_TRACE(std::to_string(release_at) + " " + std::to_string(give_up_at));
      // Dereferences without a check, so each round relies on the one before having left the mutex
      // free.
      auto holder = std::move(*mutex.try_lock());
      auto release = [&]() -> net::awaitable<void> {
        co_await sleep_for(release_at * 200us);
        holder.unlock();
      };
      auto wait = [&]() -> net::awaitable<void> {
        // Either outcome is fine, but the time-out must be caught here: an exception leaving
        // wait() would make && cancel release(), and the holder would not be unlocked on schedule.
        try {
          auto guard = co_await with_timeout(mutex.lock(), give_up_at * 200us);
          EXPECT_TRUE(guard.owns_lock());
        } catch (TimeoutError const&) {
        }
      };
      run(wait() && release());
      EXPECT_FALSE(mutex.is_locked());
    }
  }
}

}  // namespace
}  // namespace qelvo
