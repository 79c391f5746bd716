// A payment form printed through its print button: while the job prints,
// the application's main window is disabled and the status window is the
// one window that takes input; the main window is enabled again however the
// print ends (done, a document that cannot start, the status window's Esc),
// before any box, and the status window is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "account/ui/dlg_print_status.h"
#include "account/ui/plat_forms.h"
#include "foundation/scoped_seam.h"
#include "platform/print/recording_print_device.h"
#include "platform/ui/dialogs.h"

namespace {

// The status window as the user sees it, or null.
account::Dlg_PrintStatus* StatusWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* status = qobject_cast<account::Dlg_PrintStatus*>(w); status && status->isVisible()) return status;
  return nullptr;
}

// What the user could do and see at one moment of the print.
struct Moment {
  bool mainEnabled = true;
  bool status = false;
  bool statusModal = false;
};

Moment Now(const QWidget& main) {
  Moment m;
  m.mainEnabled = main.isEnabled();
  const auto* status = StatusWindow();
  m.status = status != nullptr;
  m.statusModal = status && QApplication::activeModalWidget() == status;
  return m;
}

// A printer that notes the moment each page starts and, at one page, has
// the user press Esc in the status window.
class WatchedPrinter : public platform::print::RecordingPrintDevice {
 public:
  WatchedPrinter(const QWidget& main, std::vector<Moment>& pages, int escapeAt)
      : RecordingPrintDevice(2100, 2970), m_main(main), m_pages(pages), m_escapeAt(escapeAt) {}
  bool StartPage() override {
    m_pages.push_back(Now(m_main));
    if (static_cast<int>(m_pages.size()) == m_escapeAt)
      if (auto* status = StatusWindow())
        QCoreApplication::postEvent(status, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    return RecordingPrintDevice::StartPage();
  }

 private:
  const QWidget& m_main;
  std::vector<Moment>& m_pages;
  int m_escapeAt;
};

// Boxes, with the moment each was shown.
class NotedBoxes : public platform::ui::DialogHandler {
 public:
  explicit NotedBoxes(const QWidget& main) : m_main(main) {}
  platform::ui::FaultAnswer AskFault(const std::string&, const std::string&) override {
    return platform::ui::FaultAnswer::Cancel;
  }
  void ShowNotice(const std::string&, const std::string& text, platform::ui::NoticeKind) override {
    shown.push_back({text, Now(m_main)});
  }
  std::vector<std::pair<std::string, Moment>> shown;

 private:
  const QWidget& m_main;
};

struct PaymentFormPrint : ::testing::Test {
  QMainWindow main;
  std::shared_ptr<NotedBoxes> boxes = std::make_shared<NotedBoxes>(main);
  ScopedSeam<std::shared_ptr<platform::ui::DialogHandler>> boxSeam{platform::ui::SetDialogHandler, boxes};
  std::vector<Moment> pages;

  void SetUp() override { main.show(); }
  // Prints form 2 on the printer that `make` gives, as its print button does.
  std::shared_ptr<const std::vector<platform::print::PrintCall>> Print(int escapeAt, bool failStart = false) {
    std::shared_ptr<const std::vector<platform::print::PrintCall>> calls;
    auto dialog = std::make_shared<platform::print::ScriptedPrintDialog>([&] {
      auto printer = std::make_unique<WatchedPrinter>(main, pages, escapeAt);
      if (failStart) printer->FailStartPage(1);
      calls = printer->SharedCalls();
      return std::unique_ptr<platform::print::PrintDevice>(std::move(printer));
    });
    const auto previous = platform::print::SetPrintDialogHandler(dialog);
    QPointer<account::CPlatFormView> form = new account::CPlatFormView(2, "100001", 5);
    form->show();
    form->findChild<QPushButton*>("2")->click();
    platform::print::SetPrintDialogHandler(previous);
    EXPECT_TRUE(form) << "the form outlives its print";
    delete form.data();
    return calls;
  }
};

using Kind = platform::print::PrintCall::Kind;

TEST_F(PaymentFormPrint, TheMainWindowIsDisabledWhileAPagePrintsAndEnabledHoweverThePrintEnds) {
  struct Case {
    const char* name;
    int escapeAt;
    bool failStart;
    Kind end;
    std::vector<std::string> boxes;
  };
  for (const Case& c : {Case{"done", 0, false, Kind::EndDoc, {}},
                        Case{"cannot start", 0, true, Kind::AbortDoc, {"Could not start print job."}},
                        Case{"Esc in the status window", 1, false, Kind::AbortDoc, {}}}) {
    SCOPED_TRACE(c.name);
    pages.clear();
    boxes->shown.clear();
    const auto calls = Print(c.escapeAt, c.failStart);
    ASSERT_TRUE(calls);
    ASSERT_FALSE(pages.empty());
    for (const Moment& m : pages) {
      EXPECT_FALSE(m.mainEnabled);
      EXPECT_TRUE(m.status);
      EXPECT_TRUE(m.statusModal) << "nothing else takes input";
    }
    EXPECT_EQ(calls->back().kind, c.end);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_FALSE(StatusWindow());
    std::vector<std::string> texts;
    for (const auto& [text, moment] : boxes->shown) {
      texts.push_back(text);
      EXPECT_TRUE(moment.mainEnabled) << text;
      EXPECT_FALSE(moment.status) << text;
    }
    EXPECT_EQ(texts, c.boxes);
  }
}

TEST_F(PaymentFormPrint, TheStatusWindowShowsPrintingItsProgressAndOk) {
  account::Dlg_PrintStatus status;
  EXPECT_EQ(status.objectName(), "239");
  EXPECT_EQ(status.windowTitle(), "Print status");
  ASSERT_TRUE(status.findChild<QLabel*>());
  EXPECT_EQ(status.findChild<QLabel*>()->text(), "Printing");
  auto* progress = status.findChild<QProgressBar*>("1086");
  ASSERT_TRUE(progress);
  status.SetRange(3);
  status.SetPosition(2);
  EXPECT_EQ(progress->maximum(), 3);
  EXPECT_EQ(progress->value(), 2);
  auto* ok = status.findChild<QPushButton*>();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text(), "OK");
  // Its button stops the print as Esc does; a new window starts clear.
  EXPECT_FALSE(account::Dlg_PrintStatus::Aborted());
  status.show();
  ok->click();
  EXPECT_TRUE(account::Dlg_PrintStatus::Aborted());
  EXPECT_FALSE(status.isVisible());
  account::Dlg_PrintStatus again;
  EXPECT_FALSE(account::Dlg_PrintStatus::Aborted());
}

}  // namespace
