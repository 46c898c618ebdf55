/*
 * Checks that a function obtained from a ManualClock reads the clock live, so both a forward
 * advance and a backward set show up in later calls.
 */
#include "async/clock.hpp"

#include <gtest/gtest.h>

namespace qelvo {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, now_function_follows_later_changes) {
  ManualClock clock{Clock::time_point{} + 10s};
  NowFunction now = clock.now_function();
  EXPECT_EQ(now(), Clock::time_point{} + 10s);
  clock.advance(450ms);
  EXPECT_EQ(now(), Clock::time_point{} + 10450ms);
  clock.set(Clock::time_point{} + 1s);
  EXPECT_EQ(now(), clock.now());
  EXPECT_EQ(now(), Clock::time_point{} + 1s);
}

}  // namespace
}  // namespace qelvo
