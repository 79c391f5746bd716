#pragma once
// A named lock that at most one process of the user holds at a time (in
// place of a named mutex that stays owned for the life of the process). It
// is an advisory lock on a file in the user's runtime folder, so the system
// releases it when the holder ends, even by a crash: no stale lock can keep
// the program from starting.
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::instance_lock {

// $XDG_RUNTIME_DIR/corvant, else /tmp/corvant-<uid>; made private to the
// user (mode 0700). Empty when no such folder can be had safely (one that is
// not ours, or not a folder).
std::filesystem::path LockFolder();

// The file name a lock name gets: any name is allowed, none can reach
// outside the lock folder.
std::string LockFileName(std::string_view name);

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock() { Release(); }
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  enum class Result { kAcquired, kHeldElsewhere, kFailed };
  // Takes the lock of `name` without waiting. kHeldElsewhere when another
  // holder (another process, or another lock object) has it; kFailed when
  // the lock file cannot be made.
  Result Acquire(std::string_view name);
  // Takes the lock of the folder itself, without waiting. The lock belongs
  // to the folder, not to a text naming it: every path that reaches the
  // folder (a link, "a//b", "a/./b", a bind mount) and every runtime folder
  // meets the same lock. kFailed when the folder cannot be opened or locked.
  Result AcquireFolder(const std::filesystem::path& folder);
  bool Held() const { return m_fd >= 0; }
  void Release();

 private:
  Result Lock(int fd);

  int m_fd = -1;
};

}  // namespace platform::instance_lock
