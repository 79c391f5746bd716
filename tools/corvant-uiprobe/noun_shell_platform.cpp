// Nouns of the shell's platform: the self-deleting dialog base and the
// GUI thread's blocking wait.
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/qt/run_blocking.h"
#include "platform/ui/dialogs.h"
#include "shell/ui/npp_self_destroy_dlg.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace uiprobe {
namespace {

// A small self-deleting dialog with one whole-number field.
class ProbeSelfDestroyDlg : public Npp_SelfDestroyDlg {
 public:
  explicit ProbeSelfDestroyDlg(const QString& value) : Npp_SelfDestroyDlg(100, nullptr) {
    setWindowTitle("Self-deleting dialog");
    m_edit = new QLineEdit(value, this);
    m_edit->setObjectName("value");
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Отмена", this);
    cancel->setObjectName("2");
    connect(ok, &QPushButton::clicked, this, &ProbeSelfDestroyDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &ProbeSelfDestroyDlg::OnCancel);
    auto* form = new QFormLayout;
    form->addRow("Число:", m_edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
  }

 protected:
  // Loading needs no work because the constructor already put the text into the edit. Saving
  // returns the parse result, so false marks text that is not an int.
  bool DoDataExchange(bool save) override {
    if (!save) return true;
    bool ok = false;
    // Spaces around the number are accepted, so " 25 " gives 25. On text such as "abc", toInt
    // returns 0, and m_value becomes 0 although the exchange fails.
    m_value = m_edit->text().trimmed().toInt(&ok);
    if (!ok) platform::ui::ShowNotice("Corvant Pro", "Введите целое число.", platform::ui::NoticeKind::Warning);
    return ok;
  }

 private:
  // Owned by the dialog as its Qt parent, so it is not deleted separately.
  QLineEdit* m_edit;
  int m_value = 0;
};

int RunSelfDelete(Session& session) {
  int destroyed = 0;
  // "abc" makes a saving DoDataExchange fail, while "25" passes it.
  auto* dialog = new ProbeSelfDestroyDlg(HasFlag(session.args(), "--fail-exchange") ? "abc" : "25");
  // The lambda holds a reference to a local, so the dialog must be gone before this function
  // returns; the delete below covers a dialog that outlived the steps.
  QObject::connect(dialog, &QObject::destroyed, [&destroyed] { ++destroyed; });
  dialog->Create();
  const int rc = session.Present(dialog);
  Session::Settle();
  // Printed ahead of the fallback delete, so 0 reports a dialog that did not delete itself.
  std::printf("destroyed=%d\n", destroyed);
  if (destroyed == 0) delete dialog;  // still open after the steps: the probe closes it
  return rc;
}

int RunBlocking(Session& session) {
  const long long ms = IntOption(session.args(), "--ms", 1000);
  const bool fault = HasFlag(session.args(), "--fault");
  QWidget window;
  window.setWindowTitle("Blocking wait");
  window.resize(session.Size(QSize(200, 100)));
  window.show();
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  // Ticks are counted only while this thread handles events, so they show whether the wait kept it
  // responsive: 1000 ms allows about 50.
  timer.start(20);
  std::string result = "done";
  try {
    // The worker writes result through a reference, and it is read again only after this call
    // ends.
    platform::qt::RunBlocking(
        [&] {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms / 2));
          // A worker's box while the GUI thread waits for it is answered, not deadlocked.
          if (fault && platform::ui::AskFault("Worker Error", "blocking") == platform::ui::FaultAnswer::Cancel)
            result = "cancelled";
          // Subtracting the first half keeps odd totals exact: 1001 sleeps 500, then 501.
          std::this_thread::sleep_for(std::chrono::milliseconds(ms - ms / 2));
        },
        &window);
  } catch (const std::exception& e) {
    result = std::string("failed: ") + e.what();
  }
  timer.stop();
  std::printf("result=%s\nticks=%d\n", result.c_str(), ticks);
  return session.PresentImage(window.grab().toImage());
}

}  // namespace

UIPROBE_NOUN("selfdelete", "[--fail-exchange]   (a self-deleting dialog; prints destroyed=N)", RunSelfDelete);
UIPROBE_NOUN("blocking", "[--ms N] [--fault]   (a wait of N ms on a worker with a 20 ms timer; prints result= and ticks=)",
             RunBlocking);

}  // namespace uiprobe
