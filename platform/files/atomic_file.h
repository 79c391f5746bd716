#pragma once
// Stored files are replaced whole: the new contents go to a temporary file in
// the same folder, which then takes the old file's place in one rename. A
// failure at any step leaves the old file as it was.
#include <filesystem>
#include <string_view>

namespace platform::files {

// Writes `bytes` as the new contents of `path`. An existing file keeps its
// permission bits; a new one gets the usual 0666 less the umask. False when
// the file could not be written (the old file, if any, is untouched).
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

}  // namespace platform::files
