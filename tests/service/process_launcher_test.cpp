/*
 * Runs real system programs to check the launcher's three outcomes: a status, no value after a
 * timeout, and an exception when the program cannot be started.
 */
#include "service/updates/process_launcher.hpp"

#include <system_error>

#include <gtest/gtest.h>

namespace qelvo::service {
namespace {

using namespace std::chrono_literals;

TEST(process_launcher, gives_the_exit_status_or_kills_a_program_that_runs_over) {
  auto const launcher = system_process_launcher();
  EXPECT_EQ(launcher->run("/bin/sh", {"-c", "exit 0"}, 5s), 0);
  EXPECT_EQ(launcher->run("/bin/sh", {"-c", "exit 3"}, 5s), 3);
  EXPECT_EQ(launcher->run("/bin/sh", {"-c", "kill -9 $$"}, 5s), -1);  // ended by a signal

  auto const started = std::chrono::steady_clock::now();
  EXPECT_EQ(launcher->run("/bin/sleep", {"30"}, 100ms), std::nullopt);
  // The bound is far below the 30 seconds of sleep, yet roomy enough for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // killed, not waited for

  EXPECT_THROW(launcher->run("/nonexistent/program", {}, 5s), std::system_error);
}

}  // namespace
}  // namespace qelvo::service
