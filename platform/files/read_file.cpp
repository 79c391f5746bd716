#include "platform/files/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::files {
namespace {

FileRead Failed(int error) { return {FileRead::Status::Failed, {}, std::strerror(error)}; }

// Reads `fd` to its end, or fails once more than `max_bytes` came; closes it.
FileRead ReadOpened(int fd, std::uint64_t max_bytes) {
  FileRead result{FileRead::Status::Read, {}, {}};
  char buffer[65536];
  for (;;) {
    const std::uint64_t room = max_bytes - std::min<std::uint64_t>(result.bytes.size(), max_bytes) + 1;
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
      return {FileRead::Status::Failed, {}, "longer than " + std::to_string(max_bytes) + " bytes"};
    }
    result.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return result;
}

}  // namespace

FileRead ReadWholeFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? FileRead{} : Failed(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return Failed(error);
  }
  return ReadOpened(fd, UINT64_MAX - 1);
}

FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Not blocking: opening a FIFO would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? FileRead{} : Failed(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return Failed(EISDIR);
    return st.st_mode ? FileRead{FileRead::Status::Failed, {}, "not a regular file"} : Failed(error);
  }
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return {FileRead::Status::Failed, {}, "longer than " + std::to_string(max_bytes) + " bytes"};
  }
  return ReadOpened(fd, max_bytes);
}

}  // namespace platform::files
