#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace qelvo::desktop {

// Runs a helper program and waits for it, with its output discarded.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // False when the program could not be started or did not finish within `limit` (it is then killed).
  virtual bool run(std::vector<std::string> const& arguments, std::chrono::milliseconds limit) = 0;
};

// The updater's process launcher: the program is started with its output discarded and waited for.
class PosixProcessRunner final : public ProcessRunner {
 public:
  bool run(std::vector<std::string> const& arguments, std::chrono::milliseconds limit) override;
};

}  // namespace qelvo::desktop
