// The withdrawal dialog as the trader reads it: its note whole, before the
// answer and once the answer shows under it.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "account/core/payment_requests.h"
#include "account/ui/payment_dialogs.h"
#include "tests/account/ui/label_fit.h"

namespace {

using account_test::ShowsWhole;

TEST(WithdrawDialog, TheNoteShowsWholeBeforeAndAfterTheAnswer) {
  account::PaymentDlg::SetTimeoutMs(200);
  auto* dialog = new account::WithdrawDlg;
  dialog->Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  const QLabel* note = nullptr;
  for (const QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text().endsWith("правильными.")) note = label;
  ASSERT_NE(note, nullptr);
  EXPECT_TRUE(ShowsWhole(*note));

  // No server: the request never goes out, and the dialog says so.
  dialog->findChild<QLineEdit*>("1000")->setText("100");
  dialog->findChild<QPushButton*>("1")->click();
  auto* answer = dialog->findChild<QPlainTextEdit*>("1001");
  const std::string told = account::PaymentResultText(account::PaymentKind::kWithdraw, {account::PaymentOutcome::kNotSent, account::kNotSent});
  const int line = QFontMetrics(answer->font()).height();
  // Until the answer shows and the layout has placed it, or the deadline.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    return answer->isVisible() && answer->toPlainText().toStdString() == told && ShowsWhole(*note) &&
           answer->height() >= line;
  }, 5000));
  EXPECT_EQ(answer->toPlainText().toStdString(), told);
  EXPECT_TRUE(ShowsWhole(*note));
  EXPECT_GE(answer->height(), line);
  dialog->OnCancel();
}

}  // namespace
