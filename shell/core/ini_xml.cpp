#include "shell/core/ini_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "data/account_cache_folder.h"
#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"
#include "shell/core/app_folders.h"
#include "shell/core/ini_xml_salvage.h"
#include "shell/core/screen_paths.h"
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
    // What stands under a screen file's name and is no folder is the
    // login's: a file that is no regular one (a FIFO, a link to a device)
    // is set aside and told when its screen is loaded, never passed over.
    std::error_code kind;
    if (name.size() <= mine.size() + 4 || name.compare(0, mine.size(), mine) != 0 ||
        name.compare(name.size() - 4, 4, ".scr") != 0 || it->is_directory(kind))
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

namespace {

// More than any screen list holds; a damaged file longer than this tells
// nobody's list whole.
constexpr std::uint64_t kMaxDamagedBytes = 4 << 20;

// A "user" element's screens, or nullopt without a "screens" child.
std::optional<std::vector<StoredScreen>> ScreensOf(const XML_Parser::Tag* user) {
  const auto* screens = user ? user->FindChild("screens") : nullptr;
  if (!screens) return std::nullopt;
  std::vector<StoredScreen> entries;
  for (int i = 0; i < screens->GetChildCount(); ++i) {
    const auto* path = screens->GetChild(i);
    const char* text = path->GetText();
    entries.push_back({ResolveStoredPath(text ? text : "", path->GetIntAttribute("isRelative") != 0),
                       path->GetAttribute("name")});
  }
  return entries;
}

// One user's element: each screen's path as stored (MakeRelativePath) and,
// `withNames`, its tab's name.
void WriteUserElement(XML_Parser::Writer& w, const std::string& login, const std::vector<StoredScreen>& screens,
                      bool withNames) {
  w.BeginElement("user");
  w.WriteLastAttribute("login", login);
  w.OpenElement("screens");
  const std::string folder = GetAppDir();
  for (const StoredScreen& screen : screens) {
    const auto stored = MakeRelativePath(screen.path, folder);
    w.BeginElement("path");
    // The tab's name beside its file: a screen whose file is gone can
    // still be named to the user as its tab showed it.
    if (withNames) {
      w.WriteAttribute("isRelative", stored.relative ? "1" : "0");
      w.WriteLastAttribute("name", screen.name);
    } else {
      w.WriteLastAttribute("isRelative", stored.relative ? "1" : "0");
    }
    w.WriteEscapedText(stored.text);
    w.CloseElementInline("path");
  }
  w.CloseElement("screens");
  w.CloseElement("user");
}

bool HasAttribute(const XML_Parser::Tag* tag, std::string_view name) {
  for (const XML_Parser::Attribute& a : tag->GetAttributes())
    if (name == a.name) return true;
  return false;
}

// Whether a tree read whole has the shape the file's writer gives it: the
// root "Velmora_Parameters" holding "Sounds" and "user" elements, each user
// with its login. One damaged byte can leave a document the reader takes
// whole that is not that (the root's '<' lost makes "Sounds" the root, and
// what follows it is not read; a "user" whose "login" or own name lost a
// letter names nobody): every list after the damage would go without a
// word.
bool WriterShaped(const XML_Parser::Tag* root) {
  if (!root || std::string_view(root->GetName()) != "Velmora_Parameters") return false;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = root->GetChild(i);
    const std::string_view name = child->GetName();
    if (name != "Sounds" && (name != "user" || !HasAttribute(child, "login"))) return false;
  }
  return true;
}

}  // namespace

void IniXml::Read() {
  // Every user of the program folder shares the file: a damaged one keeps
  // its copy, and what could be read of every user's list is written in
  // its place at once.
  m_damage = {};
  m_salvaged.reset();
  m_tree.reset(XML_Parser::ParseSharedFile(IniXmlFile(), "Settings", &m_damage,
                                           XML_Parser::SharedFileRepair::LeaveToCaller));
  if (m_tree && !Damaged() && !WriterShaped(m_tree.get())) {
    m_damage.problem = XML_Parser::ParseProblem::Damaged;
    const platform::files::SetAsideResult copy =
        platform::files::CopyAside(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
    m_damage.kept = copy.kept;
    m_damage.error = copy.error;
    m_damage.errorNumber = copy.errorNumber;
    Log("Settings: " + IniXmlFile() + " reads as XML but not in the form it is written in (its root or a user's "
        "element is damaged); " +
        (copy ? "kept as " + copy.kept.string() : "it could not be set aside (" + copy.error + ")"));
  }
  if (Damaged()) {
    m_salvaged = std::make_unique<shell::SalvagedFile>();
    // A file set aside unread (no regular file, far too long) tells nothing.
    platform::files::FileRead read = platform::files::ReadRegularFile(IniXmlFile(), kMaxDamagedBytes);
    if (!shell::SetAsideUnread(m_damage.problem) && read.status == platform::files::FileRead::Status::Read)
      *m_salvaged = shell::SalvageIniXml(read.bytes);
  }
  const XML_Parser::Tag* sounds = m_salvaged ? m_salvaged->sounds : nullptr;
  if (!sounds && m_tree && std::string_view(m_tree->GetName()) == "Velmora_Parameters")
    sounds = m_tree->FindChild("Sounds");
  if (sounds) {
    auto& s = SoundSettings::Global();
    s.sysMsg = sounds->GetChildBool("SysMsg", true);
    s.news = sounds->GetChildBool("News", true);
    s.stratOrder = sounds->GetChildBool("StratOrder", true);
  }
  if (Damaged() && !m_damage.kept.empty()) WriteAfterDamage();
}

void IniXml::WriteAfterDamage() {
  // A list the damage cut short would read whole from the next start on,
  // and a start after a run that never reached its close would show it
  // unsaid: every list the damage reached is written as it was rebuilt,
  // so that start opens what this one opens.
  XML_Parser::Writer w;
  if (w.Open(IniXmlFile(), XML_Parser::kMaxSharedFileBytes)) {
    WriteHead(w);
    WriteOtherUsers(w, nullptr);
    w.CloseElement("Velmora_Parameters");
    if (w.Close()) return;
  }
  Log("ini.xml: " + IniXmlFile() + " could not be written again with what could be read (" +
      std::string(std::strerror(w.Error())) + "); it stays as it is, its copy " + m_damage.kept.string() + " is kept");
}

std::vector<std::string> IniXml::Logins() const {
  std::vector<std::string> logins;
  if (m_salvaged) {
    for (const shell::SalvagedUser& user : m_salvaged->users)
      if (user.owner && std::find(logins.begin(), logins.end(), *user.owner) == logins.end())
        logins.push_back(*user.owner);
    return logins;
  }
  if (!m_tree) return logins;
  for (int i = 0; i < m_tree->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = m_tree->GetChild(i);
    if (std::string_view(child->GetName()) == "user") logins.emplace_back(child->GetAttribute("login"));
  }
  return logins;
}

std::vector<std::string> IniXml::ListedFiles() const {
  std::vector<std::string> files;
  if (m_salvaged) {
    for (const shell::SalvagedUser& user : m_salvaged->users)
      for (const SalvagedScreen& entry : user.screens)
        if (!entry.screen.path.empty()) files.push_back(entry.screen.path);
    return files;
  }
  if (!m_tree) return files;
  for (int i = 0; i < m_tree->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = m_tree->GetChild(i);
    if (std::string_view(child->GetName()) != "user") continue;
    if (const auto entries = ScreensOf(child))
      for (const StoredScreen& entry : *entries) files.push_back(entry.path);
  }
  return files;
}

std::optional<std::vector<StoredScreen>> IniXml::UserScreenEntries(std::string_view login) const {
  if (!m_tree) return std::nullopt;
  // A login's screens are those of its first "user" element: Write keeps
  // only those, so another element with that login (a damaged or
  // hand-edited file) must not stand in for it either.
  const XML_Parser::Tag* user = nullptr;
  for (int i = 0; i < m_tree->GetChildCount() && !user; ++i) {
    const XML_Parser::Tag* child = m_tree->GetChild(i);
    if (std::string_view(child->GetName()) == "user" && child->GetAttribute("login") == login) user = child;
  }
  return ScreensOf(user);
}

std::optional<std::vector<std::string>> IniXml::UserScreens(std::string_view login) const {
  std::optional<std::vector<StoredScreen>> entries = UserScreenEntries(login);
  if (!entries) return std::nullopt;
  std::vector<std::string> paths;
  for (StoredScreen& entry : *entries) paths.push_back(std::move(entry.path));
  return paths;
}

std::optional<std::vector<StoredScreen>> IniXml::WholeUserScreens(std::string_view login) const {
  if (!Damaged()) return UserScreenEntries(login);
  if (!m_salvaged) return std::nullopt;
  // The first element that is the login's must read whole on its own; one
  // before it whose start tag is damaged might have been the login's.
  for (const shell::SalvagedUser& user : m_salvaged->users) {
    if (!user.owner) return std::nullopt;
    if (*user.owner != login) continue;
    return user.whole ? ScreensOf(user.whole) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::vector<SalvagedScreen>> IniXml::SalvagedUserScreens(std::string_view login) const {
  if (!m_salvaged) return std::nullopt;
  for (const shell::SalvagedUser& user : m_salvaged->users)
    if (user.owner && *user.owner == login) return user.screens;
  return std::nullopt;
}

std::vector<StoredScreen> IniXml::RebuiltUserScreens(std::string_view login) const {
  std::vector<StoredScreen> list;
  const auto listed = [&list](const std::string& path) {
    return std::any_of(list.begin(), list.end(), [&path](const StoredScreen& s) { return s.path == path; });
  };
  if (const auto salvaged = SalvagedUserScreens(login))
    for (const SalvagedScreen& entry : *salvaged)
      if (!entry.screen.path.empty() && !listed(entry.screen.path)) list.push_back(entry.screen);
  std::vector<std::string> others = Logins();
  others.erase(std::remove(others.begin(), others.end(), login), others.end());
  for (const std::string& file : LoginScreenFiles(std::string(login), others))
    if (!listed(file)) list.push_back({file, {}});
  return list;
}

void IniXml::WriteHead(XML_Parser::Writer& w) const {
  w.BeginElement("Velmora_Parameters");
  w.WriteLastAttribute("v", "1.0");
  const auto& s = SoundSettings::Global();
  w.OpenElement("Sounds");
  w.WriteBoolElement("SysMsg", s.sysMsg);
  w.WriteBoolElement("News", s.news);
  w.WriteBoolElement("StratOrder", s.stratOrder);
  w.CloseElement("Sounds");
}

void IniXml::WriteOtherUsers(XML_Parser::Writer& w, const std::string* login) const {
  const XML_Parser::Tag* tree = m_tree.get();
  if (Damaged()) {
    // The damage of one user's element may have cost the tree every
    // element after it: the users come from the file's bytes. One the
    // damage reached may have lost entries and would read whole from now
    // on: it is written as rebuilt, the entries that could be read and its
    // screen files, as its user's next start would rebuild it.
    if (!m_salvaged) return;
    std::vector<std::string> seen;
    if (login) seen.push_back(*login);
    for (const shell::SalvagedUser& user : m_salvaged->users) {
      if (!user.owner) {
        Log("ini.xml: a user's element is damaged in its start tag; it is left out, so its screen files are taken "
            "at its user's next start");
        continue;
      }
      if (std::find(seen.begin(), seen.end(), *user.owner) != seen.end()) continue;
      seen.push_back(*user.owner);
      if (user.whole) {
        user.whole->Write(w);
        continue;
      }
      Log("ini.xml: the screen list of " + *user.owner +
          " was not read whole; written with the entries that could be read and its screen files");
      WriteUserElement(w, *user.owner, RebuiltUserScreens(*user.owner), true);
    }
  } else if (tree) {
    for (int i = 0; i < tree->GetChildCount(); ++i) {
      const auto* child = tree->GetChild(i);
      const char* other = child->GetAttribute("login");
      if (std::string_view(child->GetName()) == "user" && (!other || !login || other != *login)) child->Write(w);
    }
  }
}

bool IniXml::Write(const std::string& login, const std::vector<std::string>& screen_paths,
                   const std::vector<std::string>& screen_names, std::string* reason) {
  if (screen_paths.empty()) return true;
  // The file is windows-1251: a login it cannot hold would come back as
  // another login, and its screens would be lost at the next start.
  if (platform::text::FromCp1251(platform::text::ToCp1251(login)) != login) {
    Log("ini.xml: the login cannot be written in windows-1251; its screens are not stored");
    return false;
  }
  // A file not read whole that could not be set aside holds what no copy
  // keeps: like a screen file in that state, it is not written over. The
  // copy is tried again first (room on the disk may have come back).
  std::error_code ec;
  if (Damaged() && m_damage.kept.empty() && !shell::SetAsideUnread(m_damage.problem) &&
      std::filesystem::exists(std::filesystem::symlink_status(IniXmlFile(), ec))) {
    const platform::files::SetAsideResult copy =
        platform::files::CopyAside(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
    if (copy) {
      Log("ini.xml: the damaged file was kept as " + copy.kept.string() + " before it is written over");
      m_damage.kept = copy.kept;
    } else {
      m_damage.errorNumber = copy.errorNumber;
    }
  }
  if (Damaged() && m_damage.kept.empty() &&
      std::filesystem::exists(std::filesystem::symlink_status(IniXmlFile(), ec))) {
    Log("ini.xml: " + IniXmlFile() + " was not read whole and no copy of it could be kept; not written over");
    if (reason)
      *reason = LocalizedText("Файл ", "The file ") + IniXmlFile() +
                LocalizedText(" не перезаписан: он прочитан не целиком, а сохранить его копию не удалось (",
                              " was not written over: it was not read whole, and no copy of it could be kept (") +
                SetAsideFailureText(m_damage.errorNumber) + ")";
    return false;
  }
  XML_Parser::Writer w;
  const auto failed = [this, &w, reason](const std::string& what) {
    // A list longer than its reader takes would be set aside unread at the
    // next start, every user's screens with it.
    const bool tooLarge = w.PastMaxBytes();
    const std::string kept = Damaged() && !m_damage.kept.empty()
                                 ? "; the file at its place stays as it is, its damaged copy " + m_damage.kept.string() +
                                       " is kept"
                                 : "; the previous file is kept";
    Log("ini.xml could not be " + what +
        (tooLarge ? " (it would pass the " + std::to_string(XML_Parser::kMaxSharedFileBytes) +
                        " bytes a settings file may have)"
                  : std::string()) +
        kept);
    if (reason)
      *reason = LocalizedText("Не удалось записать файл ", "Cannot write the file ") + IniXmlFile() + ": " +
                (tooLarge ? LocalizedText("он стал бы больше 4 МБ, а файл такого размера не читается при запуске",
                                          "it would pass 4 MB, and a file of that size is not read at the start")
                          : FileErrorText(w.Error()));
    return false;
  };
  if (!w.Open(IniXmlFile(), XML_Parser::kMaxSharedFileBytes)) return failed("created");
  WriteHead(w);

  std::vector<StoredScreen> screens;
  for (std::size_t i = 0; i < screen_paths.size(); ++i)
    screens.push_back({screen_paths[i], i < screen_names.size() ? screen_names[i] : std::string()});
  WriteUserElement(w, login, screens, !screen_names.empty());

  WriteOtherUsers(w, &login);
  w.CloseElement("Velmora_Parameters");
  if (!w.Close()) return failed("written");
  return true;
}

namespace {

std::string DamagedListNotice(const XML_Parser::SharedFileDamage& damage, bool rebuilt, bool fromEntries) {
  std::string text =
      LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() + " " +
      shell::ParseProblemForTrader(damage.problem) +
      shell::KeptCopyForTrader(IniXmlFile(), damage.kept.string(), damage.errorNumber,
                               shell::SetAsideUnread(damage.problem)) +
      ".";
  if (rebuilt && fromEntries)
    text += LocalizedText(" Список экранов восстановлен по записям, которые удалось прочитать, и по файлам экранов "
                          "в папке программы.",
                          " The screen list was rebuilt from the entries that could be read and from the screen "
                          "files in the program folder.");
  else if (rebuilt)
    // Nothing of the list was read: a screen it kept in another folder
    // has no file here to come back by, and only the trader can name it.
    text += LocalizedText(" Список экранов восстановлен по их файлам в папке программы. Экраны из других папок так "
                          "не вернуть: если они были, откройте их командой «Загрузить...» меню экранов.",
                          " The screen list was rebuilt from the screen files in the program folder. Screens kept "
                          "in other folders cannot come back this way: if there were any, open them with "
                          "\"Load...\" of the screen menu.");
  return text;
}

}  // namespace

bool FileOutOfReach(const std::string& path) {
  // Every path the list is written with is a full one: a relative text
  // standing as a full path is the list's damage, never a folder away.
  const std::filesystem::path file(path);
  if (!file.is_absolute()) return false;
  std::error_code ec;
  std::filesystem::directory_iterator it(file.parent_path(), ec);
  return ec || it == std::filesystem::directory_iterator();
}

namespace {

bool NamesNothing(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

// One byte of the file changed, added or dropped: the texts are compared
// as the file holds them, in windows-1251, where a letter is one byte.
bool WithinOneByte(std::string_view utf8a, std::string_view utf8b) {
  const std::string bytesA = platform::text::ToCp1251(utf8a), bytesB = platform::text::ToCp1251(utf8b);
  std::string_view a = bytesA, b = bytesB;
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  return a.size() == b.size() ? a.substr(std::min(i + 1, a.size())) == b.substr(std::min(i + 1, b.size()))
                              : a.substr(i) == b.substr(i + 1);
}

}  // namespace

std::optional<IniXml::MisnamedList> IniXml::MisnamedUserScreens(std::string_view login) const {
  // An element whose login cannot be read at all comes with no login.
  std::vector<std::pair<std::optional<std::string>, std::vector<StoredScreen>>> users;
  if (m_salvaged) {
    for (const shell::SalvagedUser& user : m_salvaged->users) {
      std::vector<StoredScreen> screens;
      for (const SalvagedScreen& entry : user.screens)
        if (!entry.screen.path.empty()) screens.push_back(entry.screen);
      users.emplace_back(user.owner, std::move(screens));
    }
  } else if (m_tree) {
    for (int i = 0; i < m_tree->GetChildCount(); ++i) {
      const XML_Parser::Tag* child = m_tree->GetChild(i);
      if (std::string_view(child->GetName()) != "user") continue;
      if (auto screens = ScreensOf(child)) users.emplace_back(child->GetAttribute("login"), std::move(*screens));
    }
  }
  const std::string folder = GetAppDir();
  const auto ownedBy = [&folder](const std::string& path, const std::string& who) {
    const std::string prefix = folder + LoginFolderName(who) + "_";
    return path.compare(0, prefix.size(), prefix) == 0 && path.find('/', prefix.size()) == std::string::npos;
  };
  const std::string mine(login);
  for (auto& user : users) {
    // Named references, not a structured binding: the lambdas below take
    // them, which clang before 16 refuses for a binding.
    const auto& other = user.first;
    auto& screens = user.second;
    const bool ours = std::any_of(screens.begin(), screens.end(),
                                  [&](const StoredScreen& s) { return ownedBy(s.path, mine); });
    if (!ours) continue;
    if (!other) {
      // Whose it was cannot be read: it is the login's when every screen
      // of the program folder it names is the login's.
      const bool onlyOurs = std::all_of(screens.begin(), screens.end(), [&](const StoredScreen& s) {
        return s.path.compare(0, folder.size(), folder) != 0 || ownedBy(s.path, mine);
      });
      if (onlyOurs) return MisnamedList{{}, std::move(screens)};
      continue;
    }
    if (*other == mine || !WithinOneByte(*other, mine) || !LoginScreenFiles(*other).empty()) continue;
    const bool theirs = std::any_of(screens.begin(), screens.end(),
                                    [&](const StoredScreen& s) { return ownedBy(s.path, *other); });
    if (!theirs) return MisnamedList{*other, std::move(screens)};
  }
  return std::nullopt;
}

namespace {

// The screen files a damaged entry may have named: the login's own in the
// program folder and those of the entry's folder, that no list names.
std::vector<std::string> UnlistedCandidates(const std::string& entryPath, const std::vector<std::string>& own,
                                            const std::vector<std::string>& listed) {
  std::vector<std::string> found;
  const auto add = [&](const std::string& path) {
    if (std::find(listed.begin(), listed.end(), path) == listed.end() &&
        std::find(found.begin(), found.end(), path) == found.end())
      found.push_back(path);
  };
  for (const std::string& path : own) add(path);
  const auto addFolder = [&](const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || folder.string() + "/" == GetAppDir()) return;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".scr" && it->is_regular_file(ec)) add(it->path().string());
  };
  std::filesystem::path folder = std::filesystem::path(entryPath).parent_path();
  // A full path whose first byte the damage changed reads as a relative one.
  if (!entryPath.empty() && entryPath[0] != '/' && entryPath.compare(0, GetAppDir().size(), GetAppDir()) != 0) {
    // That byte as the file holds it: one letter of windows-1251.
    const std::string bytes = platform::text::ToCp1251(entryPath);
    folder = std::filesystem::path(platform::text::FromCp1251("/" + bytes.substr(1))).parent_path();
  }
  addFolder(folder);
  // A folder that is not there while one a byte away is: the folder's name
  // was damaged, not a drive left unmounted.
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::exists(folder, ec))
    for (std::filesystem::directory_iterator it(folder.parent_path(), ec), end; !ec && it != end; it.increment(ec))
      if (it->is_directory(ec) && WithinOneByte(it->path().filename().string(), folder.filename().string()))
        addFolder(it->path());
  return found;
}

// The unlisted file that is the screen a damaged entry names, when exactly
// one is: by the name its tab had, else by its path. An entry whose folder
// is out of reach is a screen of that folder: only a path one byte away
// tells a damage then, never a file of the same screen name (an older copy
// the trader left in the program folder, say).
std::optional<std::string> FileOfDamagedEntry(const StoredScreen& entry, const std::vector<std::string>& candidates,
                                              bool outOfReach) {
  std::vector<std::string> byName, byPath;
  for (const std::string& file : candidates) {
    if (outOfReach) {
      if (WithinOneByte(entry.path, file)) byPath.push_back(file);
      continue;
    }
    if (!entry.name.empty() && shell::ScreenNameFromHead(file) == entry.name) byName.push_back(file);
    if (WithinOneByte(entry.path, file) ||
        std::filesystem::path(entry.path).filename() == std::filesystem::path(file).filename())
      byPath.push_back(file);
  }
  if (byName.size() == 1) return byName.front();
  std::vector<std::string> both;
  for (const std::string& file : byName)
    if (std::find(byPath.begin(), byPath.end(), file) != byPath.end()) both.push_back(file);
  if (both.size() == 1) return both.front();
  if (byName.empty() && byPath.size() == 1) return byPath.front();
  return std::nullopt;
}

// A full path whose "isRelative" the damage turned on reads as one under
// the program folder ("/home/u/corvant//mnt/screens/a.scr"): no relative
// text the list is written with starts with '/'. Its file, when it is there
// and no entry names it.
std::optional<std::string> FullPathReadAsRelative(const std::string& path, const std::vector<std::string>& listed) {
  const std::string folder = GetAppDir();
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0 || path[folder.size()] != '/')
    return std::nullopt;
  std::string full = path.substr(folder.size());
  std::error_code ec;
  if (!std::filesystem::is_regular_file(full, ec) || std::find(listed.begin(), listed.end(), full) != listed.end())
    return std::nullopt;
  return full;
}

// Entries that name no file, or a file an earlier entry names, while the
// screen's file is there unlisted: the list's bytes were damaged, not the
// screen. Each such entry takes its file back; the text for the trader,
// empty when none was mended.
std::string MendDamagedEntries(std::vector<StoredScreen>& entries, const IniXml& ini, const std::string& login,
                               const std::vector<std::string>& others) {
  std::vector<std::string> listed = ini.ListedFiles();
  std::vector<std::string> own;
  std::string told;
  std::vector<std::string> seen;
  for (StoredScreen& entry : entries) {
    const bool twice = std::find(seen.begin(), seen.end(), entry.path) != seen.end();
    seen.push_back(entry.path);
    if (!twice && !NamesNothing(entry.path)) continue;
    std::optional<std::string> file = twice ? std::nullopt : FullPathReadAsRelative(entry.path, listed);
    if (!file) {
      if (own.empty()) own = LoginScreenFiles(login, others);
      file = FileOfDamagedEntry(entry, UnlistedCandidates(entry.path, own, listed), !twice && FileOutOfReach(entry.path));
    }
    if (!file) continue;
    Log("ini.xml: the screen " + entry.name + " named " + entry.path +
        (twice ? ", listed before," : ", which is not there,") + " and is taken to be " + *file);
    const std::string shown = entry.name.empty() ? std::filesystem::path(*file).stem().string() : entry.name;
    told += LocalizedText(" Экран «", " The screen \"") + shown +
            (entry.path.empty()
                 ? LocalizedText("» указывал на файл, путь к которому не читается",
                                 "\" named a file whose path cannot be read")
                 : LocalizedText("» указывал на файл ", "\" named the file ") + entry.path +
                       (twice ? LocalizedText(", уже указанный в списке", ", listed already")
                              : LocalizedText(", которого нет", ", which is not there"))) +
            LocalizedText("; взят его файл ", "; its file ") + *file + LocalizedText(".", " is taken.");
    entry.path = *file;
    seen.back() = *file;
    listed.push_back(*file);
  }
  return told;
}

// Entries of a damaged list (`readDamaged`) that still name no file, in a
// folder that is there: what was read of their paths names no screen, so
// they are taken off the list, and the text for the trader names each with
// the path as read (empty when there is none). An entry of which no byte of
// the path was read may be any of the `unlisted` screen files of the
// program folder that the rebuilt list takes in: as many such entries as
// there are of those are taken for them, and the text says so instead.
std::string TakeLostEntries(std::vector<StoredScreen>& entries, const std::vector<bool>& readDamaged,
                            std::size_t unlisted) {
  std::vector<StoredScreen> lost;
  std::vector<StoredScreen> kept;
  std::size_t takenForFiles = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    StoredScreen& entry = entries[i];
    const bool damaged = i < readDamaged.size() && readDamaged[i];
    if (damaged && entry.path.empty() && takenForFiles < unlisted) {
      ++takenForFiles;
      Log("ini.xml: a damaged entry of the screen list whose path cannot be read is taken for one of the program "
          "folder's screen files the list does not name");
    } else if (damaged && (entry.path.empty() || (NamesNothing(entry.path) && !FileOutOfReach(entry.path)))) {
      lost.push_back(std::move(entry));
    } else {
      kept.push_back(std::move(entry));
    }
  }
  entries = std::move(kept);
  const std::string taken =
      takenForFiles == 0 ? std::string()
      : takenForFiles == 1
          ? LocalizedText(
                " Запись списка, путь которой не читается, принята за один из файлов экранов в папке "
                "программы; если это был экран из другой папки, откройте его командой «Загрузить...» "
                "меню экранов.",
                " An entry of the list whose path cannot be read is taken for one of the screen files in "
                "the program folder; if it was a screen of another folder, open it with \"Load...\" of "
                "the screen menu.")
          : LocalizedText(
                " Записи списка, пути которых не читаются, приняты за файлы экранов в папке программы; "
                "если среди них были экраны из других папок, откройте их командой «Загрузить...» меню "
                "экранов.",
                " Entries of the list whose paths cannot be read are taken for screen files in the "
                "program folder; if screens of other folders were among them, open them with \"Load...\" "
                "of the screen menu.");
  if (lost.empty()) return taken;
  std::string named;
  for (const StoredScreen& entry : lost) {
    const std::string shown = entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name;
    Log("ini.xml: a damaged entry of the screen list, screen " + shown + " at " +
        (entry.path.empty() ? std::string("a path that cannot be read") : entry.path) + ", names no file; left out");
    named += std::string(named.empty() ? "" : ", ") +
             (shown.empty() ? LocalizedText("без имени", "without a name") : "«" + shown + "»") + " (" +
             (entry.path.empty() ? LocalizedText("путь к файлу не читается", "the file's path cannot be read")
                                 : entry.path) +
             ")";
  }
  const bool one = lost.size() == 1;
  return (one ? LocalizedText(" Не удалось вернуть экран ", " The screen ")
              : LocalizedText(" Не удалось вернуть экраны ", " The screens ")) +
         named +
         (one ? LocalizedText(": его запись в списке повреждена, а файла по прочитанному пути нет.",
                              " could not be brought back: its entry of the list is damaged, and there is no file "
                              "at the path as read.")
              : LocalizedText(": их записи в списке повреждены, а файлов по прочитанным путям нет.",
                              " could not be brought back: their entries of the list are damaged, and there are no "
                              "files at the paths as read.")) +
         LocalizedText(" Если файл экрана цел, откройте его командой «Загрузить...» меню экранов.",
                       " If the screen's file is whole, open it with \"Load...\" of the screen menu.") +
         taken;
}

}  // namespace

bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens) {
  // A list read whole is the truth: the files it leaves out are screens
  // the user removed. A list that was not read whole may have lost
  // screens, and a login without a list may still have screens: then their
  // files are the truth.
  std::optional<std::vector<StoredScreen>> entries = remember ? ini.WholeUserScreens(login) : std::nullopt;
  const bool rebuild = remember && !entries;
  // What the damaged bytes still hold of the login's list comes first: a
  // screen kept outside the program folder has no file there to come back
  // by.
  const std::optional<std::vector<SalvagedScreen>> salvaged =
      rebuild ? ini.SalvagedUserScreens(login) : std::nullopt;
  std::vector<bool> readDamaged;  // beside `entries`: the entry did not read whole
  if (salvaged) {
    entries.emplace();
    for (const SalvagedScreen& entry : *salvaged) {
      entries->push_back(entry.screen);
      readDamaged.push_back(!entry.whole);
    }
  } else if (rebuild) {
    entries = ini.UserScreenEntries(login);
  }
  // No element names the login: one whose login the damage changed into
  // another may still hold its list.
  std::string misnamed;
  if (rebuild && !entries)
    if (std::optional<IniXml::MisnamedList> found = ini.MisnamedUserScreens(login)) {
      Log("ini.xml: no screen list of " + login + "; the list of " +
          (found->login.empty() ? std::string("a user whose login cannot be read") : found->login) +
          " names its screen files and is taken as its list");
      misnamed = LocalizedText(" Списка экранов пользователя «", " There is no screen list of the user \"") + login +
                 (found->login.empty()
                      ? LocalizedText("» в нём нет, но список, имя пользователя которого не читается,",
                                      "\" in it, but a list whose user's name cannot be read")
                      : LocalizedText("» в нём нет, но список «", "\" in it, but the list of \"") + found->login +
                            LocalizedText("»", "\"")) +
                 LocalizedText(" называет файлы его экранов: имя пользователя в файле, видимо, повреждено. Экраны "
                               "взяты из этого списка.",
                               " names the files of his screens: the user's name in the file is damaged, it seems. "
                               "The screens were taken from that list.");
      entries = std::move(found->screens);
    }
  if (!remember) {
    if (ini.Damaged()) screens.Notice(DamagedListNotice(ini.Damage(), false, false));
    return screens.ScreenCount() > 0;
  }
  std::vector<std::string> others = ini.Logins();
  others.erase(std::remove(others.begin(), others.end(), login), others.end());
  const std::string mended = entries ? MendDamagedEntries(*entries, ini, login, others) : std::string();
  // The login's screen files: a rebuilt list takes in those it does not name.
  const std::vector<std::string> loginFiles = rebuild ? LoginScreenFiles(login, others) : std::vector<std::string>();
  const auto unlisted = [&entries](const std::string& file) {
    return !entries ||
           std::none_of(entries->begin(), entries->end(), [&file](const StoredScreen& e) { return e.path == file; });
  };
  const std::string lost =
      entries ? TakeLostEntries(*entries, readDamaged,
                                static_cast<std::size_t>(std::count_if(loginFiles.begin(), loginFiles.end(), unlisted)))
              : std::string();
  if (ini.Damaged()) {
    screens.Notice(DamagedListNotice(ini.Damage(), rebuild, salvaged.has_value()) + misnamed + mended + lost);
  } else if (!mended.empty() || !misnamed.empty()) {
    // The list reads whole, so nothing set it aside: its bytes are kept
    // here, before the close writes the mended list over them.
    const platform::files::SetAsideResult copy =
        platform::files::CopyAside(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
    Log("ini.xml: " + (copy ? "kept as " + copy.kept.string() : "no copy could be kept (" + copy.error + ")"));
    screens.Notice(LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() +
                   LocalizedText(" повреждён", " is damaged") +
                   shell::KeptCopyForTrader(IniXmlFile(), copy.kept.string(), copy.errorNumber) + "." + misnamed +
                   mended + lost);
  }
  for (const std::string& file : loginFiles) {
    if (!unlisted(file)) continue;
    if (!entries) entries.emplace();
    entries->push_back({file, {}});
  }
  if (entries) {
    for (std::size_t i = 0; i < entries->size(); ++i) {
      const StoredScreen& entry = (*entries)[i];
      if (NamesNothing(entry.path) && FileOutOfReach(entry.path)) {
        // A folder not mounted for this start: the screen comes back with
        // it, so the list keeps it.
        const std::string shown = entry.name.empty() ? std::filesystem::path(entry.path).stem().string() : entry.name;
        Log("Screen " + shown + ": " + entry.path +
            " is out of reach (its folder is missing or empty); left out of "
            "this run, kept in the list");
        screens.Notice(LocalizedText("Файл экрана «", "The file of the screen \"") + shown +
                       LocalizedText("» (", "\" (") + entry.path +
                       LocalizedText(") недоступен: его папки нет или она пуста (диск не подключён?). Экран в этот "
                                     "раз не открыт и остаётся в списке экранов.",
                                     ") is out of reach: its folder is missing or empty (a drive not mounted?). The "
                                     "screen is not opened this time and stays on the screen list."));
        screens.KeepListed(entry, i);
        continue;
      }
      screens.LoadScreen(entry.path, entry.name, true);
    }
    return screens.ScreenCount() > 0;
  }
  for (const auto& file : WelcomeScreenFiles()) {
    // Never in place of a layout the user has (a file that appeared since,
    // or one the look above did not take for the login's).
    const std::string copy = WelcomeCopyPath(login, file);
    std::error_code ec;
    if (std::filesystem::exists(copy, ec))
      screens.LoadScreen(copy, {}, true);
    else if (screens.LoadScreen(GetAppDir() + file, {}, false))
      screens.SaveLastScreenAs(copy);
  }
  return screens.ScreenCount() > 0;
}
