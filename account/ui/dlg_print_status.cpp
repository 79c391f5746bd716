/*
 * Runs a print job under a small status window that shows its progress and can stop it.
 * RunPrintJob holds a PrintingScope for the length of the job and gives PrintJob::Run a callback
 * that moves the bar, processes waiting events and then reads the abort flag. The job prints on
 * the calling thread, so a cancel takes effect only between pages, when that callback runs.
 */
#include "account/ui/dlg_print_status.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "account/core/print_job.h"
#include "account/ui/reg_dialog.h"
#include "platform/text/text.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/marlo_app.h"

namespace account {

namespace {

// One flag for the whole process, cleared by each new status window; a second job started during a
// first would wipe out its cancel.
std::atomic<bool> g_abort{false};

// Disables the main window for its life and destroys the status window at
// its end, whichever way the print ends.
class PrintingScope {
 public:
  explicit PrintingScope(QWidget* statusParent) : m_main(ApplicationMainWindow()), m_status(new Dlg_PrintStatus(statusParent)) {
    if (m_main) {
      // The earlier state is kept so that a main window someone else had disabled stays disabled
      // afterwards.
      m_wasEnabled = m_main->isEnabled();
      m_main->setEnabled(false);
    }
  }
  ~PrintingScope() {
    // The main window is enabled before the status window goes, so that it can take the activation
    // back. Either pointer may be null by now, as events ran during the print.
    if (m_main && m_wasEnabled) m_main->setEnabled(true);
    delete m_status.data();
  }
  PrintingScope(const PrintingScope&) = delete;
  PrintingScope& operator=(const PrintingScope&) = delete;
  Dlg_PrintStatus* Status() const { return m_status; }

 private:
  QPointer<QWidget> m_main;
  bool m_wasEnabled = false;
  QPointer<Dlg_PrintStatus> m_status;
};

}  // namespace

Dlg_PrintStatus::Dlg_PrintStatus(QWidget* parent) : QDialog(parent) {
  g_abort = false;
  setObjectName(QString::number(kIdd));
  setWindowTitle("Print status");
  // Nothing else takes input while the job prints: a window closed under its
  // own print loop would be gone when the loop returns to it.
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  auto* printing = new QLabel("Printing", this);
  printing->setObjectName("-1");
  printing->setAlignment(Qt::AlignCenter);
  layout->addWidget(printing);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName(QString::number(kProgress));
  // A range of 0 to 0 makes Qt show a busy bar until SetRange gives the page count.
  m_progress->setRange(0, 0);
  m_progress->setTextVisible(false);
  layout->addWidget(m_progress);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("2");
  layout->addWidget(ok, 0, Qt::AlignCenter);
  // The window's only button stops the print, as its Esc does.
  connect(ok, &QPushButton::clicked, this, &Dlg_PrintStatus::reject);
  setMinimumWidth(280);
  adjustSize();
  const QRect around = parent ? parent->frameGeometry()
                              : (QApplication::primaryScreen() ? QApplication::primaryScreen()->geometry() : QRect());
  if (around.isValid()) move(around.center() - rect().center());
}

void Dlg_PrintStatus::SetRange(int pages) {
  m_progress->setRange(0, std::max(pages, 0));
  m_progress->setValue(0);
}

void Dlg_PrintStatus::SetPosition(int pagesDone) { m_progress->setValue(pagesDone); }

bool Dlg_PrintStatus::Aborted() { return g_abort; }

// QDialog's close event also ends here, so the close box sets the flag too. The window is only
// hidden; PrintingScope deletes it.
void Dlg_PrintStatus::reject() {
  g_abort = true;
  QDialog::reject();
}

QWidget* ApplicationMainWindow() {
  if (CMarloApp* app = CMarloApp::Instance(); app && app->MainFrame()) return app->MainFrame();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(window)) return window;
  return nullptr;
}

bool RunPrintJob(PrintJob& job, platform::print::PrintDevice& device, int fromPage, int toPage,
                 QWidget* statusParent) {
  bool printed = false;
  {
    PrintingScope scope(statusParent);
    Dlg_PrintStatus* status = scope.Status();
    status->setWindowTitle(
        QString::fromStdString(platform::text::FormatC("Stampa di %s in corso ..", job.documentName.c_str())));
    status->SetRange(job.PagesToRun(fromPage, toPage));
    status->show();
    // Lets the status window paint before the first page occupies the thread.
    QApplication::processEvents();
    printed = job.Run(device, fromPage, toPage, [status = QPointer<Dlg_PrintStatus>(status)](int done, int) {
      if (status) status->SetPosition(done);
      // The messages waiting now, the status window's cancel among them.
      QApplication::processEvents();
      return !Dlg_PrintStatus::Aborted();
    });
  }
  // Stands outside the block because the scope's end must enable the main window before the box
  // appears.
  if (job.StartFailed()) ShowBox("Could not start print job.");
  return printed;
}

}  // namespace account
