#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "platform/ui/gui_calls.h"

namespace platform::qt {

std::shared_ptr<QtMessageLoop> QtMessageLoop::Gui() {
  static auto loop = [] {
    auto made = std::make_shared<QtMessageLoop>();
    platform::ui::SetGuiLoop(made);  // the GUI thread's waits serve workers' calls
    return made;
  }();
  return loop;
}

bool QtMessageLoop::InLoopThread() const {
  return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool QtMessageLoop::Post(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QCoreApplication::closingDown()) return false;
  // Queued calls to one receiver run in the order they were queued.
  return QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

}  // namespace platform::qt
