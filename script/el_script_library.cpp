/*
 * Opens, checks, imports and writes script libraries, and finds compiled scripts in the scripts
 * folder or its system library. Opening reads the directory into maps keyed by upper-case name;
 * SelectEntry then moves the same inherited reader to one entry, whose flags replace the
 * library's. Unsound input ends in EL_DeserializationError, which several of the folder functions
 * catch so that an unusable system library counts as absent. The writer goes the other way,
 * patching offsets in once they are known. Installing checks the program's bytes whole before
 * touching the folder, whose path is shared state behind a mutex.
 */
#include "script/el_script_library.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/folder_case.h"
#include "platform/files/read_file.h"
#include "platform/paths/paths.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "script/el_script.h"

namespace script {

namespace {

// Being [[noreturn]], it lets a caller such as OffsetOf carry on after a failed check without a
// dummy return.
[[noreturn]] void Damaged() { throw EL_DeserializationError(); }

std::string Upper(std::string_view s) { return platform::text::UpperCase(s); }

// The extension from the last ".", upper-cased.
std::string UpperExtension(std::string_view fileName) {
  // The dot stays in the result: "a.b.ftl" gives ".FTL", so an extension compared with it must
  // carry its dot too.
  const auto dot = fileName.rfind('.');
  return dot == std::string_view::npos ? std::string() : Upper(fileName.substr(dot));
}

bool IsScriptFileName(std::string_view fileName) {
  // Splits at the first dot, unlike UpperExtension. "a.b.ftl" is refused because its extension
  // comes out as ".B.FTL", and "../x.ftl" because nothing stands before the first dot. A path
  // separator fails in either half, so an accepted name stays a single folder entry.
  const auto dot = fileName.find('.');
  if (dot == std::string_view::npos || !EL_IsValidScriptName(fileName.substr(0, dot))) return false;
  const std::string ext = Upper(fileName.substr(dot));
  return ext == ".FTL" || ext == ".ITL" || ext == ".STL" || ext == ".QVS";
}

// Without a system library there is no system script to protect.
bool IsSystemScriptOrNone(std::string_view fileName) {
  try {
    return EL_IsSystemScript(fileName);
  } catch (const EL_DeserializationError&) {
    return false;
  }
}

}  // namespace

// ---- reading a library

EL_ScriptLibrary::EL_ScriptLibrary(const std::filesystem::path& path, std::string_view entryName)
    : EL_LibraryReader(path) {
  ReadDirectory(entryName);
}

EL_ScriptLibrary::EL_ScriptLibrary(std::string bytes, std::string_view entryName)
    : EL_LibraryReader(std::move(bytes)) {
  ReadDirectory(entryName);
}

// Needs the file header already read by the base constructor: the flags are tested at once and the
// next integer is taken as the entry count.
void EL_ScriptLibrary::ReadDirectory(std::string_view entryName) {
  if (!HasFlags(EL_FlagLibrary)) Damaged();
  // Tested against the bytes left before the loop starts, so a wild count is refused early: with
  // 80 bytes left, at most 10 entries pass.
  const int32_t count = ReadInt();
  // Each directory entry takes at least 8 bytes.
  if (count < 0 || static_cast<std::size_t>(count) > Left() / 8) Damaged();
  std::string previous;
  for (int32_t i = 0; i < count; ++i) {
    std::string name = ReadString();
    const int32_t offset = ReadInt();
    if (offset < 0) Damaged();
    const std::string upper = Upper(name);
    // emplace refuses a second name that differs only in case, such as "A.ftl" after "a.FTL",
    // since lookups could not tell the two apart.
    if (!m_offsets.emplace(upper, static_cast<std::size_t>(offset)).second) Damaged();
    // Links each name to its successor, which later gives the entry's end. Names A, B, C leave A
    // to B and B to C here, and C to "" after the loop.
    if (i > 0) m_next[previous] = upper;
    previous = upper;
    m_names.push_back(std::move(name));
  }
  if (count > 0) m_next[previous] = "";
  // Offsets count from this position, so it is taken after the last directory field and before
  // SelectEntry moves the reader.
  m_entriesStart = Position();
  SelectEntry(entryName);
}

// Expects a name already upper-cased. An unknown name counts as damage, which is how selecting an
// entry the library lacks comes to throw.
std::size_t EL_ScriptLibrary::OffsetOf(const std::string& upperName) const {
  const auto it = m_offsets.find(upperName);
  if (it == m_offsets.end()) Damaged();
  return it->second;
}

void EL_ScriptLibrary::SelectEntry(std::string_view entryFileName) {
  // With no entry named, the reader stays behind the directory with the library's own flags, which
  // suits callers that just want the names.
  if (entryFileName.empty()) return;
  const std::size_t offset = OffsetOf(Upper(entryFileName));
  // Subtracting instead of adding keeps a large offset from overflowing the sum. m_entriesStart is
  // a position already reached in the data, so the difference does not wrap.
  if (offset > Size() - m_entriesStart) Damaged();
  Seek(m_entriesStart + offset);
  // From here HasFlags answers for the entry and no longer for the library. m_current is
  // untouched, so EntryFileName follows NextEntry and not a direct SelectEntry.
  ReadHeader();
}

bool EL_ScriptLibrary::Contains(std::string_view entryFileName) const {
  return m_offsets.count(Upper(entryFileName)) != 0;
}

bool EL_ScriptLibrary::NextEntry() {
  // With two entries m_current goes from -1 to 0 to 1; the next call sets it to 2 and returns
  // false, as do further calls until Rewind. The cast matters: compared as unsigned, the
  // arithmetic on -1 would be easy to break.
  if (m_current + 1 >= static_cast<int>(m_names.size())) {
    m_current = static_cast<int>(m_names.size());
    return false;
  }
  ++m_current;
  SelectEntry(m_names[m_current]);
  return true;
}

const std::string& EL_ScriptLibrary::EntryFileName() const {
  // Static, so the reference returned before the first entry or past the last one stays valid.
  static const std::string none;
  if (m_current < 0 || m_current >= static_cast<int>(m_names.size())) return none;
  return m_names[m_current];
}

std::string EL_ScriptLibrary::EntryName() const {
  const std::string& file = EntryFileName();
  return file.substr(0, file.find('.'));
}

std::string EL_ScriptLibrary::ReadEntryBytes(std::string_view entryFileName) {
  const std::string upper = Upper(entryFileName);
  // OffsetOf comes before the m_next lookup on purpose: it throws for an unknown name, where
  // operator[] would quietly add an empty link.
  const std::size_t begin = m_entriesStart + OffsetOf(upper);
  const std::string& next = m_next[upper];
  const std::size_t end = next.empty() ? Size() : m_entriesStart + OffsetOf(next);
  // The successor comes from directory order, not from sorted offsets, so offsets that run
  // backwards give begin past end and are refused.
  if (begin > end || end > Size()) Damaged();
  Seek(begin);
  return ReadBytes(end - begin);
}

namespace {

// One entry's bytes read as its kind is: the header, the source, the
// settings, the tree to its end record (or the end record alone), and
// nothing after. A script's tree is named as its entry is.
void CheckEntry(const std::string& fileName, std::string bytes) {
  if (!IsScriptFileName(fileName)) Damaged();
  EL_LibraryReader entry(std::move(bytes));
  // The strategy and signal flags are tested before the two low bits, so such an entry is read as
  // that kind whatever those bits hold. The low bits are then compared as one value, so another
  // combination of them does not pass for an indicator or function.
  bool tree = entry.HasFlags(EL_FlagTree);
  if (entry.HasFlags(EL_FlagStrategy)) {
    entry.ReadInt();  // reserved
    entry.ReadString();
    entry.ReadStringList();
    // A strategy must end in the bare end record below, even when its tree flag is set.
    tree = false;
  } else if (entry.HasFlags(EL_FlagSignal)) {
    EL_SignalInfo info;
    entry.ReadSignal(info, nullptr, false);
  } else if ((entry.Flags() & 3) == EL_FlagIndicator) {
    EL_IndicatorSettings settings;
    entry.ReadIndicator(settings, nullptr, false);
  } else if ((entry.Flags() & 3) == EL_FlagFunction) {
    EL_FunctionInfo info;
    entry.ReadFunction(info, nullptr, false);
  } else {
    Damaged();
  }
  // A tree must reach its own end record, reported through `ended`, and carry the entry's name
  // without regard to case. Without a tree, two zero integers, the 8-byte end record, must follow
  // the settings.
  if (tree) {
    bool ended = false;
    const std::unique_ptr<ELang_Script> root = entry.ReadTree(&ended);
    if (!root || !ended) Damaged();
    if (Upper(root->Name().Text()) != Upper(fileName.substr(0, fileName.find('.')))) Damaged();
  } else if (entry.ReadInt() != 0 || entry.ReadInt() != 0) {
    Damaged();
  }
  // Bytes left over mean the entry's length in the directory and its contents disagree.
  if (entry.Left() != 0) Damaged();
}

}  // namespace

void EL_ScriptLibrary::CheckWhole() {
  // The library's own end record closes the file.
  if (Size() < m_entriesStart + 8) Damaged();
  // Cannot wrap, as the size was just found to be at least 8. Used in place of Size() as the last
  // entry's end, so that the closing record is not taken for part of the entry.
  const std::size_t entriesEnd = Size() - 8;
  Seek(entriesEnd);
  if (ReadInt() != 0 || ReadInt() != 0) Damaged();
  // The entries lie back to back in directory order, the first at 0.
  std::size_t begin = m_entriesStart;
  for (std::size_t i = 0; i < m_names.size(); ++i) {
    const std::string upper = Upper(m_names[i]);
    // Refuses gaps and overlaps. If the first entry holds 100 bytes, it must have offset 0 and the
    // second offset 100.
    if (m_entriesStart + OffsetOf(upper) != begin) Damaged();
    const std::string& next = m_next[upper];
    const std::size_t end = next.empty() ? entriesEnd : m_entriesStart + OffsetOf(next);
    // An entry of no bytes is refused here as well, so `begin` grows with each pass.
    if (end <= begin || end > entriesEnd) Damaged();
    Seek(begin);
    CheckEntry(m_names[i], ReadBytes(end - begin));
    begin = end;
  }
  // After a loop with entries this holds already. It matters for an empty library, where the end
  // record must follow the directory directly.
  if (begin != entriesEnd) Damaged();
  // The checks moved the reader about, so stepping through the entries starts again from the
  // first.
  m_current = -1;
}

std::vector<std::string> EL_ScriptLibrary::ImportEntries(const std::vector<std::string>& entryFileNames,
                                                         bool overwriteSilently) {
  const auto folder = EL_ScriptsFolder();
  std::vector<std::string> written;
  for (const auto& name : entryFileNames) {
    // The name comes from a file that may have come from anywhere: only a
    // plain script file name may become a file of the scripts folder.
    if (!IsScriptFileName(name)) {
      platform::ui::ShowNotice(name,
                               LocalizedText("Недопустимое имя скрипта в библиотеке", "Invalid script name in the library"),
                               platform::ui::NoticeKind::Error);
      continue;
    }
    // Declining leaves this script as it is and goes on with the next name; the import is not
    // cancelled.
    if (!overwriteSilently && EL_ScriptFileExists(name) &&
        platform::ui::AskQuestion(name,
                                  LocalizedText("Такой скрипт уже существует. Заменить?",
                                                "Such indicator already exists. Overwrite?"),
                                  platform::ui::QuestionButtons::YesNo) != platform::ui::BoxAnswer::Yes)
      continue;
    // Tested even with `overwriteSilently`, which drops the notice but not the protection.
    if (IsSystemScriptOrNone(name)) {
      if (!overwriteSilently)
        platform::ui::ShowNotice(name,
                                 LocalizedText("Нельзя заменить системный скрипт. Сделайте копию.",
                                               "You can not overwrite a system script! Make a copy."),
                                 platform::ui::NoticeKind::Error);
      continue;
    }
    // Read before the target is opened for writing, so a name the library lacks throws while the
    // script in the folder is still untouched.
    const std::string bytes = ReadEntryBytes(name);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::optional<std::filesystem::path> path = platform::files::PathForWriting(folder, name);
    // A failed write ends the whole import. Scripts written earlier in the same call stay in the
    // folder, but their names are not returned.
    if (!path || !platform::files::ReplaceFileContents(*path, bytes)) throw EL_SerializationError();
    written.push_back(name);
  }
  return written;
}

EL_SystemLibrary::EL_SystemLibrary(std::string_view entryName)
    : EL_ScriptLibrary(
          [] {
            // The path must be known before the base class is built, hence the lambda. A library
            // that is not there throws the same exception as a damaged one, so callers handle both
            // with one catch.
            auto path = platform::files::FindInFolder(EL_ScriptsFolder(), std::string("sys") + EL_LibraryFileExt());
            if (!path) Damaged();
            return *path;
          }(),
          entryName) {}

// ---- writing a library

void EL_ScriptLibraryWriter::WriteEntries(const std::vector<std::string>& fileNames, bool withSources,
                                          const std::string& subFolder) {
  const auto folder = subFolder.empty() ? EL_ScriptsFolder() : EL_ScriptsFolder() / subFolder;
  std::vector<std::filesystem::path> files;
  for (const auto& name : fileNames) {
    // The file found may differ in case from the name asked for. When none is found the plain path
    // is passed on, leaving the failure to the reader that opens it.
    auto path = platform::files::FindInFolder(folder, name);
    files.push_back(path ? *path : folder / name);
  }
  WriteFiles(files, withSources);
}

void EL_ScriptLibraryWriter::WriteFiles(const std::vector<std::filesystem::path>& files, bool withSources) {
  std::vector<Entry> entries;
  // All files are loaded before WriteCompiled puts out the count, so an unreadable one throws
  // before any of the directory is written.
  for (const auto& file : files) entries.push_back({file.filename().string(), EL_LibraryReader(file).Bytes()});
  WriteCompiled(entries, withSources);
}

void EL_ScriptLibraryWriter::WriteCompiled(const std::vector<Entry>& entries, bool withSources) {
  WriteInt(static_cast<int32_t>(entries.size()));
  std::vector<std::size_t> offsetPositions;
  for (const auto& entry : entries) {
    WriteString(entry.fileName);
    // An entry's offset is unknown until the entries before it are written, so a zero holds its
    // place and its position is kept for PatchInt.
    offsetPositions.push_back(Position());
    WriteInt(0);
  }
  const std::size_t entriesStart = Position();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Relative to the end of the directory, as ReadDirectory expects: the first entry gets 0, and
    // the second the length of the first as written here, which is shorter than its file when the
    // source is dropped.
    PatchInt(offsetPositions[i], static_cast<int32_t>(Position() - entriesStart));
    EL_LibraryReader file(entries[i].bytes);
    uint32_t flags = file.Flags() | EL_FlagFromLibrary;
    std::string source;
    const bool hadSource = file.HasFlags(EL_FlagSource);
    // The source must be read even when it will be dropped, because ReadRest copies from wherever
    // the reader stands.
    if (hadSource) source = file.ReadString();
    // The flag has to go together with the text, or a reader would take the bytes that follow for
    // a source.
    if (!withSources) flags &= ~static_cast<uint32_t>(EL_FlagSource);
    WriteDword(EL_FileMagic);
    WriteDword(flags);
    if (withSources && hadSource) WriteString(source);
    // Settings, tree and end record are copied as they are; the header and source are the parts
    // written anew.
    WriteRaw(file.ReadRest());
  }
}

// ---- the scripts folder

namespace {
// Guards g_folder, where an empty path means that the platform's scripts folder is used.
std::mutex g_folderLock;
std::filesystem::path g_folder;
}  // namespace

std::filesystem::path EL_ScriptsFolder() {
  {
    std::lock_guard lock(g_folderLock);
    // Returned as a copy made under the lock, so a later EL_SetScriptsFolder cannot change the
    // path in a caller's hands.
    if (!g_folder.empty()) return g_folder;
  }
  return platform::paths::ScriptsFolder();
}

void EL_SetScriptsFolder(std::filesystem::path folder) {
  std::lock_guard lock(g_folderLock);
  g_folder = std::move(folder);
}

std::unique_ptr<EL_LibraryReader> EL_OpenCompiledScript(std::string_view name, std::string_view extension) {
  const std::string fileName = std::string(name) + std::string(extension);
  if (auto path = platform::files::FindInFolder(EL_ScriptsFolder(), fileName))
    return std::make_unique<EL_LibraryReader>(*path);
  // Reached when the folder has no such file. Null then means the system library opened but lacks
  // the entry; if it cannot be opened, its EL_DeserializationError goes on to the caller.
  auto library = std::make_unique<EL_SystemLibrary>("");
  if (!library->Contains(fileName)) return nullptr;
  library->SelectEntry(fileName);
  return library;
}

void EL_EnumScripts(std::string_view extension, EL_ScriptVisitor& visitor) {
  // A missing or damaged system library has no entries to visit; the
  // scripts folder's files are visited all the same.
  std::unique_ptr<EL_SystemLibrary> library;
  try {
    library = std::make_unique<EL_SystemLibrary>("");
  } catch (const EL_DeserializationError&) {
  }
  const std::string wanted = Upper(extension);
  if (library) {
    // The visitor gets the library unpositioned and calls SelectEntry itself to read an entry. A
    // script present both here and in the folder is visited twice, once through each method.
    const std::vector<std::string> names = library->EntryFileNames();
    for (const auto& name : names)
      if (UpperExtension(name) == wanted) visitor.OnLibraryEntry(*library, name);
  }
  for (const auto& file : platform::files::FilesWithExtension(EL_ScriptsFolder(), extension)) visitor.OnFile(file);
}

bool EL_ScriptFileExists(std::string_view fileName) {
  return platform::files::FindInFolder(EL_ScriptsFolder(), fileName).has_value();
}

// Opens the library afresh on each call, and throws EL_DeserializationError when there is none to
// open; EL_ScriptExists turns that into false.
bool EL_IsSystemScript(std::string_view fileName) { return EL_SystemLibrary("").Contains(fileName); }

bool EL_ScriptExists(std::string_view fileName) {
  if (EL_ScriptFileExists(fileName)) return true;
  try {
    return EL_IsSystemScript(fileName);
  } catch (const EL_DeserializationError&) {
    return false;
  }
}

bool EL_IsValidScriptName(std::string_view name) {
  // Plain ASCII ranges, independent of the locale: bytes of a non-ASCII UTF-8 letter are refused.
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

bool EL_ScriptNameFits(std::string_view name, std::string_view extension) {
  return name.size() + extension.size() <= EL_MaxFileNameBytes;
}

std::string EL_NameTooLongText(std::string_view extension) {
  // The inner minimum keeps the unsigned subtraction from wrapping when the extension alone passes
  // the limit. For ".ftl" the result is 255 - 4 = 251.
  const std::size_t most = EL_MaxFileNameBytes - std::min(extension.size(), EL_MaxFileNameBytes);
  return platform::text::FormatC(
      LocalizedText("Слишком длинное имя: не более %zu байт (имя файла с расширением \"%s\" — не более %zu байт)",
                    "The name is too long: at most %zu bytes (the file name with its extension \"%s\" at most %zu)")
          .c_str(),
      most, std::string(extension).c_str(), EL_MaxFileNameBytes);
}

std::optional<std::string> EL_ScriptNameProblem(std::string_view name, std::string_view extension) {
  // Symbols are judged first, so a name that is both inadmissible and too long is reported for its
  // symbols.
  if (!EL_IsValidScriptName(name)) return LocalizedText("Имя содержит недопустимые символы", "Inadmissible symbols in the name.");
  if (!EL_ScriptNameFits(name, extension)) return EL_NameTooLongText(extension);
  return std::nullopt;
}

void EL_RefreshFunctionNames(EL_SharedWordTrie& names) {
  std::vector<std::string> words;
  try {
    EL_SystemLibrary library("");
    // NextEntry takes over the entry's flags, so HasFlags in the loop asks about the entry and not
    // the library.
    while (library.NextEntry())
      if (library.HasFlags(EL_FlagFunction)) words.push_back(library.EntryName());
  } catch (const EL_DeserializationError&) {
    // A missing or damaged system library adds nothing.
  }
  for (const auto& file : platform::files::FilesWithExtension(EL_ScriptsFolder(), EL_FunctionFileExt()))
    words.push_back(file.stem().string());
  // One call with names from both sources, so the set is not refilled in two steps.
  names.Replace(words);
}

namespace {

std::string SystemLibraryFileName() { return std::string("sys") + EL_LibraryFileExt(); }

// What stands at `path`, in words for the log, through a link too.
struct FolderEntry {
  std::string kind;      // "a file", "a folder", "a FIFO", "a link to a device", ...
  bool regular = false;  // a regular file, or a link to one
  bool folder = false;   // a folder itself, not a link to one
};

FolderEntry Examine(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // symlink_status looks at the link itself and status at what it leads to. A broken link thus
  // becomes "a link to nothing", with both `regular` and `folder` false.
  const fs::file_status own = fs::symlink_status(path, ec);
  const bool link = fs::is_symlink(own);
  const fs::file_status target = link ? fs::status(path, ec) : own;
  FolderEntry entry;
  switch (target.type()) {
    case fs::file_type::regular: entry.kind = "a file"; break;
    case fs::file_type::directory: entry.kind = "a folder"; break;
    case fs::file_type::fifo: entry.kind = "a FIFO"; break;
    case fs::file_type::character:
    case fs::file_type::block: entry.kind = "a device"; break;
    case fs::file_type::socket: entry.kind = "a socket"; break;
    case fs::file_type::not_found: entry.kind = "nothing"; break;
    default: entry.kind = "not a file"; break;
  }
  entry.regular = target.type() == fs::file_type::regular;
  // A link to a folder does not count, so the installer replaces the link and does not try to
  // remove it as a folder.
  entry.folder = !link && target.type() == fs::file_type::directory;
  if (link) entry.kind = "a link to " + entry.kind;
  return entry;
}

EL_SystemLibraryInstall PutSystemLibrary(std::string_view bytes, bool replaceOther) {
  const std::string fileName = SystemLibraryFileName();
  const auto folder = EL_ScriptsFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const auto present = platform::files::FindInFolder(folder, fileName);
  const std::filesystem::path target = present ? *present : folder / fileName;
  EL_SystemLibraryInstall done;
  std::string was;  // what stood there, when it is replaced
  FolderEntry entry;
  if (present) {
    entry = Examine(*present);
    if (entry.regular) {
      // Where another library is to be kept, any regular file is accepted unread; its contents are
      // not checked here.
      if (!replaceOther) {
        done.ok = true;
        return done;
      }
      // A file of another length is another version: nothing of it is read.
      const platform::files::FileRead read = platform::files::ReadRegularFile(*present, bytes.size());
      if (read.status == platform::files::FileRead::Status::Read && read.bytes == bytes) {
        done.ok = true;
        return done;
      }
      // A file over the size limit fails with a reason beginning "longer", which is just another
      // version and not a read error. The test depends on that wording, but affects the report
      // alone: the file is replaced either way.
      was = read.status == platform::files::FileRead::Status::Failed && read.reason.rfind("longer", 0) != 0
                ? "an unreadable file (" + read.reason + ")"
                : "another version";
    } else {
      was = entry.kind;
      // A folder goes only when empty: what the user keeps in it stays.
      if (entry.folder && !std::filesystem::remove(*present, ec)) {
        // The removal is not recursive, so a folder with contents makes it fail, and the function
        // returns before writing anything.
        done.report = target.string() + " is a folder that cannot be replaced (" +
                      (ec ? ec.message() : std::string("not empty")) + "): the system library is not installed";
        return done;
      }
    }
  }
  // A file of the program's own gets the usual permission bits, not those
  // of the device or FIFO it replaces.
  platform::files::AtomicFile file;
  // Commit is reached only after opening and writing succeed. The explicit 0644 applies when
  // something other than a regular file stood there; otherwise -1 is passed.
  done.ok = file.Open(target, present && !entry.regular ? 0644 : -1) && file.Write(bytes) && file.Commit();
  done.error = done.ok ? 0 : file.Error();
  if (!done.ok)
    done.report = "cannot write " + target.string() + (was.empty() ? "" : " (it is " + was + ")") +
                  (done.error ? ": " + std::string(std::strerror(done.error)) : std::string());
  else if (present)
    done.report = target.string() + " was " + was + ": replaced by the program's system library";
  else
    done.report = "the system library was written to " + target.string();
  return done;
}

}  // namespace

EL_SystemLibraryInstall EL_InstallSystemLibrary(std::string_view bytes, bool replaceOther) {
  EL_SystemLibraryInstall done;
  try {
    // Passing a std::string picks the constructor over bytes in memory, not the one taking a path.
    // Checking first means damaged bytes cannot replace a working library.
    EL_ScriptLibrary check{std::string(bytes), ""};
    check.CheckWhole();
  } catch (const EL_DeserializationError&) {
    done.report = "the program's system library is damaged";
    return done;
  }
  try {
    return PutSystemLibrary(bytes, replaceOther);
  } catch (const std::exception& e) {
    // Keeps the promise not to throw for standard exceptions, such as a failed path conversion;
    // `ok` stays false and `error` 0.
    done.report = std::string("the system library could not be installed: ") + e.what();
  }
  return done;
}

std::string EL_SystemLibraryNotInstalledText(const EL_SystemLibraryInstall& done) {
  const std::filesystem::path place = EL_ScriptsFolder() / SystemLibraryFileName();
  std::error_code ec;
  // Looks at the disk again instead of relying on `done`, so the text describes what stands there
  // at the time of the call.
  const bool folder = std::filesystem::is_directory(place, ec);
  return LocalizedText("Системная библиотека скриптов не установлена: ",
                       "The scripts' system library is not installed: ") +
         place.string() +
         (folder ? LocalizedText(" — папка с файлами, её нельзя заменить.",
                                 " is a folder holding files and cannot be replaced.")
                 : LocalizedText(" не удалось записать", " could not be written") +
                       (done.error ? ": " + FileErrorText(done.error) : std::string()) + ".") +
         LocalizedText(" Функции и индикаторы системной библиотеки недоступны.",
                       " The system library's functions and indicators are not available.");
}

std::optional<std::string> EL_SystemLibraryProblem() {
  const auto present = platform::files::FindInFolder(EL_ScriptsFolder(), SystemLibraryFileName());
  if (!present) return std::nullopt;
  const FolderEntry entry = Examine(*present);
  // Tested before opening, because opening a FIFO or a device as a library could block.
  if (!entry.regular) return present->string() + " is " + entry.kind + ", not a library";
  try {
    EL_SystemLibrary library("");
    // Opening reads just the directory, so damage inside an entry shows up only through this full
    // check.
    library.CheckWhole();
    return std::nullopt;
  } catch (const EL_DeserializationError&) {
    return present->string() + " is damaged";
  }
}

}  // namespace script
