/*
 * Chooses file names for screens, puts the welcome screens into a folder and rescues what it can
 * of a damaged screen file. New names are built by Candidate and tried with Free until one is
 * neither on disk nor claimed by the caller's callback; this reserves nothing, so a path stays
 * free until it is written or claimed. Two things last for the whole run: the counter for unnamed
 * screens and the set of folders whose notice was already shown.
 */
#include "shell/core/screen_paths.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>

#include "data/account_cache_folder.h"
#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/xml/parser.h"
#include "platform/files/atomic_file.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/embedded_files.h"
#include "resources/string_ids.h"

namespace shell {
namespace {

// Counted in bytes, without the login prefix, the number suffix or the extension.
constexpr std::size_t kMaxStem = 100;

// Takes an unsigned char so that the bytes of UTF-8 letters, 0x80 and up, are not taken for
// control characters.
bool RefusedInFileNames(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '/': case '\\': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

// The overload with an error code does not report failure by throwing; a path that cannot be
// examined counts as absent.
bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The folder is joined as it stands, so it must end with a separator. An empty login gives no
// prefix.
std::string Candidate(const std::string& folder, const std::string& login, const std::string& stem) {
  return folder + (login.empty() ? std::string() : LoginFolderName(login) + "_") + stem + ".scr";
}

// An empty callback claims nothing, which leaves only the check on disk.
bool Free(const std::string& path, const ScreenPathTaken& taken) {
  return !Exists(path) && !(taken && taken(path));
}

}  // namespace

std::string SafeScreenFileStem(std::string_view name) {
  std::string stem;
  for (const char c : name) stem += RefusedInFileNames(static_cast<unsigned char>(c)) ? '_' : c;
  const auto edge = [](char c) { return c == '.' || c == ' '; };
  std::size_t begin = 0;
  while (begin < stem.size() && edge(stem[begin])) ++begin;
  stem.erase(0, begin);
  if (stem.size() > kMaxStem) {
    // If a two-byte letter fills bytes 99 and 100, the cut moves back to 99 and the whole letter
    // goes. The end is trimmed only after this, since the cut may expose a dot or a space.
    std::size_t cut = kMaxStem;
    // Not inside a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem.resize(cut);
  }
  while (!stem.empty() && edge(stem.back())) stem.pop_back();
  // A name made only of dots and spaces has nothing left by now.
  return stem.empty() ? "Screen" : stem;
}

std::string DefaultScreenPath(const std::string& folder, const std::string& login, std::string_view name,
                              const ScreenPathTaken& taken) {
  const std::string stem = SafeScreenFileStem(name);
  std::string path = Candidate(folder, login, stem);
  // The plain name is tried first, then the suffixes _2, _3 and so on.
  for (int n = 2; !Free(path, taken); ++n) path = Candidate(folder, login, stem + "_" + std::to_string(n));
  return path;
}

int& UnnamedScreenCounter() {
  static int counter = 0;
  return counter;
}

std::string NextUnnamedScreenName(const std::string& folder, const std::string& login, const ScreenPathTaken& taken) {
  int& counter = UnnamedScreenCounter();
  std::string name = "New" + std::to_string(counter);
  while (!Free(Candidate(folder, login, name), taken)) name = "New" + std::to_string(++counter);
  // Left one past the name given: with New0 and New1 taken, the result is New2 and the counter
  // becomes 3.
  ++counter;
  return name;
}

bool InstallWelcomeScreens(const std::string& folder) {
  std::string missed;
  int error = 0;
  for (const resources::EmbeddedFile& file : resources::WelcomeScreens()) {
    const std::string path = folder + file.name;
    // A file already there is left alone, even if its content differs. One that fails does not
    // stop the others.
    if (Exists(path)) continue;
    platform::files::AtomicFile out;
    if (out.Open(path) && out.Write(file.bytes) && out.Commit()) continue;
    missed += (missed.empty() ? "" : ", ") + std::string(file.name);
    // The first error number is kept, although `missed` names every file that failed.
    if (!error) error = out.Error();
  }
  if (missed.empty()) return true;
  Log("Welcome screens: " + missed + " could not be written into " + folder + " (" + FileErrorText(error) + ")");
  // The trader hears why once a run (a new logon on the same full disk
  // finds the same files missing).
  static std::mutex toldLock;
  static std::set<std::string> told;
  {
    std::lock_guard lock(toldLock);
    // Later failures for the same folder are logged but not shown again. The lock ends with this
    // block, so it is not held while the notice is up.
    if (!told.insert(folder).second) return false;
  }
  platform::ui::ShowNotice(
      RuResString(IDS_APP_TITLE).GetText(),
      LocalizedText("Стартовые экраны (", "The welcome screens (") + missed +
          LocalizedText(") не записаны в папку ", ") were not written into the folder ") + folder +
          ": " + FileErrorText(error) +
          LocalizedText(". Пока их нет в папке, пользователь без списка экранов получает их из самой программы, "
                        "а его копии экранов записываются, когда на диске появится место.",
                        ". While the folder lacks them, a user without a screen list gets them from the program "
                        "itself, and his copies of them are written once the disk has room."),
      platform::ui::NoticeKind::Warning);
  return false;
}

bool KeepDamagedScreenFile(const std::string& path, std::string& kept, int& error) {
  std::error_code ec;
  // What holds no bytes of its own (a FIFO, a device, a link to one) or is
  // too large to be a layout is moved aside by its name, never opened; a
  // folder stays where it is.
  const auto status = std::filesystem::status(path, ec);
  // status follows links, so a link to a device is judged as the device. The size is asked for
  // only when the file is regular; if that fails, file_size returns the largest value and the file
  // is moved, not copied.
  const bool moveAside =
      !ec && !std::filesystem::is_directory(status) &&
      (!std::filesystem::is_regular_file(status) || std::filesystem::file_size(path, ec) > kMaxScreenFileBytes);
  const platform::files::SetAsideResult aside =
      moveAside ? platform::files::MoveAside(path) : platform::files::CopyAside(path, kMaxScreenFileBytes);
  if (!aside) {
    error = aside.errorNumber;
    return false;
  }
  kept = aside.kept.string();
  return true;
}

std::string ScreenNameFromHead(const std::string& path) {
  // The declaration and the Screen start tag are the first lines of every
  // screen file; a cut or a scribble further on leaves them readable.
  constexpr std::size_t kHead = 4096;
  const std::string head = platform::files::ReadRegularFileHead(path, kHead).bytes;
  const auto tag = head.find("<Screen ");
  const auto end = tag == std::string::npos ? std::string::npos : head.find('>', tag);
  // A start tag that closes itself is given up, because the end tag added below would have nothing
  // to close.
  if (end == std::string::npos || head[end - 1] == '/') return {};
  // The text up to the end of the start tag, plus an end tag, makes a small complete document, so
  // damage further on cannot stop the parser.
  const std::string text = platform::text::FromCp1251(head.substr(0, end + 1)) + "</Screen>";
  XML_Parser::Parser parser;
  const std::unique_ptr<XML_Parser::Tag> root(parser.ParseString(text));
  const char* name = root && std::string_view(root->GetName()) == "Screen" ? root->GetAttribute("name") : nullptr;
  return name ? name : "";
}

}  // namespace shell
