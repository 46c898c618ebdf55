/*
 * Tests the lock file that keeps a second desktop instance from running. A forked child tries for
 * the same file while the parent holds the lock and again after its release, because the rule
 * concerns separate processes.
 */
#include "desktop/single_instance.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "service/temp_env.hpp"

namespace qelvo::desktop {
namespace {

// Whether a fresh process can take the lock (its exit status says).
bool other_process_acquires(std::filesystem::path const& file) {
  auto const child = ::fork();
  if (child == 0) {
    // The child leaves through _exit, so it does not run the test framework's exit handlers or
    // flush output inherited from the parent.
    InstanceLock lock;
    ::_exit(lock.acquire(file) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal counts as not having got the lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(InstanceLock, HeldLockRefusesOtherProcessesAndHoldsThePid) {
  testing::TempDir dir;
  auto const file = dir / ".desktop.lock";
  // Longer than a usual process id, so leftovers would show if the file were not emptied before
  // writing.
  testing::write(file, "123456789 stale text");
  {
    InstanceLock lock;
    ASSERT_TRUE(lock.acquire(file));
    EXPECT_EQ(testing::contents(file), std::to_string(::getpid()));
    EXPECT_FALSE(other_process_acquires(file));
  }
  EXPECT_TRUE(other_process_acquires(file));
}

TEST(InstanceLock, UnopenableFileMeansNotTheOnlyInstance) {
  testing::TempDir dir;
  InstanceLock lock;
  EXPECT_FALSE(lock.acquire(dir / "missing-dir" / ".desktop.lock"));
}

}  // namespace
}  // namespace qelvo::desktop
