#pragma once
// The direct print loop of the payment forms and its status window.
//
// While a job prints, the application's main window is disabled and the
// status window (dialog 239 "Print status": the static "Printing", progress
// bar 1086 over the pages, the button "OK") is the only window that takes
// input; after every page the loop lets waiting messages through, so the
// status window's cancel can stop the job. Every way out (done, a document
// that cannot start, an abort) enables the main window again and destroys
// the status window.
#include <QDialog>
#include <string>

class QProgressBar;

namespace platform::print {
class PrintDevice;
}

namespace account {

class PrintJob;

class Dlg_PrintStatus : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdd = 239;
  static constexpr int kProgress = 1086;

  // Created modeless, centred on `parent` (or the screen); clears the abort
  // flag.
  explicit Dlg_PrintStatus(QWidget* parent = nullptr);

  void SetRange(int pages);
  void SetPosition(int pagesDone);

  // The abort flag, one for every job: set by the status window's cancel
  // (Esc, its button, its close box).
  static bool Aborted();

  void reject() override;

 private:
  QProgressBar* m_progress;
};

// The application's main window (the terminal's main frame; in a harness,
// its top-level main window), or null.
QWidget* ApplicationMainWindow();

// Prints pages `fromPage` to `toPage` of the job on the device under the
// status window, as above; a document that cannot start is reported with
// "Could not start print job." once the main window is enabled again.
// False when nothing was printed (not started or aborted).
bool RunPrintJob(PrintJob& job, platform::print::PrintDevice& device, int fromPage, int toPage,
                 QWidget* statusParent = nullptr);

}  // namespace account
