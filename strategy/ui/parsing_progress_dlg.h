#pragma once
// CParsingProgressDlg: the small modal window that runs one compile of a
// script text on the compile thread, shows how far the parser has read in a
// progress bar (1086) and lets the user cancel (2). Cancel only asks the
// parser to stop: the window ends when the thread says it has ended, with
// Accepted when the parse finished (with a tree or an error) and Rejected
// when it was interrupted. The thread's results stay readable afterwards.
#include <QDialog>
#include <memory>
#include <string>

#include "script/el_parser_thread.h"

class QProgressBar;

class CParsingProgressDlg : public QDialog {
  Q_OBJECT
 public:
  // mode: 0 function, 1 indicator, 2 signal.
  CParsingProgressDlg(const std::string& scriptName, const std::string& text, int mode, QWidget* parent = nullptr);
  ~CParsingProgressDlg() override;

  script::EL_ParserThread& Thread() { return *m_thread; }
  QProgressBar* Progress() const { return m_progress; }
  // Runs the compile modally (through the dialog runner of the script
  // dialogs, so tests can answer it); the dialog's result code.
  int Run();
  void reject() override;  // Cancel and Escape: ask the parser to stop

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Start();
  void OnEnded(bool finished);

  std::unique_ptr<script::EL_ParserThread> m_thread;
  QProgressBar* m_progress;
  bool m_started = false;
  bool m_ended = false;
};

// Makes script sources compile through the progress dialog when they are
// compiled on the interface thread (elsewhere the thread is simply waited
// for).
void InstallCompileDialog();
