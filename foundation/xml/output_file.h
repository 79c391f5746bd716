#pragma once
// Where the XML writers put their bytes: a buffer (of windows-1251 bytes)
// that goes to disk in large blocks, into a temporary file beside the
// target. Commit puts it in place of the target, so readers see the old file
// or the whole new one, never a half-written one; a file whose writing
// failed (disk full) is thrown away and the old one stays.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/atomic_file.h"

namespace XML_Parser::detail {

class OutputFile {
 public:
  // Creates the temporary file; false (and nothing is written later) when
  // it cannot be created. A file still open is committed first.
  // No file longer than `maxBytes` is put in place: the write fails with
  // EFBIG and the old file stays.
  bool Open(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);
  bool IsOpen() const { return m_file.IsOpen(); }

  // Bytes waiting to be written; append to it, then call Flush.
  std::string& Buffer() { return m_buffer; }
  // Writes the buffer out once it is large.
  void Flush() {
    if (m_buffer.size() >= kBlock) WriteBuffer();
  }

  // Writes the rest and puts the file in place of the target. False when
  // nothing was open or a write failed (the target is then untouched).
  bool Commit();
  // Drops the temporary file; the target stays as it was.
  void Discard();
  const std::filesystem::path& Path() const { return m_file.Path(); }
  // The error number of the step that failed (0 while none did).
  int Error() const { return m_file.Error(); }
  // Whether the file would have passed the bound given to Open.
  bool PastMaxBytes() const { return m_file.PastMaxBytes(); }

 private:
  static constexpr std::size_t kBlock = 64 * 1024;
  void WriteBuffer();

  platform::files::AtomicFile m_file;
  std::string m_buffer;
};

}  // namespace XML_Parser::detail
