#include "platform/qt/run_blocking.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

#include "platform/qt/qt_message_loop.h"
#include "platform/ui/server_waits.h"

namespace platform::qt {

void RunBlocking(const std::function<void()>& work, QWidget* window) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    work();
    return;
  }
  QEventLoop loop;
  QPointer<QWidget> busy = window;
  if (busy) busy->setCursor(Qt::WaitCursor);
  struct Restore {
    QPointer<QWidget>& busy;
    ~Restore() {
      if (busy) busy->unsetCursor();
    }
  } restore{busy};
  // Posted events (paints, timers, the workers' queued calls) run; input
  // waits, so the window's thread takes no input until the work ends: a
  // wait for the server there holds it as much as one of its own.
  detail::RunOnWorker(work, loop, [] { return false; }, true);
}

namespace detail {

void RunOnWorker(const std::function<void()>& work, QEventLoop& loop, const std::function<bool()>& takesInput,
                 bool windowWaits) {
  QtMessageLoop::Gui();  // the worker's boxes come to this thread's loop
  std::exception_ptr failure;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    std::optional<platform::ui::WindowWaitsForThisThread> waits;
    if (windowWaits) waits.emplace();
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    ended = true;
    // By name: nothing of ours is handed to Qt to free on the other thread.
    QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
  });
  while (!ended) loop.exec(takesInput() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace detail

}  // namespace platform::qt
