/*
 * Exercises Event on the fixture's io_context: a notify wakes the coroutines waiting at that
 * moment, a deadline turns the wait into a false result, close makes waits throw the stored
 * exception, and cancellation ends a single waiter. Where timing matters, a test starts a
 * coroutine in the background with co_spawn and then polls or sleeps, so that the wait is already
 * suspended when the event changes.
 */
#include "async/event.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <stdexcept>

#include "async/timeout.hpp"
#include "errors.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;
using testing::expect_error;

class EventTest : public testing::IoTest {
 protected:
  Event event{io.get_executor()};
};

TEST_F(EventTest, notify_wakes_every_waiter_and_only_those_waiting) {
  int woken = 0;
  auto waiter = [&]() -> net::awaitable<void> {
    co_await event.wait();
    ++woken;
  };
  net::co_spawn(io, waiter, net::detached);
  net::co_spawn(io, waiter, net::detached);
  // Spawned coroutines do not start until the context runs. Without this poll the notify would
  // find no waiter and woken would stay 0.
  poll();
  event.notify();
  poll();
  EXPECT_EQ(woken, 2);
  // A notify with nobody waiting is not remembered.
  EXPECT_FALSE(run(event.wait_until(Clock::now() + 5ms)));
}

TEST_F(EventTest, a_deadline_ends_the_wait_with_false_and_a_notify_before_it_with_true) {
  EXPECT_FALSE(run(event.wait_until(Clock::now() + 2ms)));
  EXPECT_FALSE(run(event.wait_until(Clock::now() - 1s))) << "a deadline already passed";
  auto notifier = [&]() -> net::awaitable<void> {
    co_await sleep_for(2ms);
    event.notify();
  };
  net::co_spawn(io, notifier, net::detached);
  // The deadline lies an hour ahead, so a true result can only come from the notify after 2ms.
  EXPECT_TRUE(run(event.wait_until(Clock::now() + 1h)));
}

TEST_F(EventTest, close_ends_current_and_later_waits_with_its_error) {
  auto closer = [&]() -> net::awaitable<void> {
    co_await sleep_for(2ms);
    event.close(std::make_exception_ptr(ConnectionError("link lost")));
  };
  net::co_spawn(io, closer, net::detached);
  expect_error<ConnectionError>([&] { run(event.wait()); }, "link lost");
  EXPECT_TRUE(event.closed());
  // The event is already closed here, so this wait has to throw without another close and long
  // before its deadline.
  expect_error<ConnectionError>([&] { run(event.wait_until(Clock::now() + 1h)); }, "link lost");
}

TEST_F(EventTest, a_cancelled_waiter_throws_and_leaves) {
  try {
    run(with_timeout(event.wait(), 2ms, "gave up"));
    FAIL() << "the wait ended";
  } catch (TimeoutError const& error) {
    EXPECT_STREQ(error.what(), "gave up");
  }
  bool aborted = false;
  auto cancelled_alone = [&]() -> net::awaitable<void> {
    try {
      co_await (event.wait_until(Clock::now() + 1h));
    } catch (boost::system::system_error const& error) {
      aborted = error.code() == net::error::operation_aborted;
    }
  };
  net::cancellation_signal cancel;
  net::co_spawn(io, cancelled_alone, net::bind_cancellation_slot(cancel.slot(), net::detached));
  // The first poll brings the coroutine to its suspended wait; the poll after the emit lets it
  // resume with the abort and run its catch block.
  poll();
  cancel.emit(net::cancellation_type::terminal);
  poll();
  EXPECT_TRUE(aborted);
  event.notify();  // nobody is left to wake
  poll();
}

}  // namespace
}  // namespace qelvo
