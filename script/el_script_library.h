#pragma once
// Script libraries (".tll"): several compiled script files back to back
// behind a directory, the system library "SCRIPTS/sys.tll", and the scripts
// folder: opening a compiled script by name, enumerating, existence tests,
// import and export, and the list of known function names.
//
// Library layout: "QVCS", flags 3, a 32-bit count, then per entry its file
// name (text, with extension) and a 32-bit offset counted from the end of
// the directory; the entries; the 8-byte end record. Names are compared
// without case, in the directory and in the scripts folder alike.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/el_library_file.h"
#include "script/el_word_trie.h"

namespace script {

class EL_ScriptLibrary : public EL_LibraryReader {
 public:
  // Opens a library and selects `entryName` (none when empty).
  // EL_DeserializationError when it is no sound library or lacks the entry.
  EL_ScriptLibrary(const std::filesystem::path& path, std::string_view entryName);
  // The same over bytes in memory (tests, fuzzing).
  EL_ScriptLibrary(std::string bytes, std::string_view entryName);

  // Positions the reader at the entry's contents (its flags become the
  // reader's), so the kind readers read it as a single file.
  void SelectEntry(std::string_view entryFileName);
  bool Contains(std::string_view entryFileName) const;
  void Rewind() { m_current = -1; }
  bool NextEntry();
  const std::string& EntryFileName() const;
  std::string EntryName() const;  // before the first "."
  const std::vector<std::string>& EntryFileNames() const { return m_names; }
  // The stored bytes of an entry (to its successor or the end of the file).
  std::string ReadEntryBytes(std::string_view entryFileName);

  // Reads every entry whole, as its kind is read when it is used (its tree
  // to the end record), and the library's end record after the last:
  // EL_DeserializationError at the first damage. A library that opens may
  // still be cut or damaged inside an entry; this finds it.
  void CheckWhole();

  // Copies entries into the scripts folder. Asks before replacing a script
  // unless `overwriteSilently`, never replaces a system script, and writes
  // only names that are valid script names with a script extension (others
  // are skipped with an error box). Returns the names written.
  std::vector<std::string> ImportEntries(const std::vector<std::string>& entryFileNames, bool overwriteSilently);

 private:
  void ReadDirectory(std::string_view entryName);
  std::size_t OffsetOf(const std::string& upperName) const;

  std::vector<std::string> m_names;              // as stored, in directory order
  std::map<std::string, std::size_t> m_offsets;  // upper-case name -> offset
  std::map<std::string, std::string> m_next;     // upper-case name -> the next one ("" after the last)
  std::size_t m_entriesStart = 0;
  int m_current = -1;
};

// The system library of the scripts folder ("sys.tll" in any case).
class EL_SystemLibrary : public EL_ScriptLibrary {
 public:
  explicit EL_SystemLibrary(std::string_view entryName);
};

class EL_ScriptLibraryWriter : public EL_LibraryWriter {
 public:
  explicit EL_ScriptLibraryWriter(std::filesystem::path path) : EL_LibraryWriter(std::move(path), EL_FlagLibrary) {}
  // Writes the directory and the named files of the scripts folder (or its
  // `subFolder`), each flagged as copied from a library, with or without
  // its source. EL_DeserializationError when a file cannot be read.
  void WriteEntries(const std::vector<std::string>& fileNames, bool withSources, const std::string& subFolder = {});
  // The same for files anywhere; each entry is named by its file name.
  void WriteFiles(const std::vector<std::filesystem::path>& files, bool withSources);
  // The same for compiled files held in memory, each under its entry name
  // (with its extension). EL_DeserializationError when one is no compiled
  // script file.
  struct Entry {
    std::string fileName;
    std::string bytes;
  };
  void WriteCompiled(const std::vector<Entry>& entries, bool withSources);
};

// Visits the scripts of one extension: entries of the system library, then
// files of the scripts folder.
class EL_ScriptVisitor {
 public:
  virtual ~EL_ScriptVisitor() = default;
  virtual void OnLibraryEntry(EL_ScriptLibrary& library, const std::string& entryFileName) = 0;
  virtual void OnFile(const std::filesystem::path& file) = 0;
};

// The program folder's "SCRIPTS", unless a tool set another.
std::filesystem::path EL_ScriptsFolder();
void EL_SetScriptsFolder(std::filesystem::path folder);
// A compiled script by name: the scripts folder's file first, else the
// system library's entry; none when neither exists.
std::unique_ptr<EL_LibraryReader> EL_OpenCompiledScript(std::string_view name, std::string_view extension);
void EL_EnumScripts(std::string_view extension, EL_ScriptVisitor& visitor);
bool EL_ScriptFileExists(std::string_view fileName);
bool EL_IsSystemScript(std::string_view fileName);
bool EL_ScriptExists(std::string_view fileName);
// Not empty, a letter or "_" first, then letters, digits or "_".
bool EL_IsValidScriptName(std::string_view name);
// A folder takes file names of at most EL_MaxFileNameBytes bytes (UTF-8):
// whether the file of a script of that name and extension is one, and the
// user's text saying that the name passes the limit (in bytes of the name).
inline constexpr std::size_t EL_MaxFileNameBytes = 255;
bool EL_ScriptNameFits(std::string_view name, std::string_view extension);
std::string EL_NameTooLongText(std::string_view extension);
// The check a script's name passes wherever it enters the program, typed
// or read: none when a script of that name and extension can be saved
// under it, else the trader's words for why not (inadmissible symbols, or
// too long).
std::optional<std::string> EL_ScriptNameProblem(std::string_view name, std::string_view extension);
// Refills the set with the system library's functions and the folder's
// ".ftl" files.
void EL_RefreshFunctionNames(EL_SharedWordTrie& names);

// What EL_InstallSystemLibrary found in the scripts folder and did there.
struct EL_SystemLibraryInstall {
  // The folder holds the program's library (or, where another is kept, the
  // regular file that was there).
  bool ok = false;
  // For the log: what stood there and what became of it, or why nothing
  // could be put there. Empty when the program's copy was there already.
  std::string report;
  // Why the program's copy could not be written: the system's error number
  // (0 when it was, or for another reason).
  int error = 0;
  explicit operator bool() const { return ok; }
};

// Puts the product's system library (its bytes) into the scripts folder as
// "sys.tll": when there is none, or, with `replaceOther`, when the one there
// differs (the program's own copy always wins; the user never edits it).
// Whatever is there and is no regular file (a folder, a FIFO, a device, a
// broken link) is replaced in either case; a folder that is not empty
// cannot be, and is reported. Only a regular file as long as the program's
// copy is read to compare it. Written through a temporary file. Never
// throws.
EL_SystemLibraryInstall EL_InstallSystemLibrary(std::string_view bytes, bool replaceOther);
// What the trader is told of a library that could not be installed: where
// it should be and why not (a folder holding files, or the system's reason
// the file could not be written, such as a full disk).
std::string EL_SystemLibraryNotInstalledText(const EL_SystemLibraryInstall& done);

// Why the system library in the scripts folder cannot be used ("... is a
// folder, not a library", "... is damaged": it does not open, or an entry
// of it cannot be read whole), or nullopt when it is sound or there is
// none: harnesses that keep the library they find say so instead of
// reporting each of its functions unknown.
std::optional<std::string> EL_SystemLibraryProblem();

}  // namespace script
