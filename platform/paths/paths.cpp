/*
 * Picks folders from environment variables, taking an empty variable as unset, and falls back to
 * places under the home folder. The program's folders pass through Ensure, which tries to create
 * them; the documents folder is only looked up.
 */
#include "platform/paths/paths.h"

#include <cstdlib>
#include <system_error>

namespace platform::paths {
namespace {

std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

std::filesystem::path Ensure(std::filesystem::path p) {
  std::error_code ec;
  std::filesystem::create_directories(p, ec);  // a failure shows later, when a file cannot be opened
  return p;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  if (const char* env = std::getenv("CORVANT_HOME"); env && *env) return Ensure(env);
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
    return Ensure(std::filesystem::path(xdg) / "corvant");
  return Ensure(Home() / ".local" / "share" / "corvant");
}

std::filesystem::path SubFolder(std::string_view name) {
  // The name must be relative: operator/ drops the left side when the right one is absolute.
  return Ensure(ProgramFolder() / std::filesystem::path(name));
}

std::filesystem::path DocumentsFolder() {
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) return env;
  std::error_code ec;
  auto docs = Home() / "Documents";
  // With ec a failed check gives false instead of throwing, so the home folder is used.
  if (std::filesystem::is_directory(docs, ec)) return docs;
  return Home();
}

}  // namespace platform::paths
