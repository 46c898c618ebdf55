#pragma once
#include <filesystem>

namespace qelvo::desktop {

// The per-user instance lock: an exclusive flock on a file that holds the owner's process id.
class InstanceLock {
 public:
  InstanceLock() = default;
  InstanceLock(InstanceLock const&) = delete;
  InstanceLock& operator=(InstanceLock const&) = delete;
  ~InstanceLock();

  // True when this process now holds the lock (kept until it ends or this object goes); false when
  // another process holds it or the file cannot be opened.
  bool acquire(std::filesystem::path const& file);

 private:
  int _descriptor = -1;
};

// .desktop.lock in the data directory.
std::filesystem::path instance_lock_path();

}  // namespace qelvo::desktop
