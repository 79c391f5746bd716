#pragma once
// Runs a function on the GUI thread and waits for it: dialogs asked from a
// worker thread are shown where Qt allows widgets, while the worker waits.
// The call goes through platform::ui's GUI calls, which every GUI-thread wait
// serves, so a worker asking while the GUI thread joins it cannot deadlock.
#include <QApplication>
#include <QThread>
#include <functional>

#include "platform/qt/qt_message_loop.h"
#include "platform/ui/gui_calls.h"

namespace platform::qt {

// False when the call did not run (the program is shutting down).
template <typename Fn>
bool OnGuiThread(Fn fn) {
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    fn();
    return true;
  }
  QtMessageLoop::Gui();  // declares the GUI thread's loop
  const std::function<void()> call = [&fn] { fn(); };
  return platform::ui::CallOnGuiThread(call);
}

}  // namespace platform::qt
