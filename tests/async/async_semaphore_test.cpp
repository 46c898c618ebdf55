/*
 * Checks that a semaphore with two places admits waiters in order and forgets one that timed out.
 * Coroutines record their entry in `entered` and park their permits in `held`, so a test decides
 * when a place comes free, then polls to let the next one in.
 */
#include "async/async_semaphore.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <vector>

#include "async/timeout.hpp"
#include "support/io_test.hpp"

namespace qelvo {
namespace {

using namespace std::chrono_literals;

class AsyncSemaphoreTest : public testing::IoTest {
 protected:
  AsyncSemaphore places{io.get_executor(), 2};
  std::vector<int> entered;
  std::vector<AsyncSemaphore::Permit> held;

  void enter(int who) {
    net::co_spawn(
        io,
        [this, who]() -> net::awaitable<void> {
          // Moving the permit into `held` keeps the place taken after the coroutine ends.
          auto permit = co_await places.acquire();
          entered.push_back(who);
          held.push_back(std::move(permit));
        },
        net::detached);
  }
};

TEST_F(AsyncSemaphoreTest, lets_in_at_most_its_count_and_the_rest_in_order) {
  for (int who = 1; who <= 5; ++who) enter(who);
  poll();
  EXPECT_EQ(entered, (std::vector<int>{1, 2}));

  held.front().release();
  poll();
  EXPECT_EQ(entered, (std::vector<int>{1, 2, 3}));

  // The first of these two permits was already released above, so only the second frees a place
  // and only 4 gets in.
  held.erase(held.begin(), held.begin() + 2);  // a dropped permit gives its place back too
  poll();
  EXPECT_EQ(entered, (std::vector<int>{1, 2, 3, 4}));
  held.clear();
  poll();
  EXPECT_EQ(entered, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(AsyncSemaphoreTest, a_cancelled_wait_leaves_the_queue) {
  enter(1);
  enter(2);
  poll();
  EXPECT_THROW(run(with_timeout(places.acquire(), 20ms)), TimeoutError);
  enter(3);
  held.clear();
  poll();
  EXPECT_EQ(entered, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace qelvo
