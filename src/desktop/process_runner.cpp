#include "desktop/process_runner.hpp"

#include <system_error>

#include "service/updates/process_launcher.hpp"

namespace qelvo::desktop {

bool PosixProcessRunner::run(std::vector<std::string> const& arguments, std::chrono::milliseconds limit) {
  if (arguments.empty()) return false;
  try {
    // Any exit status counts: the helper ran to its end.
    return service::system_process_launcher()
        ->run(arguments.front(), {arguments.begin() + 1, arguments.end()}, limit)
        .has_value();
  } catch (std::system_error const&) {  // it could not be started
    return false;
  }
}

}  // namespace qelvo::desktop
