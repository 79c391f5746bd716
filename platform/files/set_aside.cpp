#include "platform/files/set_aside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"

namespace platform::files {
namespace {

bool Exists(const std::filesystem::path& path) {
  struct stat there {};
  return ::lstat(path.c_str(), &there) == 0;
}

// Moves `from` to `to` unless something stands there; 0, EEXIST or the
// error of the rename.
int RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // A file system without the no-replace rename: a look, then a rename.
  if (Exists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string TooMany(std::string_view suffix) {
  return "there are " + std::to_string(kMaxSetAsideCopies) + " copies named " + std::string(suffix) + " already";
}

}  // namespace

std::filesystem::path SetAsideName(const std::filesystem::path& file, std::string_view suffix, int n) {
  std::filesystem::path name = file;
  name += std::string(suffix);
  if (n > 1) name += "." + std::to_string(n);
  return name;
}

SetAsideResult MoveAside(const std::filesystem::path& file, std::string_view suffix) {
  SetAsideResult result;
  for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
    const std::filesystem::path name = SetAsideName(file, suffix, n);
    const int error = RenameWithoutReplacing(file, name);
    if (error == EEXIST) continue;
    if (error != 0) {
      result.error = std::strerror(error);
      return result;
    }
    result.kept = name;
    return result;
  }
  result.error = TooMany(suffix);
  return result;
}

SetAsideResult CopyAside(const std::filesystem::path& file, std::uint64_t max_bytes, std::string_view suffix) {
  SetAsideResult result;
  const FileRead read = ReadRegularFile(file, max_bytes);
  if (read.status != FileRead::Status::Read) {
    result.error = read.status == FileRead::Status::Missing ? "the file is not there" : read.reason;
    return result;
  }
  struct stat info {};
  const int mode = ::stat(file.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  AtomicFile copy;
  for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
    const std::filesystem::path name = SetAsideName(file, suffix, n);
    if (Exists(name)) {
      // The same damage met again (a file that is not written over is
      // found damaged at every start) keeps the one copy it has.
      const FileRead earlier = ReadRegularFile(name, read.bytes.size());
      if (earlier.status == FileRead::Status::Read && earlier.bytes == read.bytes) {
        result.kept = name;
        result.reused = true;
        return result;
      }
      continue;
    }
    if (!copy.IsOpen() && !(copy.Open(name, mode) && copy.Write(read.bytes))) {
      result.error = std::strerror(copy.Error() ? copy.Error() : EIO);
      return result;
    }
    if (copy.CommitAsNew(name)) {
      result.kept = name;
      return result;
    }
    if (copy.Error() != EEXIST) {
      result.error = std::strerror(copy.Error());
      return result;
    }
    --n;  // someone took the name meanwhile: look at what it holds
  }
  result.error = TooMany(suffix);
  return result;
}

}  // namespace platform::files
