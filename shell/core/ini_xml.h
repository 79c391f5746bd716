#pragma once
// "ini.xml" in the program folder: the sound switches and, per login, the
// screen files in tab order. The parsed tree is kept from start-up until
// the file is written back at shut-down, so other users keep their lists.
//
// Beside it the terminal keeps "ini.xml.copy", the same bytes written the
// same way each time the file is written: the last lists written, exactly.
// Where "ini.xml" does not read whole (or is gone) the lists come from the
// copy; only where no copy reads either are they salvaged from what the
// damaged bytes tell for certain, and the rest is told.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"

namespace XML_Parser {
class Writer;
}  // namespace XML_Parser

std::string IniXmlFile();      // GetAppDir + "ini.xml"
std::string IniXmlCopyFile();  // GetAppDir + "ini.xml.copy"

// A screen path as stored: relative to the program folder or not.
struct StoredPath {
  std::string text;
  bool relative = false;
};

// How a screen's path is stored. Here the folder is removed when it is the
// path's beginning (compared case for case, since file names are). With
// `windows_rules` the old program's way: path and folder lower-cased, and
// every occurrence of the folder removed when the path begins with it.
StoredPath MakeRelativePath(std::string_view path, std::string_view folder, bool windows_rules = false);

// The file a stored path names: '\' read as '/', a relative one under
// GetAppDir.
std::string ResolveStoredPath(std::string_view text, bool relative);

// The welcome screens, in order, and the user's copy of one
// (GetAppDir + login + "_" + file, the login made a safe file name).
const std::vector<std::string>& WelcomeScreenFiles();
std::string WelcomeCopyPath(const std::string& login, const std::string& file);

// The login's own screen files in the program folder (login + "_" ...
// ".scr", the login made a safe file name): the welcome copies in their
// order, then the others by name. A file whose name begins with a longer
// login and "_" is that login's: a login of `others`, one with an account
// folder under CACHE/ACCOUNTS, or one with a welcome copy in the folder
// (LONGER_WelcomeN.scr).
std::vector<std::string> LoginScreenFiles(const std::string& login, const std::vector<std::string>& others = {});

// One screen of a login's list: its file and the name its tab showed when
// the list was written (empty when the list does not say).
struct StoredScreen {
  std::string path;
  std::string name;
  bool operator==(const StoredScreen&) const = default;
};

// A login's screen list as the settings file gives it.
struct UserScreenList {
  // The entries that are certain, in tab order.
  std::vector<StoredScreen> screens;
  // Salvaged from a damaged file of which no exact record was kept: the
  // login's own screen files follow the entries, and what could not be
  // restored is told: `lost` names each entry that could not be (as far as
  // it reads: a path cut short, a tab name alone), `cut` says the list
  // broke off before its end (what came after is unknown), `kept` is the
  // damaged file's copy. A list written at once after the salvage carries
  // these, so a user who was not the one at the terminal hears them at his
  // next start.
  bool salvaged = false;
  std::vector<StoredScreen> lost;
  bool cut = false;
  std::string kept;
};

namespace shell {
struct SalvagedFile;
struct SalvagedUser;
}  // namespace shell

// What the screen list of the application does for the settings file.
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  // Loads a screen file and appends it; false when no layout was read. A
  // file of the user's (`keepPlace`) that is there but cannot be read is
  // appended all the same, as a screen that keeps its place in the list
  // and its file as it is; one that is not there at all is left out, and
  // the user told so (`name`, the name the list gives it, names it); a
  // welcome file that cannot be read is left out.
  virtual bool LoadScreen(const std::string& path, const std::string& name, bool keepPlace) = 0;
  // Saves the screen appended last under a new path, which becomes its own.
  virtual void SaveLastScreenAs(const std::string& path) = 0;
  // A welcome screen the program folder lacks (it could not be written
  // there), from the program's own bytes: appended with `path` as its
  // file, which is written at once when it can be, else at the screen's
  // next save, shown or not. False when the bytes give no layout.
  virtual bool LoadScreenBytes(const std::string& bytes, const std::string& path) = 0;
  // A listed screen whose file is out of reach for this start (see
  // FileOutOfReach): it is left out of this run and keeps its place in the
  // list, `position` in the list as read, when the list is written.
  virtual void KeepListed(const StoredScreen& entry, std::size_t position) = 0;
  virtual std::size_t ScreenCount() const = 0;
  // A text for the trader about the settings file (in Russian).
  virtual void Notice(const std::string& text) = 0;
};

class IniXml {
 public:
  IniXml();
  ~IniXml();

  // Where the lists come from.
  enum class Record {
    None,     // no file and no copy: nobody has a list
    File,     // "ini.xml", read whole
    Copy,     // "ini.xml" did not read whole or is gone: its copy
    Salvage,  // neither reads whole: what the damaged bytes tell
  };

  // Parses the file and its copy; the sounds go into
  // SoundSettings::Global(), on when missing. A file read whole is the
  // record, and the copy is made when there is none that reads; one that
  // lacks a login its copy names (the terminal never drops a list) counts
  // as damaged. A damaged
  // file is copied aside (one that cannot be read, such as a FIFO or a
  // file far too long, is moved aside by its name) and at once written
  // again in its place, before anything else of the start can end the
  // run, with the copy's lists or, without one, with what was salvaged;
  // a file that is gone while its copy is there is written again from the
  // copy. A damaged file whose copy could not be made stays as it is.
  void Read();
  Record Source() const { return m_source; }
  // What Read found wrong with the file (problem None: read whole or none).
  const XML_Parser::SharedFileDamage& Damage() const { return m_damage; }
  bool Damaged() const { return m_damage.problem != XML_Parser::ParseProblem::None; }
  // The file was not there and its copy took its place.
  bool Missing() const { return m_missing; }
  // The logins the record names.
  std::vector<std::string> Logins() const;
  // The login's list: its first "user" element of the record; nullopt when
  // none names it.
  std::optional<UserScreenList> UserList(std::string_view login) const;
  // The certain entries of UserList.
  std::optional<std::vector<StoredScreen>> UserScreenEntries(std::string_view login) const;
  std::optional<std::vector<std::string>> UserScreens(std::string_view login) const;
  // Of a file not read whole: the login's first element as far as its
  // bytes read exactly (what differs from the copy is told from it).
  const shell::SalvagedUser* DamagedUser(std::string_view login) const;
  // Of a salvaged file: the entries of lists whose login could not be read.
  std::vector<StoredScreen> OwnerlessEntries() const;
  // Where a damaged file was kept when a salvage without a copy may have
  // lost lists whole (the file was cut short, or a list's login could not
  // be read); empty otherwise. The file written from then on carries it,
  // so a login that finds no list of its own is told.
  std::string Unread() const;

  // Writes the file, then its copy, when there is at least one screen: the
  // sounds, the login's screens (each with its tab's name from
  // `screen_names`, when given), and every other user's list as the record
  // holds it. The tree stays, so the file can be written again (a close
  // the user takes back). False when the file could not be written (the
  // old one is kept, the failure logged, and `reason`, when given, names
  // the file and the system's reason) or the login cannot be written in
  // windows-1251 (logged; `reason` stays empty). A file that was not read
  // whole and could not be set aside is never written over: false, and
  // `reason` says why. A copy that cannot be written is removed, so none
  // ever holds an older list than the file.
  bool Write(const std::string& login, const std::vector<std::string>& screen_paths,
             const std::vector<std::string>& screen_names = {}, std::string* reason = nullptr);

 private:
  // The whole file: the root's start tag, the sounds, `login`'s list (when
  // given) and every other user's.
  void WriteBody(XML_Parser::Writer& w, const std::string* login, const std::vector<StoredScreen>* screens,
                 bool withNames) const;
  void WriteOtherUsers(XML_Parser::Writer& w, const std::string* login) const;
  // Writes the copy from the file's bytes; removes it when that fails.
  void WriteCopy() const;
  // A damaged or missing file was restored: it is written again at once.
  void WriteRestored();

  Record m_source = Record::None;
  // The record's tree: the file's, or the copy's.
  std::unique_ptr<XML_Parser::Tag> m_tree;
  XML_Parser::SharedFileDamage m_damage;
  bool m_missing = false;
  // What a damaged file's bytes tell.
  std::unique_ptr<shell::SalvagedFile> m_salvaged;
};

// Whether a listed file that is not there is out of reach rather than
// gone: its folder is missing, is no folder, cannot be read, or is empty,
// as a drive or a network folder that is not mounted leaves it. A file
// missing from a folder that is there with other entries is gone.
bool FileOutOfReach(const std::string& path);

// The screens at start-up when `remember` is set: the login's list as the
// record gives it; a listed file that is gone is left to the sink's
// LoadScreen, which tells and drops it; one out of reach (FileOutOfReach)
// is told and kept in the list (KeepListed). A list salvaged from a
// damaged file is followed by the login's own screen files it does not
// name, and every entry that could not be restored is named. A login
// without a list gets its own screen files, told, or else the welcome
// screens, each saved at once as the user's copy (an existing copy is
// loaded, never replaced; one the program folder lacks comes from the
// program's own bytes). Whatever was restored other than from the file
// read whole is told to the sink. True when at least one screen exists.
bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens);

// After the list was written: the files no tab holds any more (`left`:
// removed screens' files, files replaced by "Save as" or "Load...") that
// are the login's own screen files in the program folder, and that no
// screen has open again (`open`), are set aside as "<file>.deleted" (the
// next free name of that series), so that no list rebuilt from the
// login's files brings them back.
void SetLeftScreenFilesAside(const IniXml& ini, const std::string& login, const std::vector<std::string>& left,
                             const std::function<bool(const std::string&)>& open);
