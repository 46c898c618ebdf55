#include "service/security/attempt_limiter.hpp"

#include <gtest/gtest.h>

#include "service/security/pin_guard.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class AttemptLimiterTest : public ::testing::Test {
 protected:
  void fail(int times, std::string const& peer = "10.0.0.7") {
    for (int i = 0; i < times; ++i) limiter.failed(peer);
  }

  ManualClock clock{Clock::time_point{} + 1h};
  AttemptLimiter limiter{AttemptLimits{}, clock.now_function()};
};

TEST_F(AttemptLimiterTest, ten_failures_are_free_then_the_lockout_doubles_up_to_five_minutes) {
  fail(9);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), std::nullopt);
  fail(1);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 1s);
  EXPECT_EQ(limiter.lockout_left("10.0.0.8"), std::nullopt) << "counted per peer";

  Duration const expected[] = {2s, 4s, 8s, 16s, 32s, 64s, 128s, 256s, 300s, 300s};
  for (auto const lockout : expected) {
    clock.advance(*limiter.lockout_left("10.0.0.7"));
    EXPECT_EQ(limiter.lockout_left("10.0.0.7"), std::nullopt);
    fail(1);
    EXPECT_EQ(limiter.lockout_left("10.0.0.7"), lockout);
  }
  clock.advance(250ms);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 300s - 250ms);
}

TEST_F(AttemptLimiterTest, a_right_pin_starts_afresh) {
  fail(10);
  clock.advance(1s);
  limiter.succeeded("10.0.0.7");
  fail(9);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), std::nullopt);
  fail(1);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 1s);
}

TEST_F(AttemptLimiterTest, only_failures_within_ten_minutes_count) {
  fail(5);
  clock.advance(9min);
  fail(4);
  clock.advance(1min);  // the first five are now ten minutes old
  fail(1);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), std::nullopt);
  fail(4);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), std::nullopt);
  fail(1);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 1s);
}

TEST_F(AttemptLimiterTest, a_quiet_window_starts_the_doubling_again) {
  fail(10);
  clock.advance(1s);
  fail(1);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 2s);
  clock.advance(10min);
  fail(10);
  EXPECT_EQ(limiter.lockout_left("10.0.0.7"), 1s);
}

TEST(too_many_attempts, shows_whole_seconds_rounded_up) {
  EXPECT_EQ(too_many_attempts(1s), "Muitas tentativas incorretas. Tente novamente em 1 s.");
  EXPECT_EQ(too_many_attempts(1s + 1ms), "Muitas tentativas incorretas. Tente novamente em 2 s.");
  EXPECT_EQ(too_many_attempts(299s + 999ms), "Muitas tentativas incorretas. Tente novamente em 300 s.");
  EXPECT_EQ(too_many_attempts(1ns), "Muitas tentativas incorretas. Tente novamente em 1 s.");
}

}  // namespace
}  // namespace qelvo::service
