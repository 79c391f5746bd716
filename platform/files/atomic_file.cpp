#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace platform::files {
namespace {

// ".<name>.<pid>.<n>.tmp" beside the target: unique within the process and
// against other processes; O_EXCL never reuses a name that is there.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

}  // namespace

bool AtomicFile::Open(const std::filesystem::path& path, int mode) {
  Discard();
  m_path = path;
  m_mode = mode;
  m_failed = false;
  if (path.filename().empty()) return false;
  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    m_temp = TemporaryName(path);
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  m_mode >= 0 ? static_cast<mode_t>(m_mode) : 0666);
    if (m_fd < 0 && errno != EEXIST) break;
  }
  return IsOpen();
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!IsOpen() || m_failed) return false;
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool AtomicFile::Commit() {
  if (!IsOpen()) return false;
  struct stat old {};
  bool ok = !m_failed;
  if (ok && m_mode >= 0)
    ok = ::fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0;
  else if (ok && ::stat(m_path.c_str(), &old) == 0)
    ok = ::fchmod(m_fd, old.st_mode & 07777) == 0;
  ok = ok && ::fsync(m_fd) == 0;
  ok = (::close(m_fd) == 0) && ok;
  m_fd = -1;
  ok = ok && ::rename(m_temp.c_str(), m_path.c_str()) == 0;
  if (!ok) ::unlink(m_temp.c_str());
  return ok;
}

void AtomicFile::Discard() {
  if (!IsOpen()) return;
  ::close(m_fd);
  m_fd = -1;
  ::unlink(m_temp.c_str());
}

bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, int mode) {
  AtomicFile file;
  return file.Open(path, mode) && file.Write(bytes) && file.Commit();
}

}  // namespace platform::files
