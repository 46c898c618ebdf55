#include "desktop/process_runner.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace qelvo::desktop {

bool PosixProcessRunner::run(std::vector<std::string> const& arguments, std::chrono::milliseconds limit) {
  if (arguments.empty()) return false;
  std::vector<char*> argv;
  for (auto const& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Whether exec succeeded reaches the parent through a close-on-exec pipe.
  int status_pipe[2];
  if (::pipe2(status_pipe, O_CLOEXEC) != 0) return false;
  auto const child = ::fork();
  if (child < 0) {
    ::close(status_pipe[0]);
    ::close(status_pipe[1]);
    return false;
  }
  if (child == 0) {
    ::close(status_pipe[0]);
    auto const null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execv(argv[0], argv.data());
    char const failed = 1;
    [[maybe_unused]] auto const written = ::write(status_pipe[1], &failed, 1);
    ::_exit(127);
  }
  ::close(status_pipe[1]);
  char failed = 0;
  auto const exec_failed = ::read(status_pipe[0], &failed, 1) == 1;
  ::close(status_pipe[0]);

  auto const deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (true) {
    auto const done = ::waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return !exec_failed;
}

}  // namespace qelvo::desktop
