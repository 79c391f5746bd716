// The pending-order and stop/limit dialogs from the keyboard, as the
// program shows its dialogs: each opens on its first field one can type in
// (not on the read-only order number or instrument above it), and Tab goes
// through the fields in reading order first and then to the buttons, round
// to the start again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/tab_order.h"
#include "trading/core/action_views.h"
#include "trading/ui/action_dialogs.h"

using namespace trading_views;

namespace {

// The control id of a window Tab stops at (a date edit's inner line
// stands for the date edit).
std::string Id(QWidget* w) {
  for (; w; w = w->parentWidget()) {
    bool number = false;
    w->objectName().toInt(&number);
    if (number) return w->objectName().toStdString();
  }
  return "?";
}

}  // namespace

TEST(ActionDialogKeys, EachOpensOnItsFirstFieldAndTabsThroughTheFieldsThenTheButtons) {
  const std::unique_ptr<QObject> tabs(platform::qt::OrderDialogTabs());
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::vector<std::string> chain;  // from the field it opens on, one Tab each
  };
  const Case cases[] = {
      {"pending order",
       [] {
         trading::PendingOrderForm form;
         form.ticket = "501";
         form.currency = "EUR|USD";
         form.price = "1.07";
         form.goodTill = true;
         form.active = false;
         form.expiry = OleDateTime(2026, 12, 20, 15, 30, 0);
         auto dialog = std::make_unique<Dlg_PendingOrder>();
         dialog->SetForm(form);
         return std::unique_ptr<QDialog>(std::move(dialog));
       },
       {"1004", "1152", "1024", "1153", "1025", "1099", "1100", "1101", "1052", "1104", "1102", "1", "2", "1069",
        "1070", "1033"}},
      {"stop/limit",
       [] {
         trading::StopLimitForm form;
         form.currency = "EUR|USD";
         form.stop = "1.06";
         auto dialog = std::make_unique<StopLimitDlg>();
         dialog->SetForm(form);
         return std::unique_ptr<QDialog>(std::move(dialog));
       },
       {"1024", "1152", "1025", "1099", "1000", "1052", "1104", "1", "2", "1033"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QDialog> dialog = c.make();
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    // Tab by Tab; a date's or a time's own sections, which Tab steps
    // through before it leaves the field, count as that one field.
    std::vector<std::string> walked{Id(QApplication::focusWidget())};
    for (int guard = 0; guard < 60 && walked.size() <= c.chain.size(); ++guard) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      if (const std::string id = Id(QApplication::focusWidget()); id != walked.back()) walked.push_back(id);
    }
    std::vector<std::string> expected = c.chain;
    expected.push_back(c.chain.front());  // round to the start
    EXPECT_EQ(walked, expected);
  }
}
