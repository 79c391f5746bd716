#pragma once
// Reads a whole stored file without exceptions, telling a missing file from
// one that is there but cannot be read (a folder in its place, no right to
// read it, an I/O error): a missing settings file is an empty one, an
// unreadable one must not be overwritten as if it were empty.
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform::files {

struct FileRead {
  enum class Status { Read, Missing, Failed };
  Status status = Status::Missing;
  std::string bytes;   // the contents when Read
  std::string reason;  // why it could not be read when Failed ("Is a directory")
};

FileRead ReadWholeFile(const std::filesystem::path& path);

// The same for a file that must be a regular file of at most `max_bytes`:
// anything else (a folder, a FIFO, a device, a longer file) is Failed with
// the reason ("not a regular file", "longer than N bytes"), without waiting
// for a writer or reading more than max_bytes + 1 bytes.
FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace platform::files
