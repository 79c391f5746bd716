/*
 * Registers the program folder and writes two ini files for an external feed program.
 * SetUpExternalProgram builds each text in memory and passes it to WriteIni; a step that fails
 * turns the result false, and the steps after it still run.
 */
#include "export/core/external_program_setup.h"

#include <cstdlib>
#include <system_error>

#include "platform/files/atomic_file.h"
#include "platform/paths/paths.h"
#include "platform/profile/private_profile.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "shell/core/app_profile.h"

namespace quote_export {

namespace {

std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  // The last line gets its CR LF too, and an empty entry makes a blank line between sections.
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

bool WriteIni(const std::filesystem::path& path, const std::string& text, std::string* error) {
  std::error_code ec;
  // A folder that cannot be made is not reported by itself: the write below then fails and gives
  // the message.
  std::filesystem::create_directories(path.parent_path(), ec);
  if (platform::files::ReplaceFileContents(path, platform::text::ToCp1251(text), 0600)) return true;
  // Messages are joined with "; ", so one string can name both files.
  if (error) *error += (error->empty() ? "" : "; ") + ("cannot write " + path.string());
  return false;
}

}  // namespace

std::filesystem::path WindowsFolder() {
  // A variable set to nothing counts as not set.
  if (const char* own = std::getenv("CORVANT_WINDOWS_DIR"); own && *own) return own;
  if (const char* wine = std::getenv("WINEPREFIX"); wine && *wine)
    return std::filesystem::path(wine) / "drive_c" / "windows";
  return platform::paths::ProgramFolder() / "WINDOWS";
}

std::string FeedLogin() {
  return platform::profile::PrivateProfile(ProfileFile(), true).GetString("export", "feed login", "Rerud");
}

std::string WinrosIni(const std::string& startPath, const std::string& login) {
  return Lines({"[winros]", "InternetConnection=01", "startpath=" + startPath, "ProductCode=Signal", "LocalServer=1",
                "InternetUserName=" + login, "InternetPassword=" + login, "freeze=0", "Regional=0", "",
                "[TickApp]", "Start=0", "Days=1", "Visible=0", "", "[NewsApp]", "Days=5", "Visible=0", "Start=1", "",
                "[HistApp]", "Days=10", "Visible=0", "Start=0"});
}

std::string ReaderIni() { return Lines({"[NewsApp]", "Days=5", "Visible=0", "", "[LAYOUTFRAME]", "HostIPAddress=127.0.0.1"}); }

bool SetUpExternalProgram(std::string* error) {
  const std::string folder = platform::paths::ProgramFolder().string();
  bool ok = true;
  platform::registry::RegistryKey key(kAppPathsKey);
  if (!key.Create() || !key.SetString("Path", folder)) {
    ok = false;
    if (error) *error = "cannot write the App Paths entry";
  }
  const std::filesystem::path windows = WindowsFolder();
  // WriteIni stands before && so that the file is written even when ok is already false; the other
  // way round an earlier failure would skip it.
  ok = WriteIni(windows / "winros.ini", WinrosIni(folder, FeedLogin()), error) && ok;
  ok = WriteIni(windows / "reader.ini", ReaderIni(), error) && ok;
  return ok;
}

}  // namespace quote_export
