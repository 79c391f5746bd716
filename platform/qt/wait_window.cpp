#include "platform/qt/wait_window.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>

#include "platform/qt/keyboard_focus.h"
#include "platform/qt/run_blocking.h"

namespace platform::qt {
namespace {

// Puts the window's own cancel back, however the wait ends: the one a wait
// set refers to its frame.
struct KeptCancel {
  WaitWindow& window;
  const std::function<void()>& own;
  ~KeptCancel() { window.onCancel = own; }
};

}  // namespace

WaitWindow::WaitWindow(const QString& text, QWidget* parent) : QDialog(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(text, this));
}

void WaitWindow::ShowInFront() {
  setWindowModality(Qt::ApplicationModal);
  if (!parentWidget()) {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      move(screen->availableGeometry().center() - rect().center());
  }
  show();
  TakeKeyboardFocus(*this);
}

void WaitWindow::reject() {
  if (onCancel) onCancel();
  QDialog::reject();
}

void RunBehind(WaitWindow& window, const std::function<void()>& work) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    work();
    return;
  }
  QEventLoop loop;
  bool cancelled = false;
  const std::function<void()> own = window.onCancel;
  window.onCancel = [&] {
    cancelled = true;
    if (own) own();
    loop.quit();
  };
  const KeptCancel kept{window, own};
  // Input goes to the window until it is cancelled; then only paints and
  // the workers' calls while the work winds down.
  detail::RunOnWorker(work, loop, [&cancelled] { return !cancelled; }, false);
}

bool RunWhileShown(WaitWindow& window, const CancellableWork& work) {
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    work([] { return false; });
    return true;
  }
  std::atomic<bool> cancelled{false};
  const std::function<void()> own = window.onCancel;
  const KeptCancel kept{window, own};
  window.onCancel = [&cancelled, own] {
    cancelled = true;
    if (own) own();
  };
  window.ShowInFront();
  RunBehind(window, [&] { work([&cancelled] { return cancelled.load(); }); });
  return !cancelled;
}

}  // namespace platform::qt
