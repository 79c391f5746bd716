#include "platform/qt/run_blocking.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <exception>
#include <thread>

#include "platform/qt/qt_message_loop.h"
#include "platform/ui/server_waits.h"

namespace platform::qt {

void RunBlocking(const std::function<void()>& work, QWidget* window) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    work();
    return;
  }
  QtMessageLoop::Gui();  // the worker's boxes come to this thread's loop
  QEventLoop loop;
  std::exception_ptr failure;
  std::atomic<bool> ended{false};
  QPointer<QWidget> busy = window;
  if (busy) busy->setCursor(Qt::WaitCursor);
  std::thread worker([&] {
    // The window's thread takes no input until this ends: a wait for the
    // server here holds it as much as one of its own.
    const platform::ui::WindowWaitsForThisThread windowWaits;
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    ended = true;
    // By name: nothing of ours is handed to Qt to free on the other thread.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  // Posted events (paints, timers, the workers' queued calls) run; input waits.
  while (!ended) loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (busy) busy->unsetCursor();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace platform::qt
