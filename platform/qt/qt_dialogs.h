#pragma once
// The dialog seam shown as real message boxes and file dialogs. A box asked
// from a worker thread is shown on the GUI thread while the worker waits for
// the answer; once the program shuts down, boxes are not shown and answer
// Cancel (or No).
#include <QStringList>

#include "platform/ui/dialogs.h"

namespace platform::qt {

class QtDialogs : public platform::ui::DialogHandler {
 public:
  platform::ui::FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text,
                  platform::ui::NoticeKind kind) override;
  platform::ui::BoxAnswer AskQuestion(const std::string& caption, const std::string& text,
                                      platform::ui::QuestionButtons buttons,
                                      platform::ui::BoxIcon icon) override;
  std::optional<std::string> AskFileName(const platform::ui::FileDialogRequest& request) override;
};

// Installs QtDialogs as the program's dialog handler.
void InstallQtDialogs();

// The name filters of a file dialog for a filter of the "Text (*.txt)|*.txt||" form.
QStringList QtNameFilters(const std::string& filter);

}  // namespace platform::qt
