#pragma once
// Reads a whole stored file without exceptions, telling a missing file from
// one that is there but cannot be read (a folder in its place, no right to
// read it, an I/O error): a missing settings file is an empty one, an
// unreadable one must not be overwritten as if it were empty.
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

}  // namespace platform::files
