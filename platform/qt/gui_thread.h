#pragma once
// Runs a function on the GUI thread and waits for it: dialogs asked from a
// worker thread are shown where Qt allows widgets, while the worker waits.
#include <QApplication>
#include <QMetaObject>
#include <QThread>

namespace platform::qt {

template <typename Fn>
void OnGuiThread(Fn fn) {
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
}

}  // namespace platform::qt
