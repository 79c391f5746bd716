#include "shell/core/ini_xml.h"

#include <algorithm>

#include "data/account_cache_folder.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "shell/core/app_folders.h"

std::string IniXmlFile() { return GetAppDir() + "ini.xml"; }

StoredPath MakeRelativePath(std::string_view path, std::string_view folder, bool windows_rules) {
  if (!windows_rules) {
    if (!folder.empty() && path.size() > folder.size() && path.substr(0, folder.size()) == folder)
      return {std::string(path.substr(folder.size())), true};
    return {std::string(path), false};
  }
  std::string lower = platform::text::LowerCase(path);
  const std::string dir = platform::text::LowerCase(folder);
  if (dir.empty() || lower.compare(0, dir.size(), dir) != 0) return {lower, false};
  std::string out;
  for (std::size_t pos = 0;;) {
    const auto hit = lower.find(dir, pos);
    out += lower.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
    if (hit == std::string::npos) break;
    pos = hit + dir.size();
  }
  return {out, true};
}

std::string ResolveStoredPath(std::string_view text, bool relative) {
  std::string path(text);
  std::replace(path.begin(), path.end(), '\\', '/');
  return relative ? GetAppDir() + path : path;
}

const std::vector<std::string>& WelcomeScreenFiles() {
  static const std::vector<std::string> files{"Welcome1.scr", "Welcome2.scr", "Welcome3.scr", "Welcome4.scr",
                                              "Welcome5.scr"};
  return files;
}

std::string WelcomeCopyPath(const std::string& login, const std::string& file) {
  return GetAppDir() + LoginFolderName(login) + "_" + file;
}

IniXml::IniXml() = default;
IniXml::~IniXml() = default;

void IniXml::Read() {
  // Every user of the program folder shares the file: a damaged one is set
  // aside, never rewritten with only the users that could be read.
  m_tree.reset(XML_Parser::ParseSharedFile(IniXmlFile(), "Settings"));
  if (!m_tree) return;
  if (const auto* sounds = m_tree->FindChild("Sounds")) {
    auto& s = SoundSettings::Global();
    s.sysMsg = sounds->GetChildBool("SysMsg", true);
    s.news = sounds->GetChildBool("News", true);
    s.stratOrder = sounds->GetChildBool("StratOrder", true);
  }
}

std::optional<std::vector<std::string>> IniXml::UserScreens(std::string_view login) const {
  if (!m_tree) return std::nullopt;
  // A login's screens are those of its first "user" element: Write keeps
  // only those, so another element with that login (a damaged or
  // hand-edited file) must not stand in for it either.
  const XML_Parser::Tag* user = nullptr;
  for (int i = 0; i < m_tree->GetChildCount() && !user; ++i) {
    const XML_Parser::Tag* child = m_tree->GetChild(i);
    if (std::string_view(child->GetName()) == "user" && child->GetAttribute("login") == login) user = child;
  }
  const auto* screens = user ? user->FindChild("screens") : nullptr;
  if (!screens) return std::nullopt;
  std::vector<std::string> paths;
  for (int i = 0; i < screens->GetChildCount(); ++i) {
    const auto* path = screens->GetChild(i);
    const char* text = path->GetText();
    paths.push_back(ResolveStoredPath(text ? text : "", path->GetIntAttribute("isRelative") != 0));
  }
  return paths;
}

bool IniXml::Write(const std::string& login, const std::vector<std::string>& screen_paths) {
  auto tree = std::move(m_tree);
  if (screen_paths.empty()) return true;
  // The file is windows-1251: a login it cannot hold would come back as
  // another login, and its screens would be lost at the next start.
  if (platform::text::FromCp1251(platform::text::ToCp1251(login)) != login) {
    Log("ini.xml: the login cannot be written in windows-1251; its screens are not stored");
    return false;
  }
  XML_Parser::Writer w;
  if (!w.Open(IniXmlFile())) {
    Log("ini.xml could not be created; the previous file is kept");
    return false;
  }
  w.BeginElement("Velmora_Parameters");
  w.WriteLastAttribute("v", "1.0");
  const auto& s = SoundSettings::Global();
  w.OpenElement("Sounds");
  w.WriteBoolElement("SysMsg", s.sysMsg);
  w.WriteBoolElement("News", s.news);
  w.WriteBoolElement("StratOrder", s.stratOrder);
  w.CloseElement("Sounds");

  w.BeginElement("user");
  w.WriteLastAttribute("login", login);
  w.OpenElement("screens");
  const std::string folder = GetAppDir();
  for (const auto& path : screen_paths) {
    const auto stored = MakeRelativePath(path, folder);
    w.BeginElement("path");
    w.WriteLastAttribute("isRelative", stored.relative ? "1" : "0");
    w.WriteEscapedText(stored.text);
    w.CloseElementInline("path");
  }
  w.CloseElement("screens");
  w.CloseElement("user");

  if (tree)
    for (int i = 0; i < tree->GetChildCount(); ++i) {
      const auto* child = tree->GetChild(i);
      const char* other = child->GetAttribute("login");
      if (std::string_view(child->GetName()) == "user" && (!other || other != login)) child->Write(w);
    }
  w.CloseElement("Velmora_Parameters");
  if (!w.Close()) {
    Log("ini.xml could not be written; the previous file is kept");
    return false;
  }
  return true;
}

bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens) {
  if (!remember) return screens.ScreenCount() > 0;
  if (auto paths = ini.UserScreens(login)) {
    for (const auto& path : *paths) screens.LoadScreen(path);
    return screens.ScreenCount() > 0;
  }
  for (const auto& file : WelcomeScreenFiles())
    if (screens.LoadScreen(GetAppDir() + file)) screens.SaveLastScreenAs(WelcomeCopyPath(login, file));
  return screens.ScreenCount() > 0;
}
