// Fuzz target of "ini.xml", the settings file every user of the program
// folder shares.
//
// Input: the file's bytes (no copy of it beside). Beyond "no crash" it
// checks that every user's list the first reading gives (from the file
// read whole, or salvaged from what a damaged one tells for certain) is
// read again the same at the next start and after another login's write,
// and that a file that was not read whole is kept, byte for byte, as
// "ini.xml.damaged".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "foundation/xml/tag.h"
#include "shell/core/app_folders.h"
#include "shell/core/ini_xml.h"

namespace {

void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_ini_xml: property violated: %s %s\n", what, detail.c_str());
  std::abort();
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A path element that (in a hostile file) holds elements of its own ends
// its text with the line break and indent that lead to its first child;
// every save writes that layout afresh for the depth it is at, so only the
// text before it is kept as it was.
std::vector<std::string> WithoutLayoutTail(std::vector<std::string> texts) {
  for (std::string& text : texts) text.erase(text.find_last_not_of("\r\n\t") + 1);
  return texts;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) out += (out.size() > 1 ? "|" : "") + text;
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The program folder: a folder of this process, in memory where there is
  // such a file system (every write syncs its file, which on a disk would
  // set the pace).
  static const bool home = [] {
    std::error_code ec;
    const auto base = std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                                    : std::filesystem::temp_directory_path();
    const auto dir = base / ("fuzz_ini_xml." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ::setenv("CORVANT_HOME", dir.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      if (const char* folder = std::getenv("CORVANT_HOME")) std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)home;
  const std::string file = IniXmlFile();
  const std::string damaged = file + ".damaged";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
  std::filesystem::remove(damaged, ec);
  std::filesystem::remove(IniXmlCopyFile(), ec);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  IniXml first;
  first.Read();
  if (std::filesystem::exists(damaged)) Check(ReadAll(damaged) == bytes, "a damaged file is kept as it was");
  // Every user the first reading found, with its screens. No one logs on
  // with an empty login.
  std::vector<std::pair<std::string, UserScreenList>> users;
  for (const std::string& login : first.Logins())
    if (!login.empty() && login != "fuzz")
      if (std::optional<UserScreenList> list = first.UserList(login)) users.emplace_back(login, std::move(*list));
  const auto paths = [](const std::vector<StoredScreen>& entries) {
    std::vector<std::string> out;
    for (const StoredScreen& entry : entries) out.push_back(entry.path);
    return WithoutLayoutTail(out);
  };
  const auto sameUsers = [&](const IniXml& now_read, const char* when) {
    for (const auto& [login, list] : users) {
      const std::optional<UserScreenList> now = now_read.UserList(login);
      Check(now.has_value(), "every user read before is there", login + " " + when);
      Check(paths(now->screens) == paths(list.screens), "with the same screens",
            login + " " + when + ": " + Joined(paths(list.screens)) + " became " + Joined(paths(now->screens)));
      Check(now->salvaged == list.salvaged && paths(now->lost) == paths(list.lost) && now->cut == list.cut,
            "with what could not be restored of them", login + " " + when);
    }
  };
  // What the reading left in place is what a start after a run that never
  // reached its close reads.
  if (first.Source() != IniXml::Record::None) {
    IniXml restarted;
    restarted.Read();
    Check(!restarted.Damaged(), "what the reading left reads whole");
    sameUsers(restarted, "at the next start");
  }
  if (!first.Write("fuzz", {GetAppDir() + "fuzz.scr"})) return 0;
  Check(!std::filesystem::exists(damaged) || ReadAll(damaged) == bytes, "the write did not touch the damaged copy");
  Check(ReadAll(IniXmlCopyFile()) == ReadAll(file), "the copy holds what the file holds");
  IniXml again;
  again.Read();
  const auto written = again.UserScreens("fuzz");
  Check(written == std::vector<std::string>{GetAppDir() + "fuzz.scr"}, "the login's screens are there",
        written ? Joined(*written) : "none");
  sameUsers(again, "after the write");
  return 0;
}
