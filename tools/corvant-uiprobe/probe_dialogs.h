#pragma once
// The probe's answers to boxes and file dialogs: given in advance with
// --answer, printed as they are used ("box: CAPTION | TEXT -> ANSWER").
// Without an answer left a box refuses (Cancel or No) and a file dialog is
// cancelled.
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

namespace uiprobe {

class ProbeDialogs : public platform::ui::DialogHandler {
 public:
  struct Answer {
    enum Kind { Yes, No, Ok, Cancel, File } kind = Cancel;
    std::string path;  // of a file answer
  };
  static bool Parse(const std::string& text, Answer& answer);

  explicit ProbeDialogs(std::vector<Answer> answers) : m_answers(answers.begin(), answers.end()) {}

  platform::ui::FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind kind) override;
  platform::ui::BoxAnswer AskQuestion(const std::string& caption, const std::string& text,
                                      platform::ui::QuestionButtons buttons,
                                      platform::ui::BoxIcon icon) override;
  std::optional<std::string> AskFileName(const platform::ui::FileDialogRequest& request) override;

 private:
  bool Next(Answer& answer);

  std::mutex m_mutex;
  std::deque<Answer> m_answers;
};

}  // namespace uiprobe
