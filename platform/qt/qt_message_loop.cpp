#include "platform/qt/qt_message_loop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform::qt {

std::shared_ptr<QtMessageLoop> QtMessageLoop::Gui() {
  static auto loop = std::make_shared<QtMessageLoop>();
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
