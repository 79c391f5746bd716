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
  }
  return "";
}

std::string KeptCopyForTrader(const std::string& kept, const std::string& error) {
  if (!kept.empty()) return LocalizedText(". Его копия сохранена как ", ". A copy was kept as ") + kept;
  return LocalizedText(". Сохранить его копию не удалось: ", ". No copy of it could be kept: ") + error;
}

}  // namespace shell
