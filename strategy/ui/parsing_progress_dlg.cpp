#include "strategy/ui/parsing_progress_dlg.h"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "platform/qt/qt_message_loop.h"
#include "script/el_script_source.h"
#include "strategy/ui/user_script_dialogs.h"

CParsingProgressDlg::CParsingProgressDlg(const std::string& scriptName, const std::string& text, int mode,
                                         QWidget* parent)
    : QDialog(parent), m_thread(std::make_unique<script::EL_ParserThread>(scriptName, text, mode)) {
  setObjectName("CParsingProgressDlg");
  setWindowTitle(QString::fromStdString("Compiling " + scriptName + "..."));
  setFixedSize(280, 82);
  auto* layout = new QVBoxLayout(this);
  m_progress = new QProgressBar(this);
  m_progress->setObjectName("1086");
  m_progress->setTextVisible(false);
  // The bar counts characters; QProgressBar takes any int, so a text of any
  // length fits.
  m_progress->setRange(0, std::max(1, m_thread->GetTextLength()));
  m_progress->setValue(0);
  layout->addWidget(m_progress);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("2");
  connect(cancel, &QPushButton::clicked, this, &CParsingProgressDlg::reject);
  layout->addWidget(cancel, 0, Qt::AlignHCenter);
}

CParsingProgressDlg::~CParsingProgressDlg() {
  // A dialog that never ran its thread, or whose thread is still ending.
  if (m_started) {
    m_thread->Stop();
    m_thread->Join();
  }
}

void CParsingProgressDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Start();
}

void CParsingProgressDlg::Start() {
  if (m_started) return;
  m_started = true;
  QPointer<CParsingProgressDlg> self(this);
  script::EL_ParserThread::Notices notices;
  // Both arrive on the compile thread and are handed to this one; a call
  // queued to a dialog already gone is dropped.
  notices.progress = [self](int position) {
    platform::qt::QtMessageLoop::Gui()->Post([self, position] {
      if (self) self->m_progress->setValue(position);
    });
  };
  notices.end = [self](bool finished) {
    platform::qt::QtMessageLoop::Gui()->Post([self, finished] {
      if (self) self->OnEnded(finished);
    });
  };
  m_thread->Start(std::move(notices));
}

void CParsingProgressDlg::OnEnded(bool finished) {
  if (m_ended) return;
  m_ended = true;
  m_thread->Join();
  m_progress->setValue(m_thread->Position());
  finished ? QDialog::accept() : QDialog::reject();
}

void CParsingProgressDlg::reject() {
  // The window stays until the thread has ended.
  if (!m_ended && m_started) m_thread->Stop();
}

int CParsingProgressDlg::Run() { return script_dialogs::RunDialog(*this); }

void InstallCompileDialog() {
  script::EL_SetCompileRunner([](const std::string& name, const std::string& text, int kind) {
    if (!qApp || QThread::currentThread() != qApp->thread()) {
      script::EL_ParserThread thread(name, text, kind);
      thread.Start({});
      thread.Join();
      return script::EL_TakeCompileOutcome(thread);
    }
    CParsingProgressDlg dialog(name, text, kind);
    dialog.Run();
    script::EL_CompileOutcome outcome = script::EL_TakeCompileOutcome(dialog.Thread());
    // The thread's own word on how it ended, whatever closed the window.
    return outcome;
  });
}
