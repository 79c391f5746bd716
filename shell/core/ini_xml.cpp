#include "shell/core/ini_xml.h"

#include <algorithm>
#include <cstdint>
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

// A piece of the file parsed on its own under a root of its own; null when
// it is not read whole.
std::unique_ptr<XML_Parser::Tag> ParsePiece(std::string_view piece) {
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> root(
      parser.ParseString("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<piece>" + std::string(piece) + "</piece>"));
  if (parser.Problem() != XML_Parser::ParseProblem::None) return nullptr;
  return root;
}

}  // namespace

void IniXml::Read() {
  // Every user of the program folder shares the file: a damaged one is set
  // aside, never rewritten with only the users that could be read.
  m_damage = {};
  m_damagedBytes.clear();
  m_tree.reset(XML_Parser::ParseSharedFile(IniXmlFile(), "Settings", &m_damage));
  if (Damaged()) {
    const std::filesystem::path bytes = m_damage.kept.empty() ? std::filesystem::path(IniXmlFile()) : m_damage.kept;
    platform::files::FileRead read = platform::files::ReadRegularFile(bytes, kMaxDamagedBytes);
    if (read.status == platform::files::FileRead::Status::Read) m_damagedBytes = std::move(read.bytes);
  }
  if (!m_tree) return;
  if (const auto* sounds = m_tree->FindChild("Sounds")) {
    auto& s = SoundSettings::Global();
    s.sysMsg = sounds->GetChildBool("SysMsg", true);
    s.news = sounds->GetChildBool("News", true);
    s.stratOrder = sounds->GetChildBool("StratOrder", true);
  }
  // The file was written again from what could be read: a list the damage
  // cut short would read whole from the next start on, and a start after a
  // run that never reached its close would show that list unsaid. Every
  // list the damage reached is left out, so its user's screen files are
  // taken then, as at this start.
  if (Damaged() && !m_damage.kept.empty()) {
    XML_Parser::Writer w;
    if (w.Open(IniXmlFile(), XML_Parser::kMaxSharedFileBytes)) {
      WriteHead(w);
      WriteOtherUsers(w, nullptr);
      w.CloseElement("Velmora_Parameters");
      if (w.Close()) return;
    }
    Log("ini.xml: " + IniXmlFile() + " could not be written again without the lists the damage reached");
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

std::vector<std::string> IniXml::ListedFiles() const {
  std::vector<std::string> files;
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

namespace {

// Each "user" element of a file's text in order, read on its own: its
// login and the element when it reads whole, null when not. An element
// whose start tag is damaged might be anyone's: `visit` gets no login for
// it. `visit` returns false to end the walk.
template <typename Visit>
void ForEachUserElement(const std::string& text, Visit visit) {
  for (std::size_t at = text.find("<user"); at != std::string::npos; at = text.find("<user", at + 1)) {
    if (at + 5 >= text.size() || (text[at + 5] != ' ' && text[at + 5] != '>')) continue;
    const std::size_t close = text.find("</user>", at);
    const std::string_view element(text.data() + at, (close == std::string::npos ? text.size() : close + 7) - at);
    const std::size_t tagEnd = element.find('>');
    const std::unique_ptr<XML_Parser::Tag> head =
        tagEnd == std::string::npos ? nullptr : ParsePiece(std::string(element.substr(0, tagEnd + 1)) + "</user>");
    const XML_Parser::Tag* owner = head ? head->FindChild("user") : nullptr;
    if (!owner) {
      if (!visit(std::optional<std::string>(), nullptr)) return;
      continue;
    }
    const std::unique_ptr<XML_Parser::Tag> whole = ParsePiece(element);
    if (!visit(std::optional<std::string>(owner->GetAttribute("login")), whole ? whole->FindChild("user") : nullptr))
      return;
  }
}

}  // namespace

std::optional<std::vector<StoredScreen>> IniXml::WholeUserScreens(std::string_view login) const {
  if (!Damaged()) return UserScreenEntries(login);
  // The first element that is the login's must read whole on its own; one
  // before it whose start tag is damaged might have been the login's.
  std::optional<std::vector<StoredScreen>> found;
  ForEachUserElement(platform::text::FromCp1251(m_damagedBytes),
                     [&](const std::optional<std::string>& owner, const XML_Parser::Tag* user) {
                       if (owner && *owner != login) return true;
                       if (owner && user) found = ScreensOf(user);
                       return false;
                     });
  return found;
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
    // element after it: the other users come from the file's bytes, those
    // whose lists WholeUserScreens gives. One the damage reached may have
    // lost entries and would read whole from now on: it is left out, so
    // that user's next start finds no list and takes the screen files.
    std::vector<std::string> seen;
    if (login) seen.push_back(*login);
    ForEachUserElement(platform::text::FromCp1251(m_damagedBytes),
                       [&](const std::optional<std::string>& owner, const XML_Parser::Tag* user) {
                         if (!owner) {
                           Log("ini.xml: a user's element is damaged in its start tag; it and the users after it "
                               "are left out, so their screen files are taken at their next starts");
                           return false;
                         }
                         if (std::find(seen.begin(), seen.end(), *owner) != seen.end()) return true;
                         seen.push_back(*owner);
                         if (user)
                           user->Write(w);
                         else
                           Log("ini.xml: the screen list of " + *owner +
                               " was not read whole; left out, so its screen files are taken at its next start");
                         return true;
                       });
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
  // keeps: like a screen file in that state, it is not written over.
  std::error_code ec;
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
    // A damaged list was moved aside when it was read: its copy is what
    // stays, and the next start rebuilds the list from the screen files.
    const std::string kept = Damaged() && !m_damage.kept.empty()
                                 ? "; nothing stands at its place, its damaged copy " + m_damage.kept.string() + " is kept"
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

  w.BeginElement("user");
  w.WriteLastAttribute("login", login);
  w.OpenElement("screens");
  const std::string folder = GetAppDir();
  for (std::size_t i = 0; i < screen_paths.size(); ++i) {
    const auto stored = MakeRelativePath(screen_paths[i], folder);
    w.BeginElement("path");
    // The tab's name beside its file: a screen whose file is gone can
    // still be named to the user as its tab showed it.
    if (i < screen_names.size()) {
      w.WriteAttribute("isRelative", stored.relative ? "1" : "0");
      w.WriteLastAttribute("name", screen_names[i]);
    } else {
      w.WriteLastAttribute("isRelative", stored.relative ? "1" : "0");
    }
    w.WriteEscapedText(stored.text);
    w.CloseElementInline("path");
  }
  w.CloseElement("screens");
  w.CloseElement("user");

  WriteOtherUsers(w, &login);
  w.CloseElement("Velmora_Parameters");
  if (!w.Close()) return failed("written");
  return true;
}

namespace {

std::string DamagedListNotice(const XML_Parser::SharedFileDamage& damage, bool rebuilt) {
  std::string text =
      LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() + " " +
      shell::ParseProblemForTrader(damage.problem) +
      shell::KeptCopyForTrader(IniXmlFile(), damage.kept.string(), damage.errorNumber,
                               shell::SetAsideUnread(damage.problem)) +
      ".";
  if (rebuilt)
    text += LocalizedText(" Список экранов восстановлен по их файлам в папке программы.",
                          " The screen list was rebuilt from the screen files in the program folder.");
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

// One byte changed, added or dropped.
bool WithinOneByte(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  return a.size() == b.size() ? a.substr(std::min(i + 1, a.size())) == b.substr(std::min(i + 1, b.size()))
                              : a.substr(i) == b.substr(i + 1);
}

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
  const std::filesystem::path folder = std::filesystem::path(entryPath).parent_path();
  std::error_code ec;
  if (!folder.empty() && folder.string() + "/" != GetAppDir())
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
      if (it->path().extension() == ".scr" && it->is_regular_file(ec)) add(it->path().string());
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
    if (own.empty()) own = LoginScreenFiles(login, others);
    const std::optional<std::string> file =
        FileOfDamagedEntry(entry, UnlistedCandidates(entry.path, own, listed), !twice && FileOutOfReach(entry.path));
    if (!file) continue;
    Log("ini.xml: the screen " + entry.name + " named " + entry.path +
        (twice ? ", listed before," : ", which is not there,") + " and is taken to be " + *file);
    const std::string shown = entry.name.empty() ? std::filesystem::path(*file).stem().string() : entry.name;
    told += LocalizedText(" Экран «", " The screen \"") + shown +
            LocalizedText("» указывал на файл ", "\" named the file ") + entry.path +
            (twice ? LocalizedText(", уже указанный в списке", ", listed already")
                   : LocalizedText(", которого нет", ", which is not there")) +
            LocalizedText("; взят его файл ", "; its file ") + *file + LocalizedText(".", " is taken.");
    entry.path = *file;
    seen.back() = *file;
    listed.push_back(*file);
  }
  return told;
}

}  // namespace

bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens) {
  // A list read whole is the truth: the files it leaves out are screens
  // the user removed. A list that was not read whole may have lost
  // screens, and a login without a list may still have screens: then their
  // files are the truth.
  std::optional<std::vector<StoredScreen>> entries = remember ? ini.WholeUserScreens(login) : std::nullopt;
  const bool rebuild = remember && !entries;
  if (rebuild) entries = ini.UserScreenEntries(login);
  if (ini.Damaged()) screens.Notice(DamagedListNotice(ini.Damage(), rebuild));
  if (!remember) return screens.ScreenCount() > 0;
  std::vector<std::string> others = ini.Logins();
  others.erase(std::remove(others.begin(), others.end(), login), others.end());
  if (entries) {
    if (std::string mended = MendDamagedEntries(*entries, ini, login, others); !mended.empty()) {
      // The list reads whole, so nothing set it aside: its bytes are kept
      // here, before the close writes the mended list over them.
      std::string text = LocalizedText("Файл настроек ", "The settings file ") + IniXmlFile() +
                         LocalizedText(" повреждён", " is damaged");
      if (!ini.Damaged()) {
        const platform::files::SetAsideResult copy =
            platform::files::CopyAside(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
        Log("ini.xml: " + (copy ? "kept as " + copy.kept.string() : "no copy could be kept (" + copy.error + ")"));
        text += shell::KeptCopyForTrader(IniXmlFile(), copy.kept.string(), copy.errorNumber);
      }
      screens.Notice(text + "." + mended);
    }
  }
  if (rebuild) {
    for (const std::string& file : LoginScreenFiles(login, others)) {
      if (!entries) entries.emplace();
      const auto listed = [&file](const StoredScreen& entry) { return entry.path == file; };
      if (std::none_of(entries->begin(), entries->end(), listed)) entries->push_back({file, {}});
    }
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
