/*
 * Checks how PriorityMutex passes its lock on: urgent waiters before normal ones, arrival order
 * within a rank, and nothing handed to a waiter that has given up. Each test first takes the lock
 * with try_lock, so that later lock() calls have to queue, and then releases it through the guard.
 * The finishing order or the delivered guard shows who received it.
 */
#include "async/priority_mutex.hpp"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <string>
#include <vector>

#include "async/timeout.hpp"
#include "support/expect_error.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;
using testing::expect_error;
using Rank = PriorityMutex::Rank;

class PriorityMutexTest : public testing::IoTest {
 protected:
  // Queues a waiter that records its name once it holds the lock, and keeps it across a
  // suspension so the next one really waits.
  void queue(std::string name, Rank rank) {
    // The lambda itself is passed, not its result, so co_spawn keeps the closure alive, and with
    // it name and rank, while the coroutine is suspended.
    net::co_spawn(
        io,
        [this, name, rank]() -> net::awaitable<void> {
          auto guard = co_await mutex.lock(rank);
          order.push_back(name);
          co_await sleep_for(1ms);
        },
        net::detached);
  }

  PriorityMutex mutex{io.get_executor()};
  std::vector<std::string> order;
};

TEST_F(PriorityMutexTest, urgent_waiters_go_first_and_each_line_keeps_its_order) {
  auto holder = std::move(*mutex.try_lock());
  queue("read 1", Rank::normal);
  queue("command 1", Rank::urgent);
  queue("read 2", Rank::normal);
  queue("command 2", Rank::urgent);
  // Lets the four coroutines run up to their lock() call; before that, none of them stands in a
  // line.
  poll();
  EXPECT_EQ(mutex.urgent_waiters(), 2u);
  EXPECT_FALSE(mutex.try_lock().has_value()) << "try_lock must not jump a line";
  holder.unlock();
  EXPECT_TRUE(mutex.is_locked()) << "the lock passes straight to the next waiter";
  // The four waiters hold the lock for 1ms each, one after another, so 20ms leaves room for the
  // last to finish.
  run(sleep_for(20ms));
  EXPECT_EQ(order, (std::vector<std::string>{"command 1", "command 2", "read 1", "read 2"}));
  EXPECT_FALSE(mutex.is_locked());
  EXPECT_EQ(mutex.urgent_waiters(), 0u);
}

TEST_F(PriorityMutexTest, a_waiter_that_gives_up_leaves_its_line) {
  // Both rounds share one mutex, so the second try_lock also relies on the first round having left
  // it free.
  for (auto const rank : {Rank::normal, Rank::urgent}) {
    auto holder = std::move(*mutex.try_lock());
    expect_error<TimeoutError>([&] { run(with_timeout(mutex.lock(rank), 2ms, "busy")); }, "busy");
    EXPECT_EQ(mutex.urgent_waiters(), 0u);
    holder.unlock();
    EXPECT_FALSE(mutex.is_locked()) << "not handed to the abandoned waiter";
  }
}

// A cancel that lands after the hand-over must not lose the lock.
TEST_F(PriorityMutexTest, a_cancel_after_the_hand_over_still_delivers_the_guard) {
  auto holder = std::move(*mutex.try_lock());
  net::cancellation_signal cancel;
  std::optional<PriorityMutex::Guard> delivered;
  net::co_spawn(io, mutex.lock(Rank::urgent),
                net::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, PriorityMutex::Guard guard) {
                  if (!e) delivered.emplace(std::move(guard));
                }));
  poll();
  // The lock now belongs to the queued coroutine, which has not resumed yet. The cancel on the
  // next line falls into exactly this gap.
  holder.unlock();
  cancel.emit(net::cancellation_type::terminal);
  poll();
  ASSERT_TRUE(delivered.has_value());
  EXPECT_TRUE(delivered->owns_lock());
  delivered.reset();
  EXPECT_FALSE(mutex.is_locked());
}

}  // namespace
}  // namespace qelvo
