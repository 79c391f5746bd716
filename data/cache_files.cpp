#include "data/cache_files.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <system_error>

#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/files/read_file.h"
#include "platform/files/set_aside.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"

namespace cache_files {
namespace {

using platform::files::FileRead;

// The paths told of in this run: a file that could not be set aside is met
// again at every read, and told only the first time (one set aside is a new
// damage when met again).
bool FirstTelling(const std::filesystem::path& path) {
  static std::mutex lock;
  static std::set<std::string> told;
  std::lock_guard guard(lock);
  return told.insert(path.string()).second;
}

// The program rebuilds every file of the folder from the server: a bounded
// number of copies of each is kept, the newest last.
platform::files::SetAsideResult MoveCacheAside(const std::filesystem::path& path) {
  return platform::files::MoveAside(path, platform::files::kDamagedSuffix, platform::files::kMaxCacheCopies);
}

// Moves the entry aside by its name, unread (a rename neither opens a FIFO
// nor touches what a link names), logs it and tells the trader once.
void SetAsideUnread(const std::filesystem::path& path, bool tooLarge, std::uint64_t maxBytes) {
  const platform::files::SetAsideResult moved = MoveCacheAside(path);
  const std::string why = tooLarge ? platform::text::FormatC("is longer than %llu bytes",
                                                             static_cast<unsigned long long>(maxBytes))
                                   : std::string("is not a regular file (a FIFO, a device or a link to one)");
  Log("Cache file " + path.string() + " " + why + "; " +
      (moved ? "set aside unread as " + moved.kept.string() : "it could not be set aside (" + moved.error + ")"));
  if (!moved && !FirstTelling(path)) return;
  std::string text = LocalizedText("Файл кэша ", "The cache file ") + path.string() + " ";
  text += tooLarge ? platform::text::FormatC(
                         LocalizedText("слишком велик: файл этого вида не бывает больше %llu байт",
                                       "is too large: a file of its kind is never longer than %llu bytes")
                             .c_str(),
                         static_cast<unsigned long long>(maxBytes))
                   : LocalizedText("не является обычным файлом (канал, устройство или ссылка на них)",
                                   "is not a regular file (a FIFO, a device or a link to one)");
  text += moved ? LocalizedText(". Он не читался и переименован в ", ". It was not read and was renamed to ") +
                      moved.kept.string()
                : LocalizedText(". Он не читался; отложить его не удалось: ",
                                ". It was not read; it could not be set aside: ") +
                      SetAsideFailureText(moved.errorNumber);
  text += LocalizedText(". Программа работает без него.", ". The program goes on without it.");
  platform::ui::PostNotice(RuResString(IDS_APP_TITLE).GetText() + " Error", text, platform::ui::NoticeKind::Error);
}

// A file read in part or not at all: moved aside by its name (its bytes
// are kept, and the next start does not meet the damage again), logged and
// told once.
void SetAsideDamaged(const std::filesystem::path& path, XML_Parser::ParseProblem problem, bool partly) {
  const platform::files::SetAsideResult moved = MoveCacheAside(path);
  Log("Cache file " + path.string() + " " + XML_Parser::ParseProblemText(problem) + "; " +
      (moved ? "set aside as " + moved.kept.string() : "it could not be set aside (" + moved.error + ")") + "; " +
      (partly ? "what could be read is used" : "nothing could be read"));
  if (!moved && !FirstTelling(path)) return;
  std::string text = LocalizedText("Файл кэша ", "The cache file ") + path.string() +
                     LocalizedText(" повреждён и прочитан ", " is damaged and was read ") +
                     (partly ? LocalizedText("не весь", "only in part") : LocalizedText("не был", "not at all"));
  text += moved ? LocalizedText(". Он переименован в ", ". It was renamed to ") + moved.kept.string()
                : LocalizedText(". Отложить его не удалось: ", ". It could not be set aside: ") +
                      SetAsideFailureText(moved.errorNumber);
  text += partly ? LocalizedText(". Программа работает с тем, что удалось прочитать.",
                                 ". The program goes on with what could be read.")
                 : LocalizedText(". Программа работает без него.", ". The program goes on without it.");
  platform::ui::PostNotice(RuResString(IDS_APP_TITLE).GetText() + " Error", text, platform::ui::NoticeKind::Error);
}

}  // namespace

XML_Parser::Tag* ParseCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes, bool tellDamage) {
  XML_Parser::Parser parser;
  XML_Parser::Tag* root = parser.ParseFile(path, maxBytes);
  switch (parser.Problem()) {
    case XML_Parser::ParseProblem::TooLarge: SetAsideUnread(path, true, maxBytes); break;
    case XML_Parser::ParseProblem::NotAFile: SetAsideUnread(path, false, maxBytes); break;
    case XML_Parser::ParseProblem::Damaged:
    case XML_Parser::ParseProblem::TooDeep:
      if (tellDamage) SetAsideDamaged(path, parser.Problem(), root != nullptr);
      break;
    default: break;
  }
  return root;
}

void SetAsideIfUnreadable(const std::filesystem::path& path, std::uint64_t maxBytes) {
  int fd = -1;
  std::uint64_t size = 0;
  const FileRead look = platform::files::OpenRegularFile(path, maxBytes, fd, size);
  if (fd >= 0) ::close(fd);
  if (look.status == FileRead::Status::Failed && look.failure != FileRead::Failure::Error)
    SetAsideUnread(path, look.failure == FileRead::Failure::TooLong, maxBytes);
}

std::optional<std::string> ReadCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes) {
  FileRead read = platform::files::ReadRegularFile(path, maxBytes);
  if (read.status == FileRead::Status::Read) return std::move(read.bytes);
  if (read.status == FileRead::Status::Failed && read.failure != FileRead::Failure::Error)
    SetAsideUnread(path, read.failure == FileRead::Failure::TooLong, maxBytes);
  return std::nullopt;
}

bool SaveCacheFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                   const std::function<void(XML_Parser::Writer&)>& write) {
  // Written beside the file first: the older file stays until the new one
  // is known to be whole and within the bound.
  std::filesystem::path fresh = path;
  fresh += ".new";
  XML_Parser::Writer writer;
  if (!writer.Open(fresh)) return false;
  write(writer);
  if (!writer.Close()) return false;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(fresh, ec);
  if (!ec && size > maxBytes) {
    Log(platform::text::FormatC("Cache file %s: %llu bytes, more than the %llu its reader takes; not written",
                                path.string().c_str(), static_cast<unsigned long long>(size),
                                static_cast<unsigned long long>(maxBytes)));
    std::filesystem::remove(fresh, ec);
    return false;
  }
  std::filesystem::rename(fresh, path, ec);
  if (ec) {
    Log("Cache file " + path.string() + " could not be put in place: " + ec.message());
    std::filesystem::remove(fresh, ec);
    return false;
  }
  return true;
}

}  // namespace cache_files
