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
  // What a Failed read met: the system's error (a folder, no right to read,
  // an I/O error), an entry that holds no bytes of its own (a FIFO, a
  // device, a socket, or a link to one), or a file longer than its bound.
  enum class Failure { Error, NotAFile, TooLong };
  Status status = Status::Missing;
  std::string bytes;   // the contents when Read
  std::string reason;  // why it could not be read when Failed ("Is a directory")
  Failure failure = Failure::Error;  // when Failed
};

FileRead ReadWholeFile(const std::filesystem::path& path);

// The same for a file that must be a regular file of at most `max_bytes`:
// anything else (a folder, a FIFO, a device, a longer file) is Failed with
// the reason ("not a regular file", "longer than N bytes"). A FIFO or a
// device is never opened (opening one may wait for a writer or act on the
// device), and no more than max_bytes + 1 bytes are read.
FileRead ReadRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes);

// At most the first `max_bytes` of a regular file of any length (the head
// of a file that could not be read whole); Failed as ReadRegularFile for
// anything that is no regular file.
FileRead ReadRegularFileHead(const std::filesystem::path& path, std::uint64_t max_bytes);

// Opens a regular file of at most `max_bytes` for reading, as
// ReadRegularFile does: Read with `fd` open (the caller closes it) and
// `size` its length then; otherwise `fd` is -1 and the result says why.
FileRead OpenRegularFile(const std::filesystem::path& path, std::uint64_t max_bytes, int& fd, std::uint64_t& size);

}  // namespace platform::files
