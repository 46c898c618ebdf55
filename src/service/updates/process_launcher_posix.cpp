#if !defined(_WIN32)
#include <cerrno>
#include <csignal>
#include <future>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/updates/process_launcher.hpp"

extern char** environ;

namespace qelvo::service {

namespace {

void check(int error, char const* what) {
  if (error != 0) throw std::system_error(error, std::generic_category(), what);
}

// The child gets /dev/null for its standard streams, none of our other descriptors, default
// signal handling, and with `detached` a session (and so a process group) of its own.
pid_t spawn(std::filesystem::path const& program, std::vector<std::string> const& arguments, bool detached) {
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
  posix_spawnattr_t attributes;
  if (int const error = posix_spawnattr_init(&attributes); error != 0) {
    posix_spawn_file_actions_destroy(&actions);
    check(error, "posix_spawnattr_init");
  }
  struct Cleanup {
    posix_spawn_file_actions_t* actions;
    posix_spawnattr_t* attributes;
    ~Cleanup() {
      posix_spawn_file_actions_destroy(actions);
      posix_spawnattr_destroy(attributes);
    }
  } cleanup{&actions, &attributes};

  check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "posix_spawn_file_actions_addopen");
  check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0), "posix_spawn_file_actions_addopen");
  check(posix_spawn_file_actions_adddup2(&actions, 1, 2), "posix_spawn_file_actions_adddup2");
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#if defined(__APPLE__)
  flags |= POSIX_SPAWN_CLOEXEC_DEFAULT;
#else
  check(posix_spawn_file_actions_addclosefrom_np(&actions, 3), "posix_spawn_file_actions_addclosefrom_np");
#endif
  if (detached) {
#if defined(POSIX_SPAWN_SETSID)
    flags |= POSIX_SPAWN_SETSID;
#else
    flags |= POSIX_SPAWN_SETPGROUP;
    check(posix_spawnattr_setpgroup(&attributes, 0), "posix_spawnattr_setpgroup");
#endif
  }
  sigset_t none;
  sigemptyset(&none);
  check(posix_spawnattr_setsigmask(&attributes, &none), "posix_spawnattr_setsigmask");
  sigset_t defaults;
  sigfillset(&defaults);
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  check(posix_spawnattr_setsigdefault(&attributes, &defaults), "posix_spawnattr_setsigdefault");
  check(posix_spawnattr_setflags(&attributes, flags), "posix_spawnattr_setflags");

  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  check(posix_spawn(&pid, texts.front().c_str(), &actions, &attributes, argv.data(), environ), "posix_spawn");
  return pid;
}

// The exit status of a child that has ended, or -1 for one ended by a signal.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// Blocks until the child has ended without collecting it, so its id stays ours to signal until then.
void await_end(pid_t pid) {
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitid");
  }
}

// Blocks until the child ends and collects it: its exit status.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  return exit_status(status);
}

class PosixProcessLauncher final : public ProcessLauncher {
 public:
  void start_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                      unsigned) override {
    auto const pid = spawn(program, arguments, true);
    // Nobody waits for the program, but its end is collected so that it leaves no zombie.
    std::thread([pid] {
      try {
        reap(pid);
      } catch (std::system_error const&) {  // already collected: nothing is left behind
      }
    }).detach();
  }

  std::optional<int> run(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                         std::chrono::milliseconds limit) override {
    auto const pid = spawn(program, arguments, false);
    // A thread blocks on the child's end; this one waits for that thread's word, at most `limit`.
    auto ended = std::async(std::launch::async, await_end, pid);
    bool const in_time = ended.wait_for(limit) == std::future_status::ready;
    if (!in_time) ::kill(pid, SIGKILL);
    ended.get();
    auto const status = reap(pid);  // a killed child is collected too, so it leaves no zombie
    if (!in_time) return std::nullopt;
    return status;
  }
};

}  // namespace

std::shared_ptr<ProcessLauncher> system_process_launcher() { return std::make_shared<PosixProcessLauncher>(); }

}  // namespace qelvo::service
#endif
