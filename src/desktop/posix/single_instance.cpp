/*
 * Keeps one launcher per lock file through flock, which the kernel drops when the descriptor
 * closes, even after a crash. The file itself stays behind, so its presence says nothing; only the
 * lock does.
 */
#include "desktop/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "desktop/launcher_constants.hpp"
#include "service/storage/paths.hpp"

namespace qelvo::desktop {

InstanceLock::~InstanceLock() {
  if (_descriptor >= 0) ::close(_descriptor);
}

bool InstanceLock::acquire(std::filesystem::path const& file) {
  if (_descriptor >= 0) return true;
  // Opened without O_TRUNC, since the process id in it may belong to a running owner until the
  // lock is won. O_CLOEXEC keeps helper programs from inheriting the descriptor and holding the
  // lock on.
  auto const descriptor = ::open(file.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    ::close(descriptor);
    return false;
  }
  auto const pid = std::to_string(::getpid());
  if (::ftruncate(descriptor, 0) != 0 || ::write(descriptor, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
    ::close(descriptor);
    return false;
  }
  ::fsync(descriptor);
  _descriptor = descriptor;
  return true;
}

std::filesystem::path instance_lock_path() { return service::application_data_dir() / LOCK_FILE_NAME; }

}  // namespace qelvo::desktop
