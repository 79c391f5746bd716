/*
 * Runs an installation program stored at the end of the launcher's own file. RunLauncher finds the
 * documents folder, locates the payload through the trailer, copies it into a new executable file,
 * starts that and waits, then removes it and stores the promotion code. Pack writes the layout
 * that FindPayload reads, so the two must change together. Files are held in Descriptor objects,
 * so early returns close them, and the copy stays locked from before its first byte until
 * RunLauncher returns.
 */
#include "installer/launcher.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/dialogs.h"

extern char** environ;

namespace installer {

namespace {

// Owns one file descriptor and closes it at the end of its scope; -1 stands for none. It can be
// move-assigned but not copied, so a descriptor is not closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      reset();
      // Leaving -1 in the other object keeps its destructor from closing the descriptor that is
      // now owned here.
      m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
  }
  int get() const { return m_fd; }
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

// Reads exactly `size` bytes or fails: pread may return fewer, so it goes on where it stopped, and
// an end of file before that is a failure. The descriptor's own position is neither used nor
// moved.
bool ReadAt(int fd, std::uint64_t offset, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// write may take a part of the data, so the rest is offered again. On false some bytes may already
// be in the file.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Copies `size` bytes from `in` at `offset` to `out`.
bool CopyRange(int in, std::uint64_t offset, std::uint64_t size, int out) {
  // Memory stays at 64 KiB whatever the size: 150000 bytes go as 65536, 65536 and 18928.
  std::vector<char> buffer(1 << 16);
  while (size > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    if (!ReadAt(in, offset, buffer.data(), chunk) || !WriteAll(out, buffer.data(), chunk)) return false;
    offset += chunk;
    size -= chunk;
  }
  return true;
}

void Notice(const std::string& text) { platform::ui::ShowNotice(kErrorCaption, text, platform::ui::NoticeKind::Error); }

// The written installer: its path and the lock held on a read-only
// descriptor for the whole run (the file is then open for writing by
// nobody when it is started, and a second copy finds it taken).
struct Intermediate {
  std::filesystem::path path;
  // Released when the struct goes, so the struct must live as long as the lock is needed.
  Descriptor lock;
};

// Whether the existing file at `path` is held by another copy of the
// launcher whose installer runs.
bool HeldByAnotherCopy(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from hanging on a FIFO of that name, and O_NOFOLLOW refuses a link.
  // A file that cannot be opened counts as not held. A free lock is taken for a moment and dropped
  // on return.
  Descriptor probe(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return probe.get() >= 0 && ::flock(probe.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Writes the payload into a file of its own in the documents folder: the
// first free name of "qvinstall.exe", "qvinstall-2.exe", ... A file of that
// name that is already there (the user's own, a link, a leftover) is never
// written or removed; one held by another copy ends the run.
std::unique_ptr<Intermediate> WriteIntermediate(const std::filesystem::path& documents,
                                                const std::filesystem::path& launcher, const Payload& payload) {
  for (int n = 1; n <= kIntermediateNames; ++n) {
    const std::filesystem::path path = documents / IntermediateName(n);
    // O_EXCL joins the test for an existing file and the creation into one step, so what is opened
    // here is new.
    Descriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
    if (out.get() < 0) {
      if (errno != EEXIST && errno != ELOOP) return nullptr;
      if (HeldByAnotherCopy(path)) return nullptr;
      continue;
    }
    auto made = std::make_unique<Intermediate>();
    made->path = path;
    // The lock sits on a second, read-only descriptor because `out` must be closed before the
    // start: Linux refuses to execute a file that is open for writing.
    made->lock = Descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor self(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
    // The lock comes before the copying, so another copy finds the name held while the file still
    // grows. The mode is set again because the umask may have cut it at creation, and fsync brings
    // out write errors that could otherwise show up later.
    if (made->lock.get() < 0 || ::flock(made->lock.get(), LOCK_EX | LOCK_NB) != 0 || self.get() < 0 ||
        ::fchmod(out.get(), 0700) != 0 || !CopyRange(self.get(), payload.offset, payload.size, out.get()) ||
        ::fsync(out.get()) != 0) {
      ::unlink(path.c_str());  // made here: nothing damaged stays behind
      return nullptr;
    }
    return made;
  }
  return nullptr;
}

}  // namespace

std::optional<Payload> FindPayload(const std::filesystem::path& launcher) {
  Descriptor fd(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  // Refusing files shorter than the 28-byte trailer also keeps the subtractions below from
  // wrapping.
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_size < static_cast<off_t>(kTrailerBytes)) return std::nullopt;
  const std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
  char trailer[kTrailerBytes];
  if (!ReadAt(fd.get(), length - kTrailerBytes, trailer, kTrailerBytes)) return std::nullopt;
  std::uint64_t size = 0;
  // The size is little-endian, so the highest byte is shifted in first: hex 10 27 and six zero
  // bytes give 0x2710, 10000. The cast keeps bytes from 0x80 up from being sign-extended.
  for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(trailer[i]);
  if (size == 0 || size > length - kTrailerBytes) return std::nullopt;
  Payload payload;
  payload.size = size;
  // In a file of 500028 bytes with a size field of 300000 the payload starts at 200000.
  payload.offset = length - kTrailerBytes - size;
  // A code without a zero ends with its field, after 20 bytes.
  payload.promoCode.assign(trailer + 8, ::strnlen(trailer + 8, kPromoCodeBytes));
  return payload;
}

bool Pack(const std::filesystem::path& launcher, const std::filesystem::path& payload, const std::filesystem::path& out,
          const std::string& promoCode, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // One of the 20 bytes is kept for the end zero. A zero inside the code is refused because
  // FindPayload would cut the code there.
  if (promoCode.size() >= kPromoCodeBytes || promoCode.find('\0') != std::string::npos)
    return fail("the promotion code takes at most 19 bytes");
  Descriptor program(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor data(::open(payload.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat programInfo {}, dataInfo {};
  if (program.get() < 0 || ::fstat(program.get(), &programInfo) != 0) return fail("cannot read " + launcher.string());
  if (data.get() < 0 || ::fstat(data.get(), &dataInfo) != 0) return fail("cannot read " + payload.string());
  // FindPayload takes a size of zero for a missing payload.
  if (dataInfo.st_size == 0) return fail("the payload is empty");
  Descriptor target(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (target.get() < 0) return fail("cannot write " + out.string());
  const std::uint64_t size = static_cast<std::uint64_t>(dataInfo.st_size);
  char trailer[kTrailerBytes] = {};
  for (int i = 0; i < 8; ++i) trailer[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  std::memcpy(trailer + 8, promoCode.data(), promoCode.size());
  // This order is the format: program, payload, trailer. FindPayload works back from the end of
  // the file, so the program's length need not be stored.
  if (!CopyRange(program.get(), 0, static_cast<std::uint64_t>(programInfo.st_size), target.get()) ||
      !CopyRange(data.get(), 0, size, target.get()) || !WriteAll(target.get(), trailer, sizeof trailer))
    return fail("cannot write " + out.string());
  return true;
}

std::filesystem::path LauncherDocumentsFolder() {
  std::filesystem::path folder;
  if (const char* xdg = std::getenv("XDG_DOCUMENTS_DIR"); xdg && *xdg) {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME is replaced by the home folder in the user database.
    if (!home || !*home) {
      const passwd* user = ::getpwuid(::getuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    folder = std::filesystem::path(home) / "Documents";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Errors of the creation are not looked at; what counts is whether a folder is there afterwards.
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

std::string IntermediateName(int n) {
  if (n <= 1) return kIntermediateName;
  return "qvinstall-" + std::to_string(n) + ".exe";
}

std::string RefusalText(LaunchResult result, int status) {
  switch (result) {
    case LaunchResult::kDone:
      return {};
    case LaunchResult::kNoDocuments:
      return "Can't find the documents folder";
    case LaunchResult::kNoPayload:
      return "The installation package is missing or damaged";
    case LaunchResult::kCannotWrite:
      return kErrorText;
    case LaunchResult::kCannotStart:
      return "Can't start the installer: the installation package is damaged";
    case LaunchResult::kInstallerFailed:
      // The raw wait status has to be taken apart: on Linux exit code 3 arrives as 0x0300, and a
      // process ended by a signal has no exit code.
      if (WIFSIGNALED(status))
        return "The installer stopped unexpectedly (signal " + std::to_string(WTERMSIG(status)) + ")";
      return "The installer ended with exit code " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return {};
}

LaunchResult RunLauncher(const std::filesystem::path& launcher) {
  const auto refuse = [](LaunchResult result, int status = 0) {
    Notice(RefusalText(result, status));
    return result;
  };
  const std::filesystem::path documents = LauncherDocumentsFolder();
  if (documents.empty()) return refuse(LaunchResult::kNoDocuments);
  const auto payload = FindPayload(launcher);
  if (!payload) return refuse(LaunchResult::kNoPayload);
  // Kept until the function returns, and the file's lock with it, so another copy finds the file
  // held while the installer runs.
  const std::unique_ptr<Intermediate> written = WriteIntermediate(documents, launcher, *payload);
  if (!written) return refuse(LaunchResult::kCannotWrite);

  pid_t child = 0;
  const std::string program = written->path.string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
    // Bytes that cannot start are no installer: they do not stay.
    ::unlink(program.c_str());
    return refuse(LaunchResult::kCannotStart);
  }
  int status = 0;
  // A signal may interrupt the wait; without the repeat the file would be deleted while the
  // installer still runs.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::unlink(program.c_str());

  // The code is recorded whatever the installer did (a cancelled
  // installation records it too); how it ended is told.
  platform::registry::RegistryKey key(kPromoKey);
  if (key.Create()) key.SetString(kPromoValue, payload->promoCode);
  key.Close();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return refuse(LaunchResult::kInstallerFailed, status);
  return LaunchResult::kDone;
}

int ExitCode(LaunchResult result) { return result == LaunchResult::kDone ? 0 : 1; }

}  // namespace installer
