#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qelvo::service {

// Starting programs for the updater, behind an interface so that the Windows and macOS branches
// can be followed on any system with a recording stand-in.
class ProcessLauncher {
 public:
  virtual ~ProcessLauncher() = default;

  // Starts `program` and does not wait for it: detached, in a new process group, inheriting no
  // handles, output discarded. `windows_creation_flags` are the creation flags on Windows.
  // Throws std::system_error when the program cannot be started.
  virtual void start_detached(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                              unsigned windows_creation_flags) = 0;

  // Runs `program` with its output discarded and waits at most `limit`: its exit status, or
  // absent when it ran over (it is then killed). Throws std::system_error when it cannot be started.
  virtual std::optional<int> run(std::filesystem::path const& program, std::vector<std::string> const& arguments,
                                 std::chrono::milliseconds limit) = 0;
};

// The launcher of the system the service runs on.
std::shared_ptr<ProcessLauncher> system_process_launcher();

}  // namespace qelvo::service
