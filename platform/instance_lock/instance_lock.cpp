/*
 * Turns a lock name into a file in a folder private to the user and holds an exclusive flock on it
 * for as long as the descriptor stays open. A folder can be locked the same way, through a
 * descriptor on the folder itself. Both routes drop a lock already held, then hand the new
 * descriptor to one shared step that keeps it or closes it.
 */
#include "platform/instance_lock/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace platform::instance_lock {
namespace {

bool PrivateFolder(const std::filesystem::path& dir) {
  ::mkdir(dir.c_str(), 0700);
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link fails S_ISDIR even when it leads to a
  // folder. The mkdir result goes unchecked because a folder that already exists is fine if it
  // passes here.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::filesystem::path LockFolder() {
  std::filesystem::path dir;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run)
    dir = std::filesystem::path(run) / "corvant";
  else
    dir = std::filesystem::path("/tmp") / ("corvant-" + std::to_string(::getuid()));
  return PrivateFolder(dir) ? dir : std::filesystem::path();
}

std::string LockFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      // '%' is escaped too, so an escape cannot be confused with plain text: "a/b" becomes
      // "a%2Fb", and ".." becomes "%2E.".
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  // A file name has at most 255 bytes: a long name keeps its start and a
  // hash (FNV-1a, the same in every build) of the whole.
  if (out.size() > 200) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
    std::string hash;
    for (int shift = 60; shift >= 0; shift -= 4) hash += kHex[(h >> shift) & 15];
    out = out.substr(0, 160) + "~" + hash;
  }
  return out + ".lock";
}

InstanceLock::Result InstanceLock::Acquire(std::string_view name) {
  Release();
  auto dir = LockFolder();
  if (dir.empty()) return Result::kFailed;
  const auto file = dir / LockFileName(name);
  return Lock(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
}

InstanceLock::Result InstanceLock::AcquireFolder(const std::filesystem::path& folder) {
  Release();
  if (folder.empty()) return Result::kFailed;
  return Lock(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

InstanceLock::Result InstanceLock::Lock(int fd) {
  if (fd < 0) return Result::kFailed;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? Result::kHeldElsewhere : Result::kFailed;
  }
  m_fd = fd;
  return Result::kAcquired;
}

void InstanceLock::Release() {
  if (m_fd < 0) return;
  ::close(m_fd);  // ends the lock; the file stays for the next holder
  m_fd = -1;
}

}  // namespace platform::instance_lock
