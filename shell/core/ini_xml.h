#pragma once
// "ini.xml" in the program folder: the sound switches and, per login, the
// screen files in tab order. The parsed tree is kept from start-up until
// the file is written back at shut-down, so other users keep their lists.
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

std::string IniXmlFile();  // GetAppDir + "ini.xml"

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
// order, then the others by name. Files of another login whose name starts
// with this one's and "_" (one of `others`, or an account folder under
// CACHE/ACCOUNTS) are not the login's.
std::vector<std::string> LoginScreenFiles(const std::string& login, const std::vector<std::string>& others = {});

// One screen of a login's list: its file and the name its tab showed when
// the list was written (empty when the list does not say).
struct StoredScreen {
  std::string path;
  std::string name;
  bool operator==(const StoredScreen&) const = default;
};

// A screen entry of a list that was not read whole, as far as its bytes
// go: an entry that read whole names its file and tab as written; one that
// did not has what could be read of them (a path cut short, say, or none).
struct SalvagedScreen {
  StoredScreen screen;
  bool whole = false;
};

namespace shell {
struct SalvagedFile;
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

  // Parses the file and keeps its tree (none when the file is missing or
  // damaged); the sounds go into SoundSettings::Global(), on when missing.
  // A damaged file is copied aside (one that cannot be read, such as a
  // FIFO or a file far too long, is moved aside by its name) and at once
  // written again in its place, before anything else of the start can end
  // the run: the sounds that read whole (else the defaults), every user's
  // element that reads whole on its own, and for one that does not the
  // list it was rebuilt to (RebuiltUserScreens), so a start after a run
  // that never reached its close opens what this one opens. A file whose
  // copy could not be made stays as it is.
  void Read();
  bool HasTree() const { return m_tree != nullptr; }
  const XML_Parser::Tag* Tree() const { return m_tree.get(); }
  // What Read found wrong with the file (problem None: read whole or none).
  const XML_Parser::SharedFileDamage& Damage() const { return m_damage; }
  bool Damaged() const { return m_damage.problem != XML_Parser::ParseProblem::None; }
  // The logins of the "user" elements read.
  std::vector<std::string> Logins() const;
  // Every screen file any user's list names (resolved).
  std::vector<std::string> ListedFiles() const;
  // The stored screen files of a login (resolved), or nullopt when the tree
  // has no "screens" for it.
  std::optional<std::vector<std::string>> UserScreens(std::string_view login) const;
  // The same with the names the list gives the screens.
  std::optional<std::vector<StoredScreen>> UserScreenEntries(std::string_view login) const;
  // The login's list when its own element came through whole: that of the
  // tree for a file read whole; for a damaged one, that of the login's
  // element read on its own from the file's bytes, when the damage lay
  // elsewhere (in another user's element, say, which may have cost the
  // tree every element after it). Nullopt when there is no such element
  // or it is damaged itself.
  std::optional<std::vector<StoredScreen>> WholeUserScreens(std::string_view login) const;
  // Of a damaged file, the entries of the login's first element as far as
  // its bytes read (whole or not); nullopt for a file read whole, or when
  // the bytes hold no element that names the login.
  std::optional<std::vector<SalvagedScreen>> SalvagedUserScreens(std::string_view login) const;
  // A user's element that names a login one byte away from `login` while
  // its list names the login's own screen files in the program folder and
  // none of its own (and no file of the folder is that user's), or one of
  // a damaged file whose login cannot be read at all while every screen
  // file of the program folder it names is the login's: the login's
  // element whose login the damage changed. Its login (empty when it
  // cannot be read) and list; nullopt when there is none.
  struct MisnamedList {
    std::string login;
    std::vector<StoredScreen> screens;
  };
  std::optional<MisnamedList> MisnamedUserScreens(std::string_view login) const;
  // The list a damaged element of a login is rebuilt to: its entries as
  // they read, then the login's screen files in the program folder that
  // they do not name (LoginScreenFiles).
  std::vector<StoredScreen> RebuiltUserScreens(std::string_view login) const;

  // Writes the file when there is at least one screen: the sounds, the
  // login's screens (each with its tab's name from `screen_names`, when
  // given), and every other user's element as it was; of a file not read
  // whole, those whose lists WholeUserScreens gives, so that a user whose
  // list the damage reached finds none and gets its screen files. The tree
  // stays, so the file can be written again (a close the user takes back). False when the
  // file could not be written (the old one is kept, the failure logged, and
  // `reason`, when given, names the file and the system's reason) or the
  // login cannot be written in windows-1251 (logged; `reason` stays empty).
  // A file that was not read whole and could not be set aside is never
  // written over: false, and `reason` says why.
  bool Write(const std::string& login, const std::vector<std::string>& screen_paths,
             const std::vector<std::string>& screen_names = {}, std::string* reason = nullptr);

 private:
  // The root's start tag and the sounds.
  void WriteHead(XML_Parser::Writer& w) const;
  // Every user's element but the login's (all with none); of a file not
  // read whole, those read whole on their own as they were, and each
  // damaged one whose login reads as its rebuilt list.
  void WriteOtherUsers(XML_Parser::Writer& w, const std::string* login) const;
  // A damaged file was copied aside: it is written again at once.
  void WriteAfterDamage();

  std::unique_ptr<XML_Parser::Tag> m_tree;
  XML_Parser::SharedFileDamage m_damage;
  // What a damaged file's bytes still tell, element by element.
  std::unique_ptr<shell::SalvagedFile> m_salvaged;
};

// Whether a listed file that is not there is out of reach rather than
// gone: its folder is missing, is no folder, cannot be read, or is empty,
// as a drive or a network folder that is not mounted leaves it. A file
// missing from a folder that is there with other entries is gone.
bool FileOutOfReach(const std::string& path);

// The screens at start-up when `remember` is set: the login's list. When
// the file has none for the login, or the login's own element could not be
// read whole, the login's screen files in the program folder are the
// truth: those the list lacks follow it (a damage elsewhere in the file
// leaves the list as it is, so a screen the user removed stays removed).
// Only a login without any gets the welcome screens, each saved at once as
// the user's copy; an existing copy is loaded, never replaced. A damaged
// file is told to the sink. True when at least one screen exists.
//
// A listed path that names no file (or a file listed before it) while an
// unlisted screen file of the login's, or of that path's folder, is the
// screen the entry names (the screen name its tab had, else a path one
// byte away or a file of the same name) is damage of the list: that file
// is taken, a copy of the list is kept as "ini.xml.damaged" (the next free
// name of that series) and the sink told. A file out of reach
// (FileOutOfReach) is told and kept in the list (KeepListed); one that is
// gone is left to the sink's LoadScreen, which tells and drops it.
bool ReadIniXmlScreens(const IniXml& ini, const std::string& login, bool remember, ScreenSink& screens);
