/*
 * Keeps a mutex-guarded list of notice texts and builds the localized phrases such notices are
 * made of. AddStartupNotice appends and TakeStartupNotices empties the list, both under g_lock.
 * The phrase functions do not touch the list: they return fragments meant to follow a file's name,
 * and the caller joins them and adds the result.
 */
#include "shell/core/startup_notices.h"

#include <mutex>
#include <utility>

#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "platform/files/set_aside.h"

namespace shell {
namespace {

std::mutex g_lock;
// Built on first use, so a notice added during static initialisation already finds the list.
// Callers hold g_lock.
std::vector<std::string>& Gathered() {
  static std::vector<std::string> notices;
  return notices;
}

}  // namespace

void AddStartupNotice(std::string text) {
  std::lock_guard lock(g_lock);
  Gathered().push_back(std::move(text));
}

std::vector<std::string> TakeStartupNotices() {
  std::lock_guard lock(g_lock);
  // Taking and emptying happen under one lock, so a notice added meanwhile lands in this batch or
  // the next, never in both.
  return std::exchange(Gathered(), {});
}

std::string ParseProblemForTrader(XML_Parser::ParseProblem problem) {
  switch (problem) {
    case XML_Parser::ParseProblem::None: return "";
    case XML_Parser::ParseProblem::Unreadable: return LocalizedText("не читается", "cannot be read");
    case XML_Parser::ParseProblem::Damaged: return LocalizedText("повреждён или обрезан", "is damaged or cut off");
    case XML_Parser::ParseProblem::TooDeep:
      return LocalizedText("вложен глубже допустимого", "is nested deeper than allowed");
    case XML_Parser::ParseProblem::NotAFile:
      return LocalizedText("не является обычным файлом (канал, устройство или ссылка на них)",
                           "is not a regular file (a FIFO, a device or a link to one)");
    case XML_Parser::ParseProblem::TooLarge:
      return LocalizedText("слишком велик", "is too large");
  }
  // Reached only by a value that no case names.
  return "";
}

std::string KeptCopyForTrader(const std::string& file, const std::string& kept, int error, bool moved) {
  // An empty `kept` marks the failure; only then does `error` count, and `moved` is ignored.
  if (kept.empty())
    return LocalizedText(". Сохранить его копию не удалось: ", ". No copy of it could be kept: ") +
           SetAsideFailureText(error);
  std::string text = moved ? LocalizedText(". Он не читался и переименован в ", ". It was not read and was renamed to ")
                           : LocalizedText(". Его копия сохранена как ", ". A copy was kept as ");
  text += kept;
  // Each damage keeps a copy of its own: the trader hears what they add up
  // to, not only of the newest.
  const platform::files::SetAsideCopies copies = platform::files::CountSetAside(file);
  if (const std::string all = SetAsideCopiesText(copies.count, copies.bytes); !all.empty())
    text += LocalizedText(" (в папке ", " (the folder holds ") + all + ")";
  return text;
}

bool SetAsideUnread(XML_Parser::ParseProblem problem) {
  return problem == XML_Parser::ParseProblem::NotAFile || problem == XML_Parser::ParseProblem::TooLarge;
}

}  // namespace shell
