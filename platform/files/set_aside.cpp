#include "platform/files/set_aside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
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

SetAsideResult Failed(int error) {
  SetAsideResult result;
  result.errorNumber = error;
  result.error = std::strerror(error);
  return result;
}

SetAsideResult SeriesFull(std::string_view suffix) {
  SetAsideResult result;
  result.errorNumber = kSeriesFull;
  result.error = "there are " + std::to_string(kMaxSetAsideCopies) + " copies named " + std::string(suffix) + " already";
  return result;
}

// Removes the first copy of a bounded series and moves each later one
// down a name, so that the last name is free.
int MakeRoom(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  if (::unlink(SetAsideName(file, suffix, 1).c_str()) != 0 && errno != ENOENT) return errno;
  for (int n = 2; n <= max_copies; ++n) {
    const int error = RenameWithoutReplacing(SetAsideName(file, suffix, n), SetAsideName(file, suffix, n - 1));
    if (error != 0 && error != ENOENT) return error;
  }
  return 0;
}

bool IsCopyName(const std::string& name, const std::string& base) {
  if (name == base) return true;
  if (name.size() < base.size() + 2 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  const std::string number = name.substr(base.size() + 1);
  return number.find_first_not_of("0123456789") == std::string::npos && number.front() != '0';
}

}  // namespace

std::filesystem::path SetAsideName(const std::filesystem::path& file, std::string_view suffix, int n) {
  std::filesystem::path name = file;
  name += std::string(suffix);
  if (n > 1) name += "." + std::to_string(n);
  return name;
}

namespace {

// The first name of the series that `take` takes (0: taken; EEXIST: that
// name is in use; another error ends the search). A bounded series that is
// full makes room once and is tried again.
template <typename Take>
SetAsideResult FirstFreeName(const std::filesystem::path& file, std::string_view suffix, int max_copies, Take take) {
  max_copies = std::clamp(max_copies, 1, kMaxSetAsideCopies);
  for (int round = 0; round < 2; ++round) {
    for (int n = 1; n <= max_copies; ++n) {
      const std::filesystem::path name = SetAsideName(file, suffix, n);
      const int error = take(name);
      if (error == EEXIST) continue;
      if (error != 0) return Failed(error);
      SetAsideResult result;
      result.kept = name;
      return result;
    }
    if (max_copies == kMaxSetAsideCopies) break;
    if (const int error = MakeRoom(file, suffix, max_copies); error != 0) return Failed(error);
  }
  return SeriesFull(suffix);
}

}  // namespace

SetAsideResult MoveAside(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  return FirstFreeName(file, suffix, max_copies,
                       [&](const std::filesystem::path& name) { return RenameWithoutReplacing(file, name); });
}

SetAsideResult FreeSetAsideName(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  return FirstFreeName(file, suffix, max_copies,
                       [](const std::filesystem::path& name) { return Exists(name) ? EEXIST : 0; });
}

SetAsideCopies CountSetAside(const std::filesystem::path& file, std::string_view suffix) {
  SetAsideCopies copies;
  const std::string base = file.filename().string() + std::string(suffix);
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!IsCopyName(it->path().filename().string(), base)) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0) continue;
    ++copies.count;
    // What the copies take on the disk: a sparse one counts its blocks.
    if (S_ISREG(info.st_mode))
      copies.bytes += std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size),
                                              static_cast<std::uint64_t>(info.st_blocks) * 512u);
  }
  return copies;
}

SetAsideResult CopyAside(const std::filesystem::path& file, std::uint64_t max_bytes, std::string_view suffix) {
  SetAsideResult result;
  const FileRead read = ReadRegularFile(file, max_bytes);
  if (read.status != FileRead::Status::Read) {
    result.error = read.status == FileRead::Status::Missing ? "the file is not there" : read.reason;
    result.errorNumber = read.status == FileRead::Status::Missing          ? ENOENT
                         : read.failure == FileRead::Failure::TooLong ? EFBIG
                                                                           : EIO;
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
    if (!copy.IsOpen() && !(copy.Open(name, mode) && copy.Write(read.bytes))) return Failed(copy.Error() ? copy.Error() : EIO);
    if (copy.CommitAsNew(name)) {
      result.kept = name;
      return result;
    }
    if (copy.Error() != EEXIST) return Failed(copy.Error());
    --n;  // someone took the name meanwhile: look at what it holds
  }
  return SeriesFull(suffix);
}

}  // namespace platform::files
