#pragma once
// A small window that says what the program waits for while a worker does
// it ("Establishing Connection...", "Downloading..."). It is the window the
// trader looks at: it takes the keys, and Esc or its close box ends the
// wait. Meanwhile the window's thread goes on with its message loop, so
// every window keeps painting, timers run and the workers' calls are
// served; as the window is application-modal, only it takes input.
#include <QDialog>
#include <QString>
#include <functional>

namespace platform::qt {

class WaitWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WaitWindow(const QString& text, QWidget* parent = nullptr);
  // Called by Esc and the close box, after which the window hides; may be
  // empty.
  std::function<void()> onCancel;
  // Shows it application-modal, in front and with the keys; without a
  // parent it stands in the middle of the screen (the first window of a
  // run, where no window manager may place it).
  void ShowInFront();
  void reject() override;
};

// Runs `work` on a worker thread and returns when it has ended; an
// exception it throws comes out here. Meanwhile the calling (GUI) thread
// takes every event: `window`, shown, paints and takes Esc and its close
// box, which call its onCancel. From then on input waits until `work` has
// ended: its own cancel check must end it soon. Off the GUI thread, or
// without a QApplication, `work` simply runs.
void RunBehind(WaitWindow& window, const std::function<void()>& work);

// A wait's work, given the check that says the wait was ended.
using CancellableWork = std::function<void(const std::function<bool()>& cancelled)>;
// Shows `window` in front and runs `work` behind it; Esc or the close box
// make `cancelled` say true (and call the window's own onCancel). False
// when the wait was so ended. Off the GUI thread `work` simply runs, never
// cancelled, the window not shown.
bool RunWhileShown(WaitWindow& window, const CancellableWork& work);

}  // namespace platform::qt
