#include "platform/files/set_aside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files/atomic_file.h"
#include "platform/files/copy_digest.h"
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

// The largest file compared with the copies of its series: a set-aside
// never reads more than this, twice over.
constexpr std::uint64_t kMaxComparedBytes = 256u << 20;

// A copy's number from the part of its name after the series' suffix and
// a dot ("" for the first name); numbers far past the series' bound read as
// the largest.
std::uint64_t CopyNumber(std::string_view number) {
  if (number.empty()) return 1;
  if (number.size() > 9) return UINT64_MAX;
  std::uint64_t n = 0;
  for (const char digit : number) n = n * 10 + static_cast<std::uint64_t>(digit - '0');
  return n;
}

bool IsCopyName(const std::string& name, const std::string& base) {
  if (name == base) return true;
  if (name.size() < base.size() + 2 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '.')
    return false;
  const std::string number = name.substr(base.size() + 1);
  return number.find_first_not_of("0123456789") == std::string::npos && number.front() != '0';
}

// The entries of `file`'s folder whose names are copies of its series.
template <typename Visit>
void ForEachCopy(const std::filesystem::path& file, std::string_view suffix, Visit visit) {
  const std::string base = file.filename().string() + std::string(suffix);
  std::error_code ec;
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCopyName(name, base)) continue;
    // The part after the suffix and its dot: the copy's number.
    visit(it->path(), name.size() == base.size() ? std::string_view() : std::string_view(name).substr(base.size() + 1));
  }
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an
// error.
ssize_t ReadUpTo(int fd, char* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Whether two regular files hold the same bytes, compared a piece at a
// time: a large file is never read whole into memory.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  int fa = -1, fb = -1;
  std::uint64_t sizeA = 0, sizeB = 0;
  if (OpenRegularFile(a, kMaxComparedBytes, fa, sizeA).status != FileRead::Status::Read) return false;
  if (OpenRegularFile(b, kMaxComparedBytes, fb, sizeB).status != FileRead::Status::Read) {
    ::close(fa);
    return false;
  }
  bool same = sizeA == sizeB;
  constexpr std::size_t kPiece = 64 * 1024;
  std::vector<char> x(same ? kPiece : 0), y(same ? kPiece : 0);
  while (same) {
    const ssize_t n = ReadUpTo(fa, x.data(), kPiece);
    same = n >= 0 && ReadUpTo(fb, y.data(), kPiece) == n && std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) == 0;
    if (n > 0) CountCopyBytesRead(2 * static_cast<std::uint64_t>(n));
    if (n < static_cast<ssize_t>(kPiece)) break;
  }
  ::close(fa);
  ::close(fb);
  return same;
}

// The most bytes of copies without a digest read to make theirs at one
// set-aside: a folder full of copies from before digests were kept is
// looked at a part per set-aside, never all at once (a copy left for later
// may be missed once, and the bytes then get a second copy).
constexpr std::uint64_t kMaxDigestedPerSetAside = 64u << 20;

// A copy of the series as long as the file set aside.
struct SameSize {
  std::filesystem::path path;
  std::uint64_t number = 0;
  struct stat info {};
};

// The copies of the series that are regular files of `size` bytes, the
// first by number first.
std::vector<SameSize> SameSizeCopies(const std::filesystem::path& file, std::string_view suffix, std::uint64_t size) {
  std::vector<SameSize> copies;
  ForEachCopy(file, suffix, [&](const std::filesystem::path& copy, std::string_view number) {
    SameSize c;
    if (::lstat(copy.c_str(), &c.info) != 0 || !S_ISREG(c.info.st_mode) ||
        static_cast<std::uint64_t>(c.info.st_size) != size)
      return;
    c.path = copy;
    c.number = CopyNumber(number);
    copies.push_back(std::move(c));
  });
  std::sort(copies.begin(), copies.end(), [](const SameSize& a, const SameSize& b) { return a.number < b.number; });
  return copies;
}

// What the look for a copy of the same bytes found: the copy (empty when
// none) and the digest of the bytes looked for, when it was made.
struct SameCopyFound {
  std::filesystem::path copy;
  std::optional<std::uint64_t> digest;
};

// The first copy (by number) among `copies` whose digest is the bytes'
// (`digest`, made only when a copy needs it) and whose bytes `same` finds
// equal. Only copies of the same length are read, each at most once to
// make its digest (kept with it from then on) and the one whose digest
// matches once more to be sure.
template <typename Digest, typename Same>
SameCopyFound FirstSameCopy(const std::vector<SameSize>& copies, Digest digest, Same same) {
  SameCopyFound found;
  std::uint64_t budget = kMaxDigestedPerSetAside;
  for (const SameSize& copy : copies) {
    std::optional<std::uint64_t> theirs = KeptDigest(copy.path, copy.info);
    if (!theirs) {
      const auto size = static_cast<std::uint64_t>(copy.info.st_size);
      if (size > budget) continue;
      budget -= size;
      theirs = FileDigest(copy.path);
      if (!theirs) continue;
      KeepDigest(copy.path, *theirs);
    }
    if (!found.digest) found.digest = digest();
    if (!found.digest) return found;
    if (*theirs == *found.digest && same(copy.path)) {
      found.copy = copy.path;
      return found;
    }
  }
  return found;
}

// The copy of the series that already holds the bytes of `file` (a regular
// file of its own, not a link), the first by number; empty when none does.
SameCopyFound SameCopy(const std::filesystem::path& file, std::string_view suffix) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      static_cast<std::uint64_t>(info.st_size) > kMaxComparedBytes)
    return {};
  return FirstSameCopy(
      SameSizeCopies(file, suffix, static_cast<std::uint64_t>(info.st_size)), [&file] { return FileDigest(file); },
      [&file](const std::filesystem::path& copy) { return SameBytes(file, copy); });
}

// Brings a bounded series to the shape a new copy expects: at most
// `max_copies` - 1 copies, numbered from the first name on without a gap,
// the newest last. Copies past the bound (left from before the series had
// one) and the oldest give way; a gap closes, so a new copy never takes a
// name below an older one's.
int MakeRoom(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  std::vector<int> numbers;
  ForEachCopy(file, suffix, [&](const std::filesystem::path&, std::string_view number) {
    const std::uint64_t n = CopyNumber(number);
    // Only the names SetAsideName gives belong to the series.
    if (n >= 1 && n <= static_cast<std::uint64_t>(kMaxSetAsideCopies) && (number.empty() || n > 1))
      numbers.push_back(static_cast<int>(n));
  });
  std::sort(numbers.begin(), numbers.end());
  const std::size_t keep = std::min(numbers.size(), static_cast<std::size_t>(max_copies - 1));
  const std::size_t drop = numbers.size() - keep;
  bool inShape = true;
  for (std::size_t i = 0; i < numbers.size(); ++i) inShape = inShape && numbers[i] == static_cast<int>(i) + 1;
  if (inShape && drop == 0) return 0;
  for (std::size_t i = 0; i < drop; ++i)
    if (::unlink(SetAsideName(file, suffix, numbers[i]).c_str()) != 0 && errno != ENOENT) return errno;
  for (std::size_t i = 0; i < keep; ++i) {
    const int to = static_cast<int>(i) + 1;
    if (numbers[drop + i] == to) continue;
    const int error = RenameWithoutReplacing(SetAsideName(file, suffix, numbers[drop + i]), SetAsideName(file, suffix, to));
    if (error != 0 && error != ENOENT) return error;
  }
  return 0;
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
// name is in use; another error ends the search). A bounded series makes
// room first.
template <typename Take>
SetAsideResult FirstFreeName(const std::filesystem::path& file, std::string_view suffix, int max_copies, Take take) {
  max_copies = std::clamp(max_copies, 1, kMaxSetAsideCopies);
  const bool bounded = max_copies < kMaxSetAsideCopies;
  // A second round only for a name taken by someone else meanwhile.
  for (int round = 0; round < (bounded ? 2 : 1); ++round) {
    if (bounded)
      if (const int error = MakeRoom(file, suffix, max_copies); error != 0) return Failed(error);
    for (int n = 1; n <= max_copies; ++n) {
      const std::filesystem::path name = SetAsideName(file, suffix, n);
      const int error = take(name);
      if (error == EEXIST) continue;
      if (error != 0) return Failed(error);
      SetAsideResult result;
      result.kept = name;
      return result;
    }
  }
  return SeriesFull(suffix);
}

}  // namespace

SetAsideResult MoveAside(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  // The same damage met at every start keeps the one copy it has: the
  // file goes, its bytes stay in that copy.
  const SameCopyFound same = SameCopy(file, suffix);
  if (!same.copy.empty() && ::unlink(file.c_str()) == 0) {
    SetAsideResult result;
    result.kept = same.copy;
    result.reused = true;
    return result;
  }
  SetAsideResult moved = FirstFreeName(file, suffix, max_copies, [&](const std::filesystem::path& name) {
    return RenameWithoutReplacing(file, name);
  });
  // A digest made on the way goes with the copy: the next file of its
  // length need not read it.
  if (moved && same.digest) KeepDigest(moved.kept, *same.digest);
  return moved;
}

SetAsideResult FreeSetAsideName(const std::filesystem::path& file, std::string_view suffix, int max_copies) {
  return FirstFreeName(file, suffix, max_copies,
                       [](const std::filesystem::path& name) { return Exists(name) ? EEXIST : 0; });
}

SetAsideCopies CountSetAside(const std::filesystem::path& file, std::string_view suffix) {
  SetAsideCopies copies;
  ForEachCopy(file, suffix, [&copies](const std::filesystem::path& copy, std::string_view) {
    struct stat info {};
    if (::lstat(copy.c_str(), &info) != 0) return;
    ++copies.count;
    // What the copies take on the disk: a sparse one counts its blocks.
    if (S_ISREG(info.st_mode))
      copies.bytes += std::min<std::uint64_t>(static_cast<std::uint64_t>(info.st_size),
                                              static_cast<std::uint64_t>(info.st_blocks) * 512u);
  });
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
  // The same damage met again (a file that is not written over is found
  // damaged at every start) keeps the one copy it has.
  const SameCopyFound same = FirstSameCopy(
      SameSizeCopies(file, suffix, read.bytes.size()), [&read] { return BytesDigest(read.bytes); },
      [&read](const std::filesystem::path& copy) {
        const FileRead earlier = ReadRegularFile(copy, read.bytes.size());
        CountCopyBytesRead(earlier.bytes.size());
        return earlier.status == FileRead::Status::Read && earlier.bytes == read.bytes;
      });
  if (!same.copy.empty()) {
    result.kept = same.copy;
    result.reused = true;
    return result;
  }
  AtomicFile copy;
  for (int n = 1; n <= kMaxSetAsideCopies; ++n) {
    const std::filesystem::path name = SetAsideName(file, suffix, n);
    if (Exists(name)) continue;
    if (!copy.IsOpen() && !(copy.Open(name, mode) && copy.Write(read.bytes))) return Failed(copy.Error() ? copy.Error() : EIO);
    if (copy.CommitAsNew(name)) {
      KeepDigest(name, same.digest ? *same.digest : BytesDigest(read.bytes));
      result.kept = name;
      return result;
    }
    if (copy.Error() != EEXIST) return Failed(copy.Error());
  }
  return SeriesFull(suffix);
}

}  // namespace platform::files
