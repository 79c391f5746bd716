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
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/dialogs.h"

extern char** environ;

namespace installer {

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : m_fd(fd) {}
  ~Descriptor() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return m_fd; }
  void reset() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

 private:
  int m_fd;
};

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
  std::vector<char> buffer(1 << 16);
  while (size > 0) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(size, buffer.size()));
    if (!ReadAt(in, offset, buffer.data(), chunk) || !WriteAll(out, buffer.data(), chunk)) return false;
    offset += chunk;
    size -= chunk;
  }
  return true;
}

void Notice() { platform::ui::ShowNotice(kErrorCaption, kErrorText, platform::ui::NoticeKind::Error); }

}  // namespace

std::optional<Payload> FindPayload(const std::filesystem::path& launcher) {
  Descriptor fd(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_size < static_cast<off_t>(kTrailerBytes)) return std::nullopt;
  const std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
  char trailer[kTrailerBytes];
  if (!ReadAt(fd.get(), length - kTrailerBytes, trailer, kTrailerBytes)) return std::nullopt;
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(trailer[i]);
  if (size == 0 || size > length - kTrailerBytes) return std::nullopt;
  Payload payload;
  payload.size = size;
  payload.offset = length - kTrailerBytes - size;
  payload.promoCode.assign(trailer + 8, ::strnlen(trailer + 8, kPromoCodeBytes));
  return payload;
}

bool Pack(const std::filesystem::path& launcher, const std::filesystem::path& payload, const std::filesystem::path& out,
          const std::string& promoCode, std::string* error) {
  const auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (promoCode.size() >= kPromoCodeBytes || promoCode.find('\0') != std::string::npos)
    return fail("the promotion code takes at most 19 bytes");
  Descriptor program(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor data(::open(payload.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat programInfo {}, dataInfo {};
  if (program.get() < 0 || ::fstat(program.get(), &programInfo) != 0) return fail("cannot read " + launcher.string());
  if (data.get() < 0 || ::fstat(data.get(), &dataInfo) != 0) return fail("cannot read " + payload.string());
  if (dataInfo.st_size == 0) return fail("the payload is empty");
  Descriptor target(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (target.get() < 0) return fail("cannot write " + out.string());
  const std::uint64_t size = static_cast<std::uint64_t>(dataInfo.st_size);
  char trailer[kTrailerBytes] = {};
  for (int i = 0; i < 8; ++i) trailer[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  std::memcpy(trailer + 8, promoCode.data(), promoCode.size());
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
    if (!home || !*home) {
      const passwd* user = ::getpwuid(::getuid());
      home = user ? user->pw_dir : nullptr;
    }
    if (!home || !*home) return {};
    folder = std::filesystem::path(home) / "Documents";
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path();
}

LaunchResult RunLauncher(const std::filesystem::path& launcher) {
  const std::filesystem::path documents = LauncherDocumentsFolder();
  if (documents.empty()) return LaunchResult::kNoDocuments;
  const auto payload = FindPayload(launcher);
  if (!payload) return LaunchResult::kNoPayload;
  const std::filesystem::path path = documents / kIntermediateName;

  // The lock is held on a read-only descriptor for the whole run: the
  // written file is then open for writing by nobody when it is started,
  // and a second copy finds it taken.
  Descriptor lock(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (lock.get() < 0 || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    Notice();
    return LaunchResult::kCannotWrite;
  }
  {
    Descriptor self(::open(launcher.c_str(), O_RDONLY | O_CLOEXEC));
    Descriptor out(::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    struct stat locked {}, written {};
    const bool same = out.get() >= 0 && ::fstat(lock.get(), &locked) == 0 && ::fstat(out.get(), &written) == 0 &&
                      locked.st_dev == written.st_dev && locked.st_ino == written.st_ino;
    if (self.get() < 0 || !same || ::fchmod(out.get(), 0700) != 0 ||
        !CopyRange(self.get(), payload->offset, payload->size, out.get()) || ::fsync(out.get()) != 0) {
      Notice();
      return LaunchResult::kCannotWrite;
    }
  }
  pid_t child = 0;
  const std::string program = path.string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0)
    return LaunchResult::kCannotStart;  // the file stays, as it was written
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::unlink(path.c_str());
  lock.reset();

  platform::registry::RegistryKey key(kPromoKey);
  if (key.Create()) key.SetString(kPromoValue, payload->promoCode);
  key.Close();
  return LaunchResult::kDone;
}

int ExitCode(LaunchResult result) { return result == LaunchResult::kDone ? 0 : 1; }

}  // namespace installer
