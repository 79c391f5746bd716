#include "platform/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::files {
namespace {

FileRead Failed(int error) { return {FileRead::Status::Failed, {}, std::strerror(error), FileRead::Failure::Error}; }
FileRead NotAFile() { return {FileRead::Status::Failed, {}, "not a regular file", FileRead::Failure::NotAFile}; }
FileRead TooLong(std::uint64_t max_bytes) {
  return {
      FileRead::Status::Failed, {}, "longer than " + std::to_string(max_bytes) + " bytes", FileRead::Failure::TooLong};
}

// A folder keeps the system's "Is a directory": it may hold the user's
// files and is no entry to be set aside.
FileRead Refused(mode_t mode) { return S_ISDIR(mode) ? Failed(EISDIR) : NotAFile(); }

// Reads `fd` to its end, or fails once more than `max_bytes` came (with
// `head`, stops there instead); closes it.
FileRead ReadOpened(int fd, std::uint64_t max_bytes, bool head) {
  FileRead result{FileRead::Status::Read, {}, {}, FileRead::Failure::Error};
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = max_bytes - std::min<std::uint64_t>(result.bytes.size(), max_bytes) + (head ? 0 : 1);
    if (room == 0) break;
    const ssize_t n = ::read(fd, buffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Failed(error);
    }
    if (n == 0) break;
    if (result.bytes.size() + static_cast<std::uint64_t>(n) > max_bytes) {
      ::close(fd);
      return TooLong(max_bytes);
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace

FileRead OpenRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes, int& fd, std::uint64_t& size) {
  fd = -1;
  size = 0;
  // The kind first, through a link: a FIFO is never opened (that waits for
  // a writer), nor a device (opening one may act on it).
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? FileRead{} : Failed(errno);
  if (!S_ISREG(st.st_mode)) return Refused(st.st_mode);
  // Not blocking, and checked again once open: the entry may have been
  // replaced in between.
  const int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (opened < 0) return errno == ENOENT ? FileRead{} : Failed(errno);
  if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(opened);
    return st.st_mode && !S_ISREG(st.st_mode) ? Refused(st.st_mode) : Failed(error);
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(opened);
    return TooLong(max_bytes);
  }
  fd = opened;
  size = static_cast<std::uint64_t>(st.st_size);
  return {FileRead::Status::Read, {}, {}, FileRead::Failure::Error};
}

FileRead ReadWholeFile(const std::filesystem::path& path) { return ReadRegularFile(path, UINT64_MAX - 1); }

namespace {

// Opens the file as OpenRegularFile does with `open_bound`, then reads it
// as ReadOpened does.
FileRead OpenAndRead(const std::filesystem::path& path, std::uint64_t open_bound, std::uint64_t read_bound,
                     bool head) {
  int fd = -1;
  std::uint64_t size = 0;
  FileRead opened = OpenRegularFile(path, open_bound, fd, size);
  if (opened.status != FileRead::Status::Read) return opened;
  return ReadOpened(fd, read_bound, head);
}

}  // namespace

// Read to the end, not to the size seen at the open: the file may grow
// meanwhile, and the bound holds all the same.
FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return OpenAndRead(path, max_bytes, max_bytes, false);
}

FileRead ReadRegularFileHead(const std::filesystem::path& path, std::uint64_t max_bytes) {
  return OpenAndRead(path, UINT64_MAX, max_bytes, true);
}

}  // namespace platform::files
