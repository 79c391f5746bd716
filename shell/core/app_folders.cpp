/*
 * Turns the platform layer's folder paths into slash-ended texts; the four fixed folders go
 * through GetAppSubDir.
 */
#include "shell/core/app_folders.h"

#include "platform/paths/paths.h"

namespace {

std::string WithSlash(const std::filesystem::path& p) {
  std::string s = p.string();
  // The empty test comes first because back() needs a character; an empty path gives "/".
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

}  // namespace

std::string GetAppDir() { return WithSlash(platform::paths::ProgramFolder()); }
std::string GetAppSubDir(std::string_view name) { return WithSlash(platform::paths::SubFolder(name)); }
std::string GetCacheDir() { return GetAppSubDir("CACHE"); }
std::string GetDbDir() { return GetAppSubDir("DB"); }
std::string GetScriptsDir() { return GetAppSubDir("SCRIPTS"); }
std::string GetHistoryDir() { return GetAppSubDir("HISTORY"); }
