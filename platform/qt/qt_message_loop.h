#pragma once
// The GUI thread's message loop for window handles: tasks are queued to the
// Qt event loop of the application's thread.
#include <memory>

#include "platform/ui/window_messages.h"

namespace platform::qt {

class QtMessageLoop : public platform::ui::MessageLoop {
 public:
  // The loop of the application's (GUI) thread; needs a QCoreApplication.
  static std::shared_ptr<QtMessageLoop> Gui();
  bool InLoopThread() const override;
  bool Post(std::function<void()> task) override;
};

}  // namespace platform::qt
