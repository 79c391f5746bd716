// The deposit and withdrawal dialogs when their request cannot go out (the
// program is not connected): the trader is told with a warning, and the
// dialog stays usable, so that the same request can be sent from it once
// the connection is back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>

#include "account/core/payment_requests.h"
#include "account/ui/payment_dialogs.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"

namespace {

namespace ui = platform::ui;

template <class Dialog>
void PressOkWithoutConnection(account::PaymentKind kind, const std::shared_ptr<ui::ScriptedDialogs>& boxes) {
  QPointer<Dialog> dialog = new Dialog;
  dialog->show();
  auto* amount = dialog->template findChild<QLineEdit*>("1000");
  auto* ok = dialog->template findChild<QPushButton*>("1");
  auto* cancel = dialog->template findChild<QPushButton*>("2");
  ASSERT_TRUE(amount && ok && cancel);
  const QString cancelText = cancel->text();
  amount->setText("100");
  ok->click();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->ResultCode(), account::kNotSent);
  EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kNotSent);
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(amount->isEnabled());
  EXPECT_TRUE(dialog->template findChild<QComboBox*>("1002")->isEnabled());
  EXPECT_EQ(cancel->text(), cancelText);
  const std::string told = account::PaymentResultText(kind, {account::PaymentOutcome::kNotSent, account::kNotSent});
  EXPECT_NE(told.find("не отправлена"), std::string::npos) << told;
  if (kind == account::PaymentKind::kDeposit) {
    ASSERT_EQ(boxes->Records().size(), 1u);
    EXPECT_EQ(boxes->Records()[0].text, told);
    EXPECT_EQ(boxes->Records()[0].kind, ui::NoticeKind::Warning);
  } else {
    EXPECT_TRUE(boxes->Records().empty());
    EXPECT_EQ(dialog->template findChild<QPlainTextEdit*>("1001")->toPlainText().toStdString(), told);
  }
  delete dialog.data();
}

}  // namespace

TEST(PaymentDialogs, ARequestThatNeverWentOutIsToldAndTheDialogStaysUsable) {
  SessionManager::Global().Disconnect();
  {
    auto boxes = std::make_shared<ui::ScriptedDialogs>();
    const auto previous = ui::SetDialogHandler(boxes);
    PressOkWithoutConnection<account::Dlg_Deposit>(account::PaymentKind::kDeposit, boxes);
    ui::SetDialogHandler(previous);
  }
  {
    auto boxes = std::make_shared<ui::ScriptedDialogs>();
    const auto previous = ui::SetDialogHandler(boxes);
    PressOkWithoutConnection<account::WithdrawDlg>(account::PaymentKind::kWithdraw, boxes);
    ui::SetDialogHandler(previous);
  }
}

// Both dialogs are in Russian: each labels its account box «Счет» and its
// amount «Сумма».
TEST(PaymentDialogs, BothLabelTheAccountAndTheAmountInRussian) {
  const auto labels = [](QDialog& dialog) {
    std::string text;
    for (const char* id : {"1002", "1000"}) {
      QWidget* field = dialog.findChild<QWidget*>(id);
      QLabel* label = nullptr;
      for (QFormLayout* form : dialog.findChildren<QFormLayout*>())
        if (auto* found = qobject_cast<QLabel*>(form->labelForField(field))) label = found;
      text += (text.empty() ? "" : "|") + (label ? label->text().toStdString() : std::string("(none)"));
    }
    return text;
  };
  account::Dlg_Deposit deposit;
  EXPECT_EQ(labels(deposit), "Счет|Сумма");
  account::WithdrawDlg withdraw;
  EXPECT_EQ(labels(withdraw), "Счет|Сумма");
}
