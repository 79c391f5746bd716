#pragma once
// A digest of a copy's bytes, kept with the copy (an extended attribute of
// the file), so that a file set aside is told from the copies already there
// by reading it once, not every copy of its size twice. A digest is only a
// hint: a copy whose digest matches is still compared byte for byte, and a
// copy without one (from before digests were kept, or on a file system
// that keeps none) is read to make one.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform::files {

// The digest of a text (the same function as FileDigest).
std::uint64_t BytesDigest(std::string_view bytes);

// The digest of a regular file's bytes; nullopt when it cannot be read.
std::optional<std::uint64_t> FileDigest(const std::filesystem::path& path);

// The digest kept with `path`, when it was made for the bytes the file
// holds now (`info`, its lstat: the same length and time of change).
std::optional<std::uint64_t> KeptDigest(const std::filesystem::path& path, const struct stat& info);

// Keeps `digest` with the regular file `path` as it is now; nothing when
// the file system keeps no extended attributes (the digest is then made
// again when it is needed).
void KeepDigest(const std::filesystem::path& path, std::uint64_t digest);

// The bytes the set-aside copies' comparisons and digests have read in
// this process, for the tests and benchmarks that bound them.
std::uint64_t CopyBytesRead();
void CountCopyBytesRead(std::uint64_t bytes);

}  // namespace platform::files
