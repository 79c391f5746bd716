#pragma once
// The dialog seam shown as real message boxes. A box asked from a worker
// thread is shown on the GUI thread while the worker waits for the answer.
#include "platform/ui/dialogs.h"

namespace platform::qt {

class QtDialogs : public platform::ui::DialogHandler {
 public:
  platform::ui::FaultAnswer AskFault(const std::string& caption, const std::string& text) override;
  void ShowNotice(const std::string& caption, const std::string& text,
                  platform::ui::NoticeKind kind) override;
};

// Installs QtDialogs as the program's dialog handler.
void InstallQtDialogs();

}  // namespace platform::qt
