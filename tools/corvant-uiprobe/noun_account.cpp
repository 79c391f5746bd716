// corvant-uiprobe dialog reg-*: the registration pages; deposit, withdraw:
// the payment dialogs logged on; change-password: the main frame's change
// of password, its page driven by the steps.
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "account/ui/account_commands.h"
#include "account/ui/payment_dialogs.h"
#include "account/ui/reg_agreement_pages.h"
#include "account/ui/reg_personal_pages.h"
#include "account/ui/reg_type_dialogs.h"
#include "data/client_data.h"
#include "protocol/session_manager.h"
#include "shell/core/pay_details.h"
#include "shell/ui/marlo_app.h"
#include "tools/corvant-uiprobe/dialog_nouns.h"

namespace uiprobe {
namespace {

// A page shown until the steps end; its result when they closed it.
int PresentPage(Session& session, account::RegDialog* page) {
  const Args& args = session.args();
  if (HasFlag(args, "--started")) g_appStarted = true;
  if (const std::string params = Option(args, "--params"); !params.empty() && !PayDetails::Global().load(params))
    std::printf("params: not loaded\n");
  const int rc = session.Present(page);
  if (!page->isVisible()) std::printf("result=%d\n", page->result());
  delete page;
  return rc;
}

template <class Page>
int Run(Session& session) {
  return PresentPage(session, new Page);
}

int RunQuestionnaire(Session& session) {
  return PresentPage(session, new account::Dlg_RegQuestionnaire(HasFlag(session.args(), "--locked")));
}

constexpr const char* kPageUsage = "[--started] [--params FILE]";
UIPROBE_DIALOG("reg-personal", kPageUsage, Run<account::Dlg_RegPersonalData>);
UIPROBE_DIALOG("reg-bank", kPageUsage, Run<account::Dlg_RegAccountData>);
UIPROBE_DIALOG("reg-postal", kPageUsage, Run<account::Dlg_RegPostalAddressPage>);
UIPROBE_DIALOG("reg-agreement", kPageUsage, Run<account::Dlg_RegAgreement>);
UIPROBE_DIALOG("reg-questionnaire", "[--started] [--params FILE] [--locked]", RunQuestionnaire);
UIPROBE_DIALOG("reg-type", kPageUsage, Run<account::Dlg_RegistrationType>);
UIPROBE_DIALOG("reg-demo", kPageUsage, Run<account::Dlg_OnlineRegistration>);

template <class Dialog>
int RunPayment(Session& session) {
  const Args& args = session.args();
  if (!LogOn(args)) return 1;
  account::PaymentDlg::SetTimeoutMs(static_cast<int>(IntOption(args, "--timeout", account::kPaymentTimeoutMs)));
  QPointer<Dialog> dialog = new Dialog;
  // The request waits on a worker of its own (its time-out bounds the
  // wait): each step waits for its answer to show, as the trader does.
  session.SetAfterStep([&dialog] {
    while (dialog && dialog->Waiting()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  });
  const int rc = session.Present(dialog);
  if (dialog) {
    const char* outcome = "answer";
    switch (dialog->Outcome()) {
      case account::PaymentOutcome::kAnswer: break;
      case account::PaymentOutcome::kRefused: outcome = "refused"; break;
      case account::PaymentOutcome::kNotSent: outcome = "not-sent"; break;
      case account::PaymentOutcome::kUnknown: outcome = "unknown"; break;
    }
    std::printf("code=%d outcome=%s\n", dialog->ResultCode(), outcome);
    delete dialog.data();
  } else {
    std::printf("dialog: closed\n");
  }
  SessionManager::Global().Disconnect();
  return rc;
}

int RunChangePassword(Session& session) {
  const Args& args = session.args();
  if (!LogOn(args)) return 1;
  ClientData::instance().FetchUserInfo();
  account::SetPageRunner([&session](account::RegDialog& page) {
    session.RunStepsOn(&page);
    if (page.isVisible()) page.reject();
    std::printf("page result=%d\n", page.result());
    return page.result();
  });
  account::PasswordChange change;
  const std::string password = Option(args, "--password");
  change.logonPassword = [password] { return password; };
  std::string kept = password;
  change.keepLogonPassword = [&kept](const std::string& p) { kept = p; };
  change.timeoutMs = static_cast<int>(IntOption(args, "--timeout", 100000));
  // The answer is waited for as the trader waits for its box.
  std::optional<bool> told;
  account::ChangePassword(nullptr, change, [&told](bool ok) { told = ok; });
  while (!told) {
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  const bool sent = *told;
  account::SetPageRunner({});
  std::printf("changed=%d logon password %s\n", sent ? 1 : 0, kept == password ? "kept" : "changed");
  SessionManager::Global().Disconnect();
  // The password the terminal would log on with next time.
  Args again = args;
  for (std::size_t i = 0; i + 1 < again.size(); ++i)
    if (again[i] == "--password") again[i + 1] = kept;
  std::printf("again ");
  LogOn(again);
  SessionManager::Global().Disconnect();
  return 0;
}

constexpr const char* kSessionUsage = UIPROBE_SESSION_OPTIONS;
UIPROBE_NOUN("deposit", kSessionUsage, RunPayment<account::Dlg_Deposit>);
UIPROBE_NOUN("withdraw", kSessionUsage, RunPayment<account::WithdrawDlg>);
UIPROBE_NOUN("change-password", kSessionUsage, RunChangePassword);

}  // namespace
}  // namespace uiprobe

#include <QApplication>
#include <QMainWindow>
#include <QPrinter>
#include <QScreen>

#include "account/ui/dlg_print_status.h"
#include "account/ui/plat_forms.h"
#include "platform/print/recording_print_device.h"
#include "platform/qt/qt_print_device.h"
#include "shell/core/update_files.h"
#include "platform/text/text.h"

namespace uiprobe {
namespace {

// Reports the print's status window when it opens (the main window's state
// then and, with --dump, the window's controls) and keeps the session's
// steps away from it: it runs under the print loop, not as a dialog of its
// own.
class PrintStatusWatch : public QObject {
 public:
  PrintStatusWatch(Session& session, QWidget* main, bool report)
      : QObject(qApp), m_session(session), m_main(main), m_report(report) {
    qApp->installEventFilter(this);
  }
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show) return false;
    auto* status = qobject_cast<account::Dlg_PrintStatus*>(object);
    if (!status) return false;
    status->setProperty(kRunsItself, true);
    if (m_report) {
      std::printf("printing: main window enabled=%d\n", m_main->isEnabled() ? 1 : 0);
      if (m_session.options().dump) m_session.DumpControls(status);
    }
    return false;
  }

 private:
  Session& m_session;
  QWidget* m_main;
  bool m_report;
};

// A payment form over $CORVANT_HOME/qvparameters.xml; --pdf prints it to a
// PDF file (the print dialog answered with it) after the steps; with
// --print-status under a stand-in main window, telling its state while the
// form prints and after.
int RunForm(Session& session) {
  const Args& args = session.args();
  const Args words = Positional(args, {"--account", "--amount", "--pdf"});
  const int form = words.empty() ? 0 : std::atoi(words[0].c_str());
  if (form < 1 || form > 3) return UsageError("form", "which form (1, 2 or 3)?");
  LoadParameters();
  const std::string pdf = Option(args, "--pdf");
  const bool reportStatus = HasFlag(args, "--print-status");
  QMainWindow main;
  if (reportStatus) {
    main.setWindowTitle("Corvant");
    main.show();
  }
  auto* view = new account::CPlatFormView(form, Option(args, "--account"),
                                          platform::text::AtoF(Option(args, "--amount", "0")));
  QPointer<account::CPlatFormView> window = view;
  view->ShowCentred();
  const QRect screen = QApplication::primaryScreen()->geometry();
  std::printf("size=%dx%d at=%d,%d screen=%dx%d\n", view->width(), view->height(), view->x(), view->y(),
              screen.width(), screen.height());
  const int rc = session.Present(view);
  if (window && !pdf.empty()) {
    auto previous = platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>([pdf] {
      auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QString::fromStdString(pdf));
      return std::unique_ptr<platform::print::PrintDevice>(new platform::qt::QtPrintDevice(std::move(printer)));
    }));
    {
      PrintStatusWatch watch(session, &main, reportStatus);
      window->Print();
    }
    if (reportStatus) std::printf("printed: main window enabled=%d\n", main.isEnabled() ? 1 : 0);
    platform::print::SetPrintDialogHandler(previous);
  }
  delete window.data();
  return rc;
}

UIPROBE_NOUN("form",
             "1|2|3 --account A --amount X [--pdf OUT [--print-status]]   (CORVANT_HOME holds qvparameters.xml; "
             "--print-status: printing|printed: main window enabled=0|1 around the print, and with --dump the "
             "status window's controls when it opens)",
             RunForm);

}  // namespace
}  // namespace uiprobe
