/*
 * Checks the race that with_timeout runs between an operation and a timer. If the operation wins,
 * its value or its own exception comes through; if the timer wins, the operation is cancelled and
 * unwound, and the caller gets TimeoutError with the given message. A cancel from outside is a
 * third outcome and must surface as an abort. One-hour sleeps stand for the side that is meant to
 * lose, so a test that waited for the loser would overrun.
 */
#include "async/timeout.hpp"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/system/system_error.hpp>

#include <memory>
#include <string>

#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;
using testing::expect_error;

class TimeoutTest : public testing::IoTest {};

net::awaitable<int> answer_after(Duration delay, int value) {
  co_await sleep_for(delay);
  co_return value;
}

net::awaitable<void> never() { co_await sleep_for(1h); }

TEST_F(TimeoutTest, returns_the_value_when_the_operation_wins) {
  // The losing timer is cancelled: a one-hour limit does not hold the result back.
  EXPECT_EQ(run(with_timeout(answer_after(1ms, 42), 1h), 5s), 42);
  EXPECT_EQ(run(with_timeout(answer_after(0ms, 7), 0ms)), 7) << "an operation with nothing to wait for still wins";
}

TEST_F(TimeoutTest, returns_a_move_only_value) {
  // unique_ptr cannot be copied, so this compiles only if the result is moved all the way from the
  // coroutine to the caller.
  auto make = []() -> net::awaitable<std::unique_ptr<int>> { co_return std::make_unique<int>(5); };
  EXPECT_EQ(*run(with_timeout(make(), 1s)), 5);
}

TEST_F(TimeoutTest, void_operations_complete) {
  bool ran = false;
  auto work = [&]() -> net::awaitable<void> {
    co_await sleep_for(1ms);
    ran = true;
  };
  run(with_timeout(work(), 1s));
  EXPECT_TRUE(ran);
}

TEST_F(TimeoutTest, throws_timeout_error_with_the_exact_message) {
  struct Case {
    std::string message;
  };
  for (auto const& c : {Case{"tempo esgotado ao ler a mesa"}, Case{""}}) {
    SCOPED_TRACE(c.message);
    // An operation with a result and one returning void are both tried, each with a normal and an
    // empty message.
    expect_error<TimeoutError>([&] { run(with_timeout(answer_after(1h, 1), 1ms, c.message)); }, c.message);
    expect_error<TimeoutError>([&] { run(with_timeout(never(), 1ms, c.message)); }, c.message);
  }
}

TEST_F(TimeoutTest, the_operations_own_error_passes_through_at_once) {
  auto fail = []() -> net::awaitable<int> {
    co_await sleep_for(0ms);
    throw ConnectionError("connection refused");
  };
  // With a one-hour limit, only an immediate rethrow lets run() finish within its own limit.
  expect_error<ConnectionError>([&] { run(with_timeout(fail(), 1h), 5s); }, "connection refused");
}

TEST_F(TimeoutTest, the_losing_operation_is_cancelled_and_unwound) {
  bool cancelled = false;
  bool finished = false;
  auto slow = [&]() -> net::awaitable<void> {
    try {
      co_await sleep_for(1h);
      finished = true;
    } catch (boost::system::system_error const& e) {
      cancelled = e.code() == net::error::operation_aborted;
      // The abort leaves slow() as a system_error, yet the caller below must see TimeoutError in
      // its place. Called without a message, with_timeout reports an empty one.
      throw;
    }
  };
  expect_error<TimeoutError>([&] { run(with_timeout(slow(), 1ms)); }, "");
  EXPECT_TRUE(cancelled) << "unwound before with_timeout returned";
  EXPECT_FALSE(finished);
}

TEST_F(TimeoutTest, an_outer_cancel_ends_the_wait_as_an_abort_not_a_timeout) {
  net::cancellation_signal cancel;
  std::exception_ptr failure;
  bool done = false;
  // The limit is an hour away when the signal fires, so a TimeoutError here would mean that the
  // outer cancel had been mistaken for the timer.
  net::co_spawn(io, with_timeout(never(), 1h, "inner"),
                net::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) {
                  failure = e;
                  done = true;
                }));
  poll();
  cancel.emit(net::cancellation_type::terminal);
  // Keeps the context running briefly, so that the cancelled coroutine unwinds and its completion
  // handler stores the exception.
  run(sleep_for(1ms));
  ASSERT_TRUE(done);
  try {
    std::rethrow_exception(failure);
  } catch (boost::system::system_error const& e) {
    EXPECT_EQ(e.code(), net::error::operation_aborted);
  } catch (std::exception const& e) {
    ADD_FAILURE() << "expected an abort, got " << e.what();
  }
}

TEST_F(TimeoutTest, sleep_for_waits_for_the_timer) {
  auto const start = Clock::now();
  run(sleep_for(2ms));
  // Only the lower bound is checked, because a busy machine may wake the timer late.
  EXPECT_GE(Clock::now() - start, 2ms);
}

}  // namespace
}  // namespace qelvo
