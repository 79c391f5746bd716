// corvant-probe inixml: the screen settings file "ini.xml" of CORVANT_HOME.
//   read --login L [--forget]     the sounds and the screens the terminal would load
//   rewrite --login L [--screen PATH]... [--left PATH]...   reads, then writes back
//     with those screens as the close does, and sets aside the files no tab
//     holds any more (removed, or replaced by "Save as" or "Load...")
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "foundation/sound_settings.h"
#include "platform/files/atomic_file.h"
#include "shell/core/ini_xml.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Screens are files here: one loads when it exists; a welcome copy is made
// by copying the file.
class FileScreens : public ScreenSink {
 public:
  bool LoadScreen(const std::string& path, const std::string&, bool) override {
    std::error_code ec;
    const bool ok = std::filesystem::is_regular_file(path, ec);
    std::printf("screen: %s %s\n", path.c_str(), ok ? "loaded" : "failed");
    if (ok) m_paths.push_back(path);
    return ok;
  }
  void SaveLastScreenAs(const std::string& path) override {
    std::error_code ec;
    std::filesystem::copy_file(m_paths.back(), path, std::filesystem::copy_options::overwrite_existing, ec);
    std::printf("saved as: %s\n", path.c_str());
    m_paths.back() = path;
  }
  bool LoadScreenBytes(const std::string& bytes, const std::string& path) override {
    platform::files::AtomicFile out;
    const bool written = out.Open(path) && out.Write(bytes) && out.Commit();
    std::printf("screen: %s from the program's own bytes%s\n", path.c_str(), written ? "" : ", not written");
    m_paths.push_back(path);
    return true;
  }
  void KeepListed(const StoredScreen& entry, std::size_t position) override {
    std::printf("screen: %s out of reach, kept in the list at %zu\n", entry.path.c_str(), position);
  }
  std::size_t ScreenCount() const override { return m_paths.size(); }
  void Notice(const std::string& text) override { std::printf("notice: %s\n", text.c_str()); }
  const std::vector<std::string>& Paths() const { return m_paths; }

 private:
  std::vector<std::string> m_paths;
};

std::vector<std::string> Values(const probe::Args& args, const std::string& option) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == option) out.push_back(args[i + 1]);
  return out;
}

const char* SourceName(IniXml::Record source) {
  switch (source) {
    case IniXml::Record::None: return "none";
    case IniXml::Record::File: return "file";
    case IniXml::Record::Copy: return "copy";
    case IniXml::Record::Salvage: return "salvage";
  }
  return "";
}

int IniXmlCmd(const probe::Args& args) {
  if (args.empty() || (args[0] != "read" && args[0] != "rewrite")) return probe::Usage("inixml");
  const std::string login = probe::Option(args, "--login");
  IniXml ini;
  ini.Read();
  const auto& s = SoundSettings::Global();
  if (args[0] == "read") {
    std::printf("sounds: SysMsg=%s News=%s StratOrder=%s\n", s.sysMsg ? "true" : "false",
                s.news ? "true" : "false", s.stratOrder ? "true" : "false");
    std::printf("lists: %s\n", SourceName(ini.Source()));
    FileScreens screens;
    const bool any = ReadIniXmlScreens(ini, login, !probe::HasFlag(args, "--forget"), screens);
    std::printf("screens: %zu%s\n", screens.ScreenCount(), any ? "" : " (one empty screen)");
    return 0;
  }
  const auto screens = Values(args, "--screen");
  if (!ini.Write(login, screens)) {
    std::printf("inixml: not written\n");
    return 1;
  }
  SetLeftScreenFilesAside(ini, login, Values(args, "--left"), [&screens](const std::string& path) {
    return std::find(screens.begin(), screens.end(), path) != screens.end();
  });
  std::printf("inixml: %s\n", screens.empty() ? "left as it was (no screens)" : "written");
  return 0;
}

PROBE_COMMAND("inixml", "read --login L [--forget]\nrewrite --login L [--screen PATH]... [--left PATH]...", IniXmlCmd);

}  // namespace
