#pragma once
// The program folder and its sub-folders. The folder is CORVANT_HOME when
// set, else $XDG_DATA_HOME/corvant (else ~/.local/share/corvant); it and the
// sub-folders are created on first use. Read anew on every call so that
// tests can point a process at a folder of their own.
#include <filesystem>
#include <string_view>

namespace platform::paths {

std::filesystem::path ProgramFolder();

// "CACHE", "DB", "SCRIPTS", "HISTORY" or any other sub-folder name.
std::filesystem::path SubFolder(std::string_view name);

inline std::filesystem::path CacheFolder() { return SubFolder("CACHE"); }
inline std::filesystem::path DbFolder() { return SubFolder("DB"); }
inline std::filesystem::path ScriptsFolder() { return SubFolder("SCRIPTS"); }
inline std::filesystem::path HistoryFolder() { return SubFolder("HISTORY"); }

// The user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents, else home).
std::filesystem::path DocumentsFolder();

}  // namespace platform::paths
