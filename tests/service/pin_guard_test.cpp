/*
 * Checks that PIN checks run two at a time at most and that repeated failures lock a peer out.
 * Attempts run as coroutines on the test's io context, and each held check waits on one shared
 * timer until release() wakes it. Time comes from a manual clock, so a lockout passes without real
 * waiting.
 */
#include "service/security/pin_guard.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>

#include <vector>

#include "support/io_test.hpp"

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

class PinGuardTest : public testing::IoTest {
 protected:
  // A check that runs until release() and then gives `result`.
  PinGuard::Check held_check(PinResult result) {
    return [this, result]() -> net::awaitable<PinResult> {
      ++running;
      peak = std::max(peak, running);
      // The timer's expiry is the latest possible time, so in practice the wait ends by cancel().
      // The resulting error comes back as a value, and the check goes on to its result.
      co_await gate.async_wait(as_result);
      --running;
      co_return result;
    };
  }
  void attempt_in_background(PinResult result) {
    // The lambda itself is passed, not the awaitable it returns: its captures live in the closure,
    // which co_spawn keeps until the coroutine ends.
    net::co_spawn(
        io,
        [this, result]() -> net::awaitable<void> {
          auto check = held_check(result);
          verdicts.push_back(co_await guard.attempt("10.0.0.9", "/ws", std::move(check)));
        },
        net::detached);
  }
  void release() {
    // Cancelling wakes just the checks waiting at this moment. Those that start during poll() wait
    // again, so the tests call release() in a loop.
    gate.cancel();
    poll();
  }

  ManualClock clock{Clock::time_point{} + 1h};
  AsyncSemaphore hashing{io.get_executor(), 2};
  PinGuard guard{hashing, AttemptLimits{}, clock.now_function()};
  net::steady_timer gate{io, Clock::time_point::max()};
  int running = 0;
  int peak = 0;
  std::vector<PinVerdict> verdicts;
};

TEST_F(PinGuardTest, at_most_two_checks_run_at_once) {
  for (int i = 0; i < 5; ++i) attempt_in_background(PinResult::right);
  poll();
  EXPECT_EQ(running, 2);
  // The limit of 50 turns ends the loop even if a verdict does not arrive.
  for (int turn = 0; turn < 50 && verdicts.size() < 5; ++turn) release();
  EXPECT_EQ(peak, 2);
  for (auto const& verdict : verdicts) EXPECT_TRUE(verdict.right());
}

// The attempts start before any failure is counted, so the guard has to look at the lockout again
// once a queued attempt gets its turn. Of twelve wrong guesses, ten are checked and two are
// refused undecided.
TEST_F(PinGuardTest, guesses_queued_behind_the_tenth_failure_are_refused_without_a_check) {
  for (int i = 0; i < 12; ++i) attempt_in_background(PinResult::wrong);
  for (int turn = 0; turn < 50 && verdicts.size() < 12; ++turn) release();
  EXPECT_EQ(peak, 2);
  int checked = 0;
  for (auto const& verdict : verdicts) {
    if (verdict.locked_out) {
      EXPECT_EQ(*verdict.locked_out, 1s);
      EXPECT_EQ(verdict.result, PinResult::undecided);
    } else {
      ++checked;
      EXPECT_EQ(verdict.result, PinResult::wrong);
    }
  }
  EXPECT_EQ(checked, 10);
}

TEST_F(PinGuardTest, the_right_pin_waits_out_the_lockout_and_then_starts_afresh) {
  for (int i = 0; i < 10; ++i) attempt_in_background(PinResult::wrong);
  for (int turn = 0; turn < 50 && verdicts.size() < 10; ++turn) release();
  PinGuard::Check never = []() -> net::awaitable<PinResult> {
    ADD_FAILURE() << "a locked-out peer's PIN is not checked";
    co_return PinResult::right;
  };
  // The failures came in through "/ws" and this attempt uses another route, so the lockout follows
  // the address.
  auto const refused = run(guard.attempt("10.0.0.9", "POST /api/musico/login", never));
  EXPECT_EQ(refused.locked_out, 1s);
  EXPECT_FALSE(refused.right());

  clock.advance(1s);
  PinGuard::Check right = []() -> net::awaitable<PinResult> { co_return PinResult::right; };
  EXPECT_TRUE(run(guard.attempt("10.0.0.9", "/ws", right)).right());
  PinGuard::Check wrong = []() -> net::awaitable<PinResult> { co_return PinResult::wrong; };
  // A wrong PIN right after the right one brings no lockout, so the success has cleared the ten
  // earlier failures.
  EXPECT_EQ(run(guard.attempt("10.0.0.9", "/ws", wrong)).locked_out, std::nullopt);
}

}  // namespace
}  // namespace qelvo::service
