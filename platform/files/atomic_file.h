#pragma once
// Stored files are replaced whole: the new contents go to a temporary file in
// the same folder, which then takes the old file's place in one rename. A
// failure at any step leaves the old file as it was.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace platform::files {

// A write past the process's file-size limit (RLIMIT_FSIZE) then fails with
// EFBIG, as one on a full disk fails, rather than end the program with
// SIGXFSZ between creating a file and writing it. Each program calls it
// first thing.
void FailWritesPastTheSizeLimit();

// A file being written in place of another. Write as often as needed, then
// Commit; an object destroyed without Commit throws its bytes away.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile() { Discard(); }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`; false when it cannot. With a
  // `mode` (such as 0600 for a file holding a secret) the file has exactly
  // those permission bits from its creation on, whatever the old file had.
  bool Open(const std::filesystem::path& path, int mode = -1);
  // The error number of the step that failed (0 while none did), for the
  // words that tell the user why a file was not written.
  int Error() const { return m_error; }
  bool IsOpen() const { return m_fd >= 0; }
  // False once any write failed (later writes are skipped).
  bool Write(std::string_view bytes);
  // A write that would make the file longer than `bytes` fails with EFBIG,
  // as one past the system's file-size limit does: a file its reader would
  // refuse is never put in place. Set after Open.
  void SetMaxBytes(std::uint64_t bytes) { m_maxBytes = bytes; }
  // Whether a write failed for that bound (not for the system's limit).
  bool PastMaxBytes() const { return m_pastMax; }
  // Puts the file in place of the target: an existing target's permission
  // bits are kept, a new one gets 0666 less the umask. False when nothing
  // was open or anything failed; the target is then untouched.
  bool Commit();
  // Puts the file at `target` (which may differ from the path opened) only
  // when nothing stands there, never replacing an entry. False with
  // Error() EEXIST when something does: the file then stays open for
  // another target. Any other failure drops it.
  bool CommitAsNew(const std::filesystem::path& target);
  // Drops the temporary file.
  void Discard();
  const std::filesystem::path& Path() const { return m_path; }

 private:
  int m_fd = -1;
  int m_mode = -1;  // fixed permission bits, or -1 to keep the old file's
  bool m_failed = false;
  bool m_prepared = false;  // mode set and bytes on the disk, for CommitAsNew
  std::uint64_t m_written = 0;
  std::uint64_t m_maxBytes = UINT64_MAX;
  bool m_pastMax = false;
  int m_error = 0;
  std::filesystem::path m_path;
  std::filesystem::path m_temp;
};

// For tests of what a full disk does to the callers: while a fault is set,
// every write meant for a target for which it gives an error number fails
// with that number, as the system's write would (ENOSPC for a full disk);
// 0 lets the write through. An empty function removes the fault. Returns
// the fault set before.
using WriteFault = std::function<int(const std::filesystem::path& target)>;
WriteFault SetWriteFault(WriteFault fault);

// Writes `bytes` as the new contents of `path` (see AtomicFile).
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes, int mode = -1);

}  // namespace platform::files
