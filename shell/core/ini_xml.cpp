#include "shell/core/ini_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>

#include "data/account_cache_folder.h"
#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/sound_settings.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"
#include "shell/core/app_folders.h"
#include "shell/core/ini_xml_salvage.h"
#include "shell/core/startup_notices.h"

std::string IniXmlFile() { return GetAppDir() + "ini.xml"; }
std::string IniXmlCopyFile() { return GetAppDir() + "ini.xml.copy"; }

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
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // What stands under a screen file's name and is no folder is the
    // login's: a file that is no regular one (a FIFO, a link to a device)
    // is set aside and told when its screen is loaded, never passed over.
    std::error_code kind;
    if (name.size() > mine.size() + 4 && name.compare(0, mine.size(), mine) == 0 &&
        name.compare(name.size() - 4, 4, ".scr") == 0 && !it->is_directory(kind))
      names.push_back(name);
  }
  // Logins that begin with this one and "_" name their files the same way:
  // theirs are told apart by the longer prefix. A welcome copy names its
  // login too.
  std::vector<std::string> longer;
  const auto consider = [&](const std::string& folderName) {
    if (folderName.size() + 1 > mine.size() && folderName.compare(0, mine.size(), mine) == 0)
      longer.push_back(folderName + "_");
  };
  for (const std::string& other : others) consider(LoginFolderName(other));
  for (std::filesystem::directory_iterator it(folder + "CACHE/ACCOUNTS", ec), end; !ec && it != end; it.increment(ec))
    consider(it->path().filename().string());
  for (const std::string& name : names)
    for (const std::string& file : WelcomeScreenFiles())
      if (name.size() > mine.size() + file.size() + 1 &&
          name.compare(name.size() - file.size(), file.size(), file) == 0 && name[name.size() - file.size() - 1] == '_')
        consider(name.substr(0, name.size() - file.size() - 1));
  const auto theirs = [&longer](const std::string& name) {
    return std::any_of(longer.begin(), longer.end(),
                       [&name](const std::string& prefix) { return name.compare(0, prefix.size(), prefix) == 0; });
  };
  names.erase(std::remove_if(names.begin(), names.end(), theirs), names.end());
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
// nobody's list.
constexpr std::uint64_t kMaxDamagedBytes = XML_Parser::kMaxSharedFileBytes;

// The entries of a "screens" or "lost" element.
std::vector<StoredScreen> EntriesOf(const XML_Parser::Tag* list) {
  std::vector<StoredScreen> entries;
  for (int i = 0; list && i < list->GetChildCount(); ++i) {
    const auto* path = list->GetChild(i);
    const char* text = path->GetText();
    entries.push_back(
        {ResolveStoredPath(text ? text : "", path->GetIntAttribute("isRelative") != 0), path->GetAttribute("name")});
  }
  return entries;
}

// A "user" element's list, with what an earlier salvage could not restore.
UserScreenList ListOf(const XML_Parser::Tag* user) {
  UserScreenList list;
  list.screens = EntriesOf(user->FindChild("screens"));
  if (const XML_Parser::Tag* lost = user->FindChild("lost")) {
    list.salvaged = true;
    list.lost = EntriesOf(lost);
    list.cut = std::string_view(lost->GetAttribute("cut")) == "1";
    list.kept = lost->GetAttribute("kept");
  }
  return list;
}

// A login's list is its first "user" element: Write keeps only that one.
const XML_Parser::Tag* FindUser(const XML_Parser::Tag* root, std::string_view login) {
  for (int i = 0; root && i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = root->GetChild(i);
    if (std::string_view(child->GetName()) == "user" && child->GetAttribute("login") == login) return child;
  }
  return nullptr;
}

void WriteEntries(XML_Parser::Writer& w, const std::vector<StoredScreen>& screens, bool withNames) {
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
}

// One user's element; a salvaged list carries what could not be restored.
void WriteUserElement(XML_Parser::Writer& w, const std::string& login, const UserScreenList& list, bool withNames) {
  w.BeginElement("user");
  w.WriteLastAttribute("login", login);
  w.OpenElement("screens");
  WriteEntries(w, list.screens, withNames);
  w.CloseElement("screens");
  if (list.salvaged) {
    w.BeginElement("lost");
    w.WriteAttribute("kept", list.kept);
    w.WriteLastAttribute("cut", list.cut ? "1" : "0");
    WriteEntries(w, list.lost, true);
    w.CloseElement("lost");
  }
  w.CloseElement("user");
}

bool Named(const XML_Parser::Tag* tag, std::string_view name) { return name == tag->GetName(); }

// A list's entries as the writer writes them: screens' paths are the
// program folder's made relative (never a full path) and full paths of
// other folders (a Windows one with its drive); what a salvage could not
// restore is written as far as it read.
bool EntriesShaped(const XML_Parser::Tag* list, bool screens) {
  for (int i = 0; i < list->GetChildCount(); ++i) {
    const XML_Parser::Tag* path = list->GetChild(i);
    if (!Named(path, "path") || path->GetChildCount() != 0) return false;
    if (!screens) continue;
    const std::string_view text = path->GetText() ? path->GetText() : "";
    const bool full = !text.empty() && (text[0] == '/' || text[0] == '\\' || (text.size() > 1 && text[1] == ':'));
    if (!text.empty() && (path->GetIntAttribute("isRelative") != 0) == full) return false;
  }
  return true;
}

// Whether a tree read whole has the shape the file's writer gives it: the
// root "Velmora_Parameters" holding "Sounds" (and the mark of lists a
// salvage may have lost whole) and "user" elements, each user
// with a login of its own and its "screens" of "path" elements (then what
// a salvage could not restore). One damaged byte can leave a document the
// reader takes whole that is not that (the root's '<' lost makes "Sounds"
// the root, and what follows it is not read; a "user" whose "login" lost a
// letter names nobody, or the same login as another; an "isRelative" that
// turned a full path into one under the program folder): lists would go
// without a word, or name a folder that is nowhere.
bool WriterShaped(const XML_Parser::Tag* root) {
  if (!root || !Named(root, "Velmora_Parameters")) return false;
  std::set<std::string> logins;
  int sounds = 0, unread = 0;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = root->GetChild(i);
    if (Named(child, "Sounds") || Named(child, "unread")) {
      if (++(Named(child, "Sounds") ? sounds : unread) > 1 || (Named(child, "unread") && child->GetChildCount() != 0))
        return false;
      continue;
    }
    bool hasLogin = false;
    for (const XML_Parser::Attribute& a : child->GetAttributes())
      hasLogin = hasLogin || std::string_view(a.name) == "login";
    if (!Named(child, "user") || !hasLogin || !logins.insert(child->GetAttribute("login")).second) return false;
    const int parts = child->GetChildCount();
    if (parts < 1 || parts > 2 || !Named(child->GetChild(0), "screens") || !EntriesShaped(child->GetChild(0), true) ||
        (parts == 2 && (!Named(child->GetChild(1), "lost") || !EntriesShaped(child->GetChild(1), false))))
      return false;
  }
  return true;
}

// A login of a "user" element of `root` that no element of `other` has;
// empty when there is none.
std::string LoginOnlyIn(const XML_Parser::Tag* root, const XML_Parser::Tag* other) {
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const XML_Parser::Tag* user = root->GetChild(i);
    if (Named(user, "user") && !FindUser(other, user->GetAttribute("login"))) return user->GetAttribute("login");
  }
  return {};
}

// The copy of the file, when it reads whole in the writer's shape.
std::unique_ptr<XML_Parser::Tag> ReadCopy() {
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(IniXmlCopyFile(), ec))) return nullptr;
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> copy(parser.ParseFile(IniXmlCopyFile(), XML_Parser::kMaxSharedFileBytes));
  if (copy && parser.Problem() == XML_Parser::ParseProblem::None && WriterShaped(copy.get())) return copy;
  Log("ini.xml: its copy " + IniXmlCopyFile() + " does not read whole; it is not used");
  return nullptr;
}

}  // namespace

void IniXml::Read() {
  // Every user of the program folder shares the file: a damaged one keeps
  // its copy aside, and what the lists are restored to is written in its
  // place at once.
  m_damage = {};
  m_salvaged.reset();
  m_missing = false;
  m_source = Record::None;
  m_tree.reset(
      XML_Parser::ParseSharedFile(IniXmlFile(), "Settings", &m_damage, XML_Parser::SharedFileRepair::LeaveToCaller));
  std::unique_ptr<XML_Parser::Tag> copy = ReadCopy();
  // The terminal never drops a user's list: a file read whole that lacks
  // a login its copy names was changed outside it (one flipped letter of a
  // login names another user).
  const std::string lacking = m_tree && !Damaged() && copy ? LoginOnlyIn(copy.get(), m_tree.get()) : std::string();
  if (m_tree && !Damaged() && (!WriterShaped(m_tree.get()) || !lacking.empty())) {
    m_damage.problem = XML_Parser::ParseProblem::Damaged;
    const platform::files::SetAsideResult aside =
        platform::files::CopyAside(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
    m_damage.kept = aside.kept;
    m_damage.error = aside.error;
    m_damage.errorNumber = aside.errorNumber;
    Log("Settings: " + IniXmlFile() +
        (lacking.empty() ? " reads as XML but not in the form it is written in (its root or a user's element is "
                           "damaged); "
                         : " lacks the screen list of " + lacking + " that its copy holds; ") +
        (aside ? "kept as " + aside.kept.string() : "it could not be set aside (" + aside.error + ")"));
  }
  if (!Damaged() && m_tree) {
    m_source = Record::File;
    // A file read whole is the last list written: an older program, or
    // one whose copy was lost, gets its copy now.
    if (!copy) WriteCopy();
  } else if (Damaged()) {
    m_tree.reset();
    // A file set aside unread (no regular file, far too long) tells nothing.
    const platform::files::FileRead read = platform::files::ReadRegularFile(IniXmlFile(), kMaxDamagedBytes);
    m_salvaged = std::make_unique<shell::SalvagedFile>(!shell::SetAsideUnread(m_damage.problem) &&
                                                               read.status == platform::files::FileRead::Status::Read
                                                           ? shell::SalvageIniXml(read.bytes)
                                                           : shell::SalvagedFile{});
    m_source = copy ? Record::Copy : Record::Salvage;
    m_tree = std::move(copy);
    Log("ini.xml: the screen lists are " +
        std::string(m_tree ? "restored from " + IniXmlCopyFile() : "salvaged from what the damaged file still tells"));
  } else if (copy) {
    m_missing = true;
    m_source = Record::Copy;
    m_tree = std::move(copy);
    Log("ini.xml: " + IniXmlFile() + " is not there; the screen lists are restored from " + IniXmlCopyFile());
  }
  const XML_Parser::Tag* sounds = m_tree ? m_tree->FindChild("Sounds") : m_salvaged ? m_salvaged->sounds : nullptr;
  if (sounds) {
    auto& s = SoundSettings::Global();
    s.sysMsg = sounds->GetChildBool("SysMsg", true);
    s.news = sounds->GetChildBool("News", true);
    s.stratOrder = sounds->GetChildBool("StratOrder", true);
  }
  if (m_missing || (Damaged() && !m_damage.kept.empty())) WriteRestored();
}

void IniXml::WriteRestored() {
  // A start after a run that never reached its close (killed, the power
  // gone) opens what this one opens, and a user who was not at the
  // terminal finds his list with what could not be restored of it.
  XML_Parser::Writer w;
  if (w.Open(IniXmlFile(), XML_Parser::kMaxSharedFileBytes)) {
    WriteBody(w, nullptr, nullptr, false);
    if (w.Close()) {
      WriteCopy();
      return;
    }
  }
  Log("ini.xml: " + IniXmlFile() + " could not be written again with the lists restored (" +
      std::string(std::strerror(w.Error())) + "); it stays as it is" +
      (m_damage.kept.empty() ? std::string() : ", its damaged copy " + m_damage.kept.string() + " is kept"));
}

void IniXml::WriteCopy() const {
  const platform::files::FileRead read =
      platform::files::ReadRegularFile(IniXmlFile(), XML_Parser::kMaxSharedFileBytes);
  platform::files::AtomicFile out;
  if (read.status == platform::files::FileRead::Status::Read && out.Open(IniXmlCopyFile()) && out.Write(read.bytes) &&
      out.Commit())
    return;
  // A copy older than the file would restore lists the trader changed
  // since: none is better.
  std::error_code ec;
  std::filesystem::remove(IniXmlCopyFile(), ec);
  Log("ini.xml: its copy " + IniXmlCopyFile() + " could not be written (" + FileErrorText(out.Error()) +
      "); there is none until the file is written again");
}

std::vector<std::string> IniXml::Logins() const {
  std::vector<std::string> logins;
  const auto add = [&logins](const std::string& login) {
    if (std::find(logins.begin(), logins.end(), login) == logins.end()) logins.push_back(login);
  };
  if (m_source == Record::Salvage) {
    for (const shell::SalvagedUser& user : m_salvaged->users) add(user.owner);
    return logins;
  }
  for (int i = 0; m_tree && i < m_tree->GetChildCount(); ++i)
    if (Named(m_tree->GetChild(i), "user")) add(m_tree->GetChild(i)->GetAttribute("login"));
  return logins;
}

std::optional<UserScreenList> IniXml::UserList(std::string_view login) const {
  switch (m_source) {
    case Record::None:
      return std::nullopt;
    case Record::File:
    case Record::Copy:
      if (const XML_Parser::Tag* user = FindUser(m_tree.get(), login)) return ListOf(user);
      return std::nullopt;
    case Record::Salvage:
      for (const shell::SalvagedUser& user : m_salvaged->users) {
        if (user.owner != login) continue;
        UserScreenList list = user.list;
        if (!user.complete) list.kept = m_damage.kept.string();
        return list;
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::vector<StoredScreen>> IniXml::UserScreenEntries(std::string_view login) const {
  std::optional<UserScreenList> list = UserList(login);
  if (!list) return std::nullopt;
  return std::move(list->screens);
}

std::optional<std::vector<std::string>> IniXml::UserScreens(std::string_view login) const {
  std::optional<std::vector<StoredScreen>> entries = UserScreenEntries(login);
  if (!entries) return std::nullopt;
  std::vector<std::string> paths;
  for (StoredScreen& entry : *entries) paths.push_back(std::move(entry.path));
  return paths;
}

const shell::SalvagedUser* IniXml::DamagedUser(std::string_view login) const {
  if (!m_salvaged) return nullptr;
  for (const shell::SalvagedUser& user : m_salvaged->users)
    if (user.owner == login) return &user;
  return nullptr;
}

std::string IniXml::Unread() const {
  if (m_source != Record::Salvage) {
    const XML_Parser::Tag* mark = m_tree ? m_tree->FindChild("unread") : nullptr;
    return mark ? mark->GetAttribute("kept") : "";
  }
  // A file cut short, or a list whose login could not be read: someone's
  // list may be gone whole.
  if (!m_salvaged->ended || !m_salvaged->ownerless.empty()) return m_damage.kept.string();
  return m_salvaged->unread;
}

std::vector<StoredScreen> IniXml::OwnerlessEntries() const {
  return m_source == Record::Salvage ? m_salvaged->ownerless : std::vector<StoredScreen>();
}

void IniXml::WriteBody(XML_Parser::Writer& w, const std::string* login, const std::vector<StoredScreen>* screens,
                       bool withNames) const {
  w.BeginElement("Velmora_Parameters");
  w.WriteLastAttribute("v", "1.0");
  const auto& s = SoundSettings::Global();
  w.OpenElement("Sounds");
  w.WriteBoolElement("SysMsg", s.sysMsg);
  w.WriteBoolElement("News", s.news);
  w.WriteBoolElement("StratOrder", s.stratOrder);
  w.CloseElement("Sounds");
  if (const std::string kept = Unread(); !kept.empty()) {
    w.BeginElement("unread");
    w.WriteAttribute("kept", kept);
    w.EndEmptyElement();
  }
  if (login) {
    UserScreenList list;
    list.screens = *screens;
    WriteUserElement(w, *login, list, withNames);
  }
  WriteOtherUsers(w, login);
  w.CloseElement("Velmora_Parameters");
}

void IniXml::WriteOtherUsers(XML_Parser::Writer& w, const std::string* login) const {
  if (m_source != Record::Salvage) {
    for (int i = 0; m_tree && i < m_tree->GetChildCount(); ++i) {
      const auto* child = m_tree->GetChild(i);
      if (Named(child, "user") && (!login || child->GetAttribute("login") != *login)) child->Write(w);
    }
    return;
  }
  // Each login's first element whose login read exactly; a list whose
  // login could not be read is nobody's to keep.
  std::vector<std::string> seen;
  if (login) seen.push_back(*login);
  for (const shell::SalvagedUser& user : m_salvaged->users) {
    if (std::find(seen.begin(), seen.end(), user.owner) != seen.end()) continue;
    seen.push_back(user.owner);
    WriteUserElement(w, user.owner, *UserList(user.owner), true);
  }
  if (!m_salvaged->ownerless.empty())
    Log("ini.xml: " + std::to_string(m_salvaged->ownerless.size()) +
        " entries of lists whose login cannot be read are left out");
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
    const std::string kept =
        Damaged() && !m_damage.kept.empty()
            ? "; the file at its place stays as it is, its damaged copy " + m_damage.kept.string() + " is kept"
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
  std::vector<StoredScreen> screens;
  for (std::size_t i = 0; i < screen_paths.size(); ++i)
    screens.push_back({screen_paths[i], i < screen_names.size() ? screen_names[i] : std::string()});
  WriteBody(w, &login, &screens, !screen_names.empty());
  if (!w.Close()) return failed("written");
  WriteCopy();
  return true;
}
