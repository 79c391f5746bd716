#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace platform::files {

void FailWritesPastTheSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

// What the temporary names keep of the target's name: a folder takes names
// of at most 255 bytes, and a target's own name near that limit must still
// get a temporary file. Room is left for the dots, the process id and the
// counter (ten digits each at most) and ".tmp"; a longer name is cut
// between UTF-8 characters.
std::string TemporaryStem(const std::filesystem::path& path) {
  constexpr std::size_t kMaxNameBytes = 255;
  constexpr std::size_t kRoom = kMaxNameBytes - (1 + 1 + 10 + 1 + 10 + 4);
  std::string name = path.filename().string();
  if (name.size() <= kRoom) return name;
  std::size_t cut = kRoom;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name;
}

// ".<name>.<pid>.<n>.tmp" beside the target: unique within the process and
// against other processes; O_EXCL never reuses a name that is there.
std::filesystem::path TemporaryName(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + TemporaryStem(path) + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

// Temporary files of `path` that a writer killed mid-write left behind: our
// own pattern with the id of a process that no longer runs. A live writer's
// file (this process's or another's) is never touched.
void RemoveStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = "." + TemporaryStem(path) + ".";
  std::error_code ec;
  std::filesystem::directory_iterator it(path.parent_path().empty() ? "." : path.parent_path(), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 4, 4, ".tmp") != 0)
      continue;
    // "<pid>.<n>" between the prefix and ".tmp".
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    const std::size_t dot = middle.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == middle.size() ||
        middle.find_first_not_of("0123456789.") != std::string::npos || middle.find('.', dot + 1) != std::string::npos)
      continue;
    const long pid = std::strtol(middle.substr(0, dot).c_str(), nullptr, 10);
    if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

std::mutex g_faultMutex;
WriteFault g_fault;
std::atomic<bool> g_faultSet{false};

// The error a write fault gives for a target (0 for none).
int FaultFor(const std::filesystem::path& target) {
  if (!g_faultSet) return 0;
  std::lock_guard lock(g_faultMutex);
  return g_fault ? g_fault(target) : 0;
}

}  // namespace

WriteFault SetWriteFault(WriteFault fault) {
  std::lock_guard lock(g_faultMutex);
  std::swap(g_fault, fault);
  g_faultSet = static_cast<bool>(g_fault);
  return fault;
}

bool AtomicFile::Open(const std::filesystem::path& path, int mode) {
  Discard();
  m_path = path;
  m_mode = mode;
  m_failed = false;
  m_prepared = false;
  m_written = 0;
  m_maxBytes = UINT64_MAX;
  m_pastMax = false;
  m_error = 0;
  if (path.filename().empty()) {
    m_error = EISDIR;
    return false;
  }
  RemoveStaleTemporaries(path);
  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    m_temp = TemporaryName(path);
    m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  m_mode >= 0 ? static_cast<mode_t>(m_mode) : 0666);
    if (m_fd < 0) m_error = errno;
    if (m_fd < 0 && errno != EEXIST) break;
  }
  if (IsOpen()) m_error = 0;
  return IsOpen();
}

bool AtomicFile::Write(std::string_view bytes) {
  if (!IsOpen() || m_failed) return false;
  if (const int fault = bytes.empty() ? 0 : FaultFor(m_path)) {
    m_failed = true;
    m_error = fault;
    return false;
  }
  if (bytes.size() > m_maxBytes - m_written) {
    m_failed = m_pastMax = true;
    m_error = EFBIG;
    return false;
  }
  m_written += bytes.size();
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      // A write that takes nothing without an error has met the end of
      // the room there is.
      m_error = n < 0 ? errno : ENOSPC;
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
  // The first step that fails gives the reason.
  const auto step = [this, &ok](bool done) {
    if (ok && !done) m_error = errno;
    ok = ok && done;
  };
  if (ok && m_mode >= 0)
    step(::fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0);
  else if (ok && ::stat(m_path.c_str(), &old) == 0)
    step(::fchmod(m_fd, old.st_mode & 07777) == 0);
  if (ok) step(::fsync(m_fd) == 0);
  // A file system that keeps writes back until the close says there when
  // they found no room.
  step(::close(m_fd) == 0);
  m_fd = -1;
  if (ok) step(::rename(m_temp.c_str(), m_path.c_str()) == 0);
  if (!ok) ::unlink(m_temp.c_str());
  return ok;
}

bool AtomicFile::CommitAsNew(const std::filesystem::path& target) {
  if (!IsOpen()) return false;
  const auto fail = [this](int error) {
    m_error = error;
    Discard();
    return false;
  };
  if (m_failed) return fail(m_error);
  if (!m_prepared) {
    if (m_mode >= 0 && ::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0) return fail(errno);
    if (::fsync(m_fd) != 0) return fail(errno);
    m_prepared = true;
  }
  int error = 0;
  if (::renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    error = errno;
    // A file system without the no-replace rename: a hard link never
    // replaces either; one without links gets a look, then a rename.
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      if (::link(m_temp.c_str(), target.c_str()) == 0) {
        ::unlink(m_temp.c_str());
        error = 0;
      } else if (errno == EEXIST) {
        error = EEXIST;
      } else {
        struct stat there {};
        if (::lstat(target.c_str(), &there) == 0)
          error = EEXIST;
        else
          error = ::rename(m_temp.c_str(), target.c_str()) == 0 ? 0 : errno;
      }
    }
  }
  if (error == EEXIST) {
    m_error = EEXIST;
    return false;
  }
  if (error != 0) return fail(error);
  const bool closed = ::close(m_fd) == 0;
  m_fd = -1;
  m_prepared = false;
  m_error = closed ? 0 : errno;
  return true;
}

void AtomicFile::Discard() {
  m_prepared = false;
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
