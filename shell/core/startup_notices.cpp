#include "shell/core/startup_notices.h"

#include <mutex>
#include <utility>

#include "foundation/localized_text.h"

namespace shell {
namespace {

std::mutex g_lock;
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
  return "";
}

std::string KeptCopyForTrader(const std::string& kept, const std::string& error, bool moved) {
  if (!kept.empty() && moved)
    return LocalizedText(". Он не читался и переименован в ", ". It was not read and was renamed to ") + kept;
  if (!kept.empty()) return LocalizedText(". Его копия сохранена как ", ". A copy was kept as ") + kept;
  return LocalizedText(". Сохранить его копию не удалось: ", ". No copy of it could be kept: ") + error;
}

bool SetAsideUnread(XML_Parser::ParseProblem problem) {
  return problem == XML_Parser::ParseProblem::NotAFile || problem == XML_Parser::ParseProblem::TooLarge;
}

}  // namespace shell
