// The deposit and withdrawal dialogs: a request that cannot go out (the
// program is not connected) is told with a warning and the dialog stays
// usable, so that the same request can be sent from it once the connection
// is back; a request on its way leaves the rest of the program at the
// trader's hand, and the dialog waits for its answer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "account/core/payment_requests.h"
#include "account/ui/payment_dialogs.h"
#include "data/npp_query.h"
#include "data/records_trading.h"
#include "data/typed_requests.h"
#include "platform/net/address.h"
#include "platform/qt/title_fit.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/request_commands.h"
#include "protocol/session_manager.h"
#include "tests/account/ui/label_fit.h"
#include "tests/support/test_support.h"
#include "tools/corvant-dealer/server/dealer.h"
#include "trading/core/answer_look.h"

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
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->Waiting(); }, 20000));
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

namespace {

// A dealer whose reply to one numbered query waits until the test lets it
// go (or 20 s, so that a fault cannot hang the run), the program's session
// logged on to it.
class HeldPayment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto data = dealer::ParseDealerData("account 1001 secret number=123456 kind=10 access=0\n"
                                        "instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348\n",
                                        error);
    ASSERT_TRUE(data) << error;
    m_dealer = std::make_unique<dealer::Dealer>(std::move(*data));
    ASSERT_TRUE(m_dealer->Start());
    std::shared_future<void> released = m_release.get_future().share();
    for (const std::uint32_t number : {46u, 47u})
      m_dealer->SetQueryHandler(number, [this, released](const dealer::QueryContext&) {
        released.wait_for(std::chrono::seconds(20));
        m_answered = true;
        return std::optional<dealer::QueryReply>();  // the book answers
      });
    m_previous = ui::SetDialogHandler(m_boxes);
    testsupport::OffTheWindowThread([this] {
      ASSERT_TRUE(SessionManager::Global().SetServer(platform::net::kLoopback, m_dealer->Port(), 5000));
      ASSERT_TRUE(SessionManager::Global().Logon("1001", "secret", 0, &LogonInfo::Global()));
    });
  }
  void TearDown() override {
    Release();
    account::PaymentDlg::WaitForRequests(30000);
    SessionManager::Global().Disconnect();
    ui::SetDialogHandler(m_previous);
    if (m_dealer) m_dealer->Stop();
  }
  void Release() {
    if (!m_released.exchange(true)) m_release.set_value();
  }

  std::unique_ptr<dealer::Dealer> m_dealer;
  std::promise<void> m_release;
  std::atomic<bool> m_released{false};
  std::atomic<bool> m_answered{false};
  std::shared_ptr<ui::ScriptedDialogs> m_boxes = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> m_previous;
};

TEST_F(HeldPayment, TheProgramTakesInputWhileTheAnswerIsAwaitedAndTheDialogSaysItWaits) {
  QPointer<account::Dlg_Deposit> dialog = new account::Dlg_Deposit;
  dialog->Create();
  auto* ok = dialog->findChild<QPushButton*>("1");
  auto* cancel = dialog->findChild<QPushButton*>("2");
  dialog->findChild<QLineEdit*>("1000")->setText("100");
  // Another window of the program, as the main window beside the dialog.
  QLineEdit other;
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));

  ok->click();
  // OK came back while the server still holds the answer.
  EXPECT_FALSE(m_answered);
  EXPECT_TRUE(dialog->Waiting());
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_TRUE(cancel->isEnabled()) << "the dialog can be closed while it waits";
  EXPECT_EQ(cancel->text().toStdString(), "Закрыть");
  // It says what it waits for, and how long so far.
  auto* waitLine = dialog->findChild<QLabel*>("waiting");
  ASSERT_TRUE(waitLine);
  EXPECT_FALSE(waitLine->isHidden());
  EXPECT_EQ(waitLine->text().toStdString(), "Ожидание ответа брокера: 0 сек. (не более 100 сек.)");
  ASSERT_TRUE(QTest::qWaitFor([&] { return waitLine->text().startsWith(QString::fromUtf8("Ожидание ответа брокера: 1 ")); },
                              20000))
      << waitLine->text().toStdString();
  // The other window takes the keys meanwhile.
  other.activateWindow();
  QTest::keyClicks(&other, "1.2345");
  EXPECT_EQ(other.text().toStdString(), "1.2345");

  Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && !dialog->Waiting(); }, 20000));
  EXPECT_TRUE(waitLine->isHidden());
  EXPECT_EQ(dialog->ResultCode(), 0);
  EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kAnswer);
  ASSERT_EQ(m_boxes->Records().size(), 1u);
  EXPECT_EQ(m_boxes->Records()[0].text, account::PaymentResultText(account::PaymentKind::kDeposit, 0));
  EXPECT_FALSE(ok->isEnabled());  // one request per dialog
  EXPECT_TRUE(cancel->isEnabled());
  cancel->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 5000));
}

TEST_F(HeldPayment, TheNarrowWithdrawalShowsItsNoteAndTheWaitWholeWhileItWaits) {
  // The withdrawal is narrow: the wait line, shown under the wrapped note,
  // must neither cut the note's last line nor the time it waits at most.
  // The terminal fits every dialog to its title, which fixes the window's
  // least width: from then on nothing but the dialog itself grows it.
  std::unique_ptr<QObject> fitter(platform::qt::FitDialogsToTitles());
  QPointer<account::WithdrawDlg> dialog = new account::WithdrawDlg;
  dialog->Create();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  const QLabel* note = nullptr;
  for (const QLabel* label : dialog->findChildren<QLabel*>())
    if (label->text().endsWith(QString::fromUtf8("правильными."))) note = label;
  ASSERT_NE(note, nullptr);
  auto* waitLine = dialog->findChild<QLabel*>("waiting");
  ASSERT_TRUE(waitLine);
  dialog->findChild<QLineEdit*>("1000")->setText("100");
  dialog->findChild<QPushButton*>("1")->click();
  ASSERT_TRUE(dialog->Waiting());
  // Until the layout has placed the line, or the deadline; again once it
  // says a second went by.
  for (const char* shown : {"Ожидание ответа брокера: 0 ", "Ожидание ответа брокера: 1 "}) {
    SCOPED_TRACE(shown);
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return waitLine->text().startsWith(QString::fromUtf8(shown)) && account_test::ShowsWhole(*note) &&
             account_test::ShowsWhole(*waitLine);
    }, 20000)) << waitLine->text().toStdString();
    EXPECT_TRUE(account_test::ShowsWhole(*note));
    EXPECT_TRUE(account_test::ShowsWhole(*waitLine));
  }
  EXPECT_TRUE(waitLine->text().endsWith(QString::fromUtf8("(не более 100 сек.)")));
  Release();
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog && !dialog->Waiting(); }, 20000));
  dialog->OnCancel();
}

TEST_F(HeldPayment, ADialogClosedWhileItWaitsGivesItsAnswerInABox) {
  QPointer<account::Dlg_Deposit> dialog = new account::Dlg_Deposit;
  dialog->Create();
  dialog->findChild<QLineEdit*>("1000")->setText("100");
  dialog->findChild<QPushButton*>("1")->click();
  ASSERT_TRUE(dialog->Waiting());
  dialog->reject();  // Esc, or the close box
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog; }, 5000));
  EXPECT_TRUE(m_boxes->Records().empty());
  Release();
  ASSERT_TRUE(account::PaymentDlg::WaitForRequests(20000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !m_boxes->Records().empty(); }, 20000));
  EXPECT_EQ(m_boxes->Records()[0].text, account::PaymentResultText(account::PaymentKind::kDeposit, 0));
}

TEST_F(HeldPayment, AnAnswerThatComesAfterTheDialogWentIsDropped) {
  QPointer<account::WithdrawDlg> dialog = new account::WithdrawDlg;
  dialog->Create();
  dialog->findChild<QLineEdit*>("1000")->setText("100");
  dialog->findChild<QPushButton*>("1")->click();
  ASSERT_TRUE(dialog->Waiting());
  // As when the main window, its parent, goes while the request waits.
  delete dialog.data();
  Release();
  ASSERT_TRUE(account::PaymentDlg::WaitForRequests(20000));
  QCoreApplication::processEvents();
  EXPECT_TRUE(m_answered);
  EXPECT_TRUE(m_boxes->Records().empty());
}

}  // namespace

namespace {

// A dealer that loses the header of its reply to a withdrawal, so that
// nothing names the request any more; the program's session logged on to it.
class DroppedPayment : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    auto data = dealer::ParseDealerData("account 1001 secret number=123456 kind=10 access=0\n"
                                        "instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348\n"
                                        "balance 1001 100000\n",
                                        error);
    ASSERT_TRUE(data) << error;
    m_dealer = std::make_unique<dealer::Dealer>(std::move(*data));
    ASSERT_TRUE(m_dealer->Start());
    m_previous = ui::SetDialogHandler(m_boxes);
    // A loss ends no wait: a lost answer is told at the request's time-out,
    // here a short one.
    account::PaymentDlg::SetTimeoutMs(kTimeoutMs);
    testsupport::OffTheWindowThread([this] {
      ASSERT_TRUE(SessionManager::Global().SetServer(platform::net::kLoopback, m_dealer->Port(), 5000));
      ASSERT_TRUE(SessionManager::Global().Logon("1001", "secret", 0, &LogonInfo::Global()));
    });
  }
  void TearDown() override {
    // The session's close ends a wait a failure left behind.
    SessionManager::Global().Disconnect();
    account::PaymentDlg::WaitForRequests(30000);
    account::PaymentDlg::SetTimeoutMs(account::kPaymentTimeoutMs);
    ui::SetDialogHandler(m_previous);
    if (m_dealer) m_dealer->Stop();
  }
  // The account as the program asks it again after a loss.
  static std::vector<trading::LookRow> Account() {
    AccountStateQuery query;
    Npp_TableHolder<QueryResponse::ACCOUNT_STATE> table;
    testsupport::OffTheWindowThread(
        [&] { table = RequestTable<QueryResponse::ACCOUNT_STATE>(SessionManager::Global(), query, 5000); });
    return table.IsNull() ? std::vector<trading::LookRow>{} : trading::LookRows(*table);
  }
  // The next `count` replies to the query lose their header.
  void DropReplies(std::uint32_t query, int count = 1) {
    dealer::ReplyFault drop;
    drop.commandId = cmdTransparent;
    drop.queryNumber = query;
    drop.kind = dealer::ReplyFault::Drop;
    drop.count = count;
    m_dealer->AddFault(drop);
  }
  // A dialog that has seen the account, as the program feeds it.
  template <class Dialog>
  static QPointer<Dialog> Opened() {
    QPointer<Dialog> dialog = new Dialog;
    dialog->Create();
    dialog->OnAccountRows(Account());
    return dialog;
  }
  static void Send(account::PaymentDlg& dialog, const char* amount) {
    dialog.findChild<QLineEdit*>("1000")->setText(amount);
    dialog.findChild<QPushButton*>("1")->click();
  }
  // Until no dialog waits, each fed the account as the program reads it
  // again; the bound is only a failure's.
  static bool Settled(std::initializer_list<account::PaymentDlg*> dialogs) {
    return QTest::qWaitFor(
        [&] {
          bool waiting = false;
          for (account::PaymentDlg* dialog : dialogs)
            if (dialog->Waiting()) waiting = true;
          if (!waiting) return true;
          const auto rows = Account();
          for (account::PaymentDlg* dialog : dialogs)
            if (dialog->Waiting()) dialog->OnAccountRows(rows);
          return false;
        },
        90000);
  }

  static constexpr int kTimeoutMs = 8000;
  std::unique_ptr<dealer::Dealer> m_dealer;
  std::shared_ptr<ui::ScriptedDialogs> m_boxes = std::make_shared<ui::ScriptedDialogs>();
  std::shared_ptr<ui::DialogHandler> m_previous;
};

TEST_F(DroppedPayment, AWithdrawalWhoseAnswerIsLostIsToldByTheAccountsMoveAtItsTimeOut) {
  QPointer<account::WithdrawDlg> dialog = Opened<account::WithdrawDlg>();
  DropReplies(47);
  Send(*dialog, "100");
  ASSERT_TRUE(dialog->Waiting());
  auto* waitLine = dialog->findChild<QLabel*>("waiting");
  ASSERT_TRUE(waitLine);
  // The line says the answer may be lost and where the dialog looks.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return waitLine->text().startsWith(QString::fromUtf8("Ответ брокера мог быть потерян: проверяется счет")); },
      60000))
      << waitLine->text().toStdString();
  // The answer may still come until the time-out; then the move is told.
  ASSERT_TRUE(Settled({dialog}));
  EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kUnknown);
  // The move is told, never the withdrawal as booked: anyone may have moved
  // the account so.
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("1001")->toPlainText().toStdString(),
            "Ответ брокера не получен, но счет изменился на сумму снятия 100.00; это ли снятие учтено, неизвестно. "
            "Проверьте состояние счета.");
  EXPECT_DOUBLE_EQ(m_dealer->Book("1001").balance, 99900) << "the dealer booked it";
  EXPECT_TRUE(m_boxes->Records().empty());
  delete dialog.data();
}

namespace {

// The dealer refuses the first withdrawal it gets (not enough money, as
// it might say) and books the later ones; the withdrawals it got so far.
std::shared_ptr<std::atomic<int>> RefuseTheFirstWithdrawal(dealer::Dealer& server) {
  auto asked = std::make_shared<std::atomic<int>>(0);
  server.SetQueryHandler(47, [asked](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
    if ((*asked)++ > 0) return std::nullopt;  // the book answers
    dealer::QueryReply refused;
    refused.number = 47;
    refused.count = 1;
    const std::int32_t code = -2;
    refused.bytes.assign(reinterpret_cast<const char*>(&code), sizeof code);
    return refused;
  });
  return asked;
}

}  // namespace

TEST_F(DroppedPayment, AMoveAnotherSessionMadeIsToldAsAMoveOnly) {
  const auto asked = RefuseTheFirstWithdrawal(*m_dealer);
  QPointer<account::WithdrawDlg> dialog = Opened<account::WithdrawDlg>();
  DropReplies(47);
  Send(*dialog, "100");
  ASSERT_TRUE(QTest::qWaitFor([&] { return *asked > 0; }, 20000));
  // The account's other session withdraws the same sum.
  SessionManager other;
  LogonInfo otherInfo;
  testsupport::OffTheWindowThread([&] {
    ASSERT_TRUE(other.SetServer(platform::net::kLoopback, m_dealer->Port(), 5000));
    ASSERT_TRUE(other.Logon("1001", "secret", 0, &otherInfo));
    account::PaymentContext context;
    context.session = &other;
    context.timeoutMs = 5000;
    EXPECT_EQ(account::RequestPayment(context, account::PaymentKind::kWithdraw, 100).code, 0);
  });
  ASSERT_TRUE(Settled({dialog}));
  EXPECT_DOUBLE_EQ(m_dealer->Book("1001").balance, 99900) << "one withdrawal booked, the other session's";
  EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kUnknown);
  EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("1001")->toPlainText().toStdString(),
            "Ответ брокера не получен, но счет изменился на сумму снятия 100.00; это ли снятие учтено, неизвестно. "
            "Проверьте состояние счета.");
  other.Disconnect();
  delete dialog.data();
}

TEST_F(DroppedPayment, TwoLostRequestsOfOneSumShareTheMoveNeitherTakesIt) {
  // Both answers lost, one refused and the other booked: the move could be
  // either's, and each dialog says so.
  RefuseTheFirstWithdrawal(*m_dealer);
  DropReplies(47, 2);
  QPointer<account::WithdrawDlg> dialogs[2] = {Opened<account::WithdrawDlg>(), Opened<account::WithdrawDlg>()};
  for (auto& dialog : dialogs) Send(*dialog, "100");
  ASSERT_TRUE(Settled({dialogs[0], dialogs[1]}));
  EXPECT_DOUBLE_EQ(m_dealer->Book("1001").balance, 99900);
  for (auto& dialog : dialogs) {
    EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kUnknown);
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("1001")->toPlainText().toStdString(),
              "Ответ брокера не получен, но счет изменился на сумму снятия 100.00; ответа нет и на другое снятие той "
              "же суммы, и учтено ли это снятие или то, неизвестно. Проверьте состояние счета.");
    // The long text is shown whole, not behind a scroll bar.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->findChild<QPlainTextEdit*>("1001")->verticalScrollBar()->maximum(), 0);
    delete dialog.data();
  }
}

TEST_F(DroppedPayment, ADepositTheAccountDoesNotShowIsToldLostAtItsTimeOut) {
  // The dealer only announces a deposit (the money comes by bank): the
  // account shows nothing, and the answer is told lost at its time-out.
  QPointer<account::Dlg_Deposit> dialog = Opened<account::Dlg_Deposit>();
  DropReplies(46);
  Send(*dialog, "100");
  ASSERT_TRUE(Settled({dialog}));
  EXPECT_EQ(dialog->Outcome(), account::PaymentOutcome::kUnknown);
  ASSERT_EQ(m_boxes->Records().size(), 1u);
  EXPECT_EQ(m_boxes->Records()[0].text,
            account::PaymentResultText(account::PaymentKind::kDeposit,
                                       {account::PaymentOutcome::kUnknown, account::kNoConnection}));
  delete dialog.data();
}

}  // namespace
