#pragma once
// File names in the program's own folders are compared without regard to
// letter case, as on the platform the program's files come from: "SYS.TLL"
// and "sys.tll" are one file, and "*.ftl" matches "AVERAGE.FTL". New files
// are written with a lower-case extension.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform::files {

// The entry of `folder` whose name equals `name` in any letter case (an
// exact match first); nullopt when there is none.
std::optional<std::filesystem::path> FindInFolder(const std::filesystem::path& folder, std::string_view name);

// The regular files of `folder` whose extension (".ftl") matches in any
// letter case, sorted by name.
std::vector<std::filesystem::path> FilesWithExtension(const std::filesystem::path& folder, std::string_view extension);

// Whether `name` names one entry of a folder: not empty, not "." or "..",
// no separator and no NUL.
bool IsPlainEntryName(std::string_view name);

// Where a file of this name goes: the existing entry of any letter case,
// else the name with its extension in lower case. None for a name that is
// no plain entry name: nothing is ever written beside or above the folder,
// nor over another file of it.
std::optional<std::filesystem::path> PathForWriting(const std::filesystem::path& folder, std::string_view name);

}  // namespace platform::files
