#include "shell/core/ini_xml.h"

#include <algorithm>
#include <filesystem>

#include "data/account_cache_folder.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/text/text.h"
#include "shell/core/app_folders.h"
#include "shell/core/startup_notices.h"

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

std::vector<std::string> LoginScreenFiles(const std::string& login, const std::vector<std::string>& others) {
  const std::string folder = GetAppDir();
  const std::string mine = LoginFolderName(login) + "_";
  // Logins that begin with this one and "_" name their files the same way:
  // theirs are told apart by the longer prefix.
  std::vector<std::string> longer;
  const auto consider = [&](const std::string& name) {
    if (name.size() + 1 > mine.size() && name.compare(0, mine.size(), mine) == 0) longer.push_back(name + "_");
  };
  for (const std::string& other : others) consider(LoginFolderName(other));
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder + "CACHE/ACCOUNTS", ec), end; !ec && it != end;
       it.increment(ec))
    consider(it->path().filename().string());

  std::vector<std::string> names;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code kind;
    if (name.size() <= mine.size() + 4 || name.compare(0, mine.size(), mine) != 0 ||
        name.compare(name.size() - 4, 4, ".scr") != 0 || !it->is_regular_file(kind))
      continue;
    const auto theirs = [&name](const std::string& prefix) { return name.compare(0, prefix.size(), prefix) == 0; };
    if (std::none_of(longer.begin(), longer.end(), theirs)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  for (const std::string& file : WelcomeScreenFiles()) {
    const auto copy = std::find(names.begin(), names.end(), mine + file);
    if (copy == names.end()) continue;
    paths.push_back(folder + *copy);
    names.erase(copy);
  }
  for (const std::string& name : names) paths.push_back(folder + name);
  return paths;
}

IniXml::IniXml() = default;
IniXml::~IniXml() = default;

void IniXml::Read() {
  // Every user of the program folder shares the file: a damaged one is set
  // aside, never rewritten with only the users that could be read.
  m_damage = {};
  m_tree.reset(XML_Parser::ParseSharedFile(IniXmlFile(), "Settings", &m_damage));
  if (!m_tree) return;
  if (const auto* sounds = m_tree->FindChild("Sounds")) {
    auto& s = SoundSettings::Global();
    s.sysMsg = sounds->GetChildBool("SysMsg", true);
    s.news = sounds->GetChildBool("News", true);
    s.stratOrder = sounds->GetChildBool("StratOrder", true);
  }
}

std::vector<std::string> IniXml::Logins() const {
  std::vector<std::string> logins;
  if (!m_tree) return logins;
  for (int i = 0; i < m_tree->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = m_tree->GetChild(i);
    if (std::string_view(child->GetName()) == "user") logins.emplace_back(child->GetAttribute("login"));
  }
  return logins;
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

namespace {

std::string DamagedListNotice(const XML_Parser::SharedFileDamage& damage, bool rebuilt) {
  std::string text =
      LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() + " " +
      shell::ParseProblemForTrader(damage.problem) +
      shell::KeptCopyForTrader(damage.kept.string(), damage.error, shell::SetAsideUnread(damage.problem)) + ".";
  if (rebuilt)
    text += LocalizedText(" Список экранов восстановлен по их файлам в папке программы.",
                          " The screen list was rebuilt from the screen files in the program folder.");
  return text;
}

}  // namespace

bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens) {
  if (ini.Damaged()) screens.Notice(DamagedListNotice(ini.Damage(), remember));
  if (!remember) return screens.ScreenCount() > 0;
  std::optional<std::vector<std::string>> paths = ini.UserScreens(login);
  // A list that was not read whole may have lost screens, and a login
  // without a list may still have screens: their files are the truth.
  if (!paths || ini.Damaged()) {
    std::vector<std::string> others = ini.Logins();
    others.erase(std::remove(others.begin(), others.end(), login), others.end());
    for (const std::string& file : LoginScreenFiles(login, others)) {
      if (!paths) paths.emplace();
      if (std::find(paths->begin(), paths->end(), file) == paths->end()) paths->push_back(file);
    }
  }
  if (paths) {
    for (const auto& path : *paths) screens.LoadScreen(path, true);
    return screens.ScreenCount() > 0;
  }
  for (const auto& file : WelcomeScreenFiles()) {
    // Never in place of a layout the user has (a file that appeared since,
    // or one the look above did not take for the login's).
    const std::string copy = WelcomeCopyPath(login, file);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec))
      screens.LoadScreen(copy, true);
    else if (screens.LoadScreen(GetAppDir() + file, false))
      screens.SaveLastScreenAs(copy);
  }
  return screens.ScreenCount() > 0;
}
