// The order window under the user's mouse and keys, against the local
// dealing server: the read-only amount takes the focus from the field typed
// in before, so what is typed next goes nowhere; the arrow keys step it as
// its up-down does; the order sent carries the levels typed; the read-only
// fields wear the dialog's colour whatever the style.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <map>
#include <memory>

#include "data/instrument_list.h"
#include "platform/qt/dialog_keys.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_ticket_work.h"
#include "tests/support/test_support.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/order_ticket.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/ui/dlg_order.h"

namespace order_window_keys {

using namespace trading;
namespace ctl = trading::ticket_ctl;

const char* kKeysData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=100 high=1.0900 low=1.0800
balance 1001 100000
)";

struct OrderWindowKeys : ::testing::Test {
  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
  InstrumentList instruments;
  Gpp_StrategyOrderRegistry registry;
  std::vector<std::string> boxes;
  QPointer<Dlg_Order> dialog;

  void SetUp() override {
    server = trading_road::StartDealer(kKeysData);
    ASSERT_TRUE(server);
    testsupport::OffTheWindowThread([this] {
      ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
      ASSERT_TRUE(instruments.LoadFromServer(session));
    });
    OrderTicket::ResetSharedHover();
  }
  void TearDown() override {
    if (dialog) dialog->reject();
    Settle();
    session.Disconnect();
    // The orders' workers end with the session, before what they use goes.
    EXPECT_TRUE(trading::WaitForOneShotWorkers(10000));
    server->Stop();
  }
  OrderTicketContext Context() {
    OrderTicketContext context = trading_road::TicketContext(session, instruments, registry);
    context.errorBox = [this](const std::string& text) { boxes.push_back(text); };
    context.orderTimeoutMs = 5000;
    // The orders wait for the server on workers, as the program's do.
    context.execute = trading::RunTicketWorker;
    return context;
  }
  // A pending buy window from the main menu (the instrument free to
  // choose), shown and active as the user finds it.
  void Open() {
    dialog = new Dlg_Order(0, 0, false, true, 0, nullptr, Context(), {});
    ASSERT_TRUE(dialog->IsValid());
    dialog->Create();
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  }
  template <class W = QWidget>
  W* Control(int id) const {
    return dialog->findChild<W*>(QString::number(id));
  }
  void Click(int id) {
    QWidget* w = Control(id);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(w->width() / 2, w->height() / 2));
  }
  // Clicks into an edit, selects what it holds and types over it.
  void TypeInto(int id, const char* text) {
    Click(id);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
  }
  // Every field's text and every box's check, by control id.
  std::map<std::string, std::string> Fields() const {
    std::map<std::string, std::string> fields;
    for (auto* edit : dialog->findChildren<QLineEdit*>())
      fields[edit->objectName().toStdString()] = edit->text().toStdString();
    for (auto* button : dialog->findChildren<QAbstractButton*>())
      if (button->isCheckable()) fields[button->objectName().toStdString()] = button->isChecked() ? "on" : "off";
    fields["combo"] = Control<QComboBox>(ctl::kInstrument)->currentText().toStdString();
    return fields;
  }
  static void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  bool WaitForState(int state) {
    QElapsedTimer clock;
    clock.start();
    while (dialog && dialog->Ticket().state() != state && clock.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return dialog && dialog->Ticket().state() == state;
  }
};

TEST_F(OrderWindowKeys, TypingInTheAmountGoesNowhereItsArrowsStepItAndTheOrderKeepsItsStop) {
  Open();
  Click(ctl::kPending);
  TypeInto(ctl::kOrderPrice, "1.0800");
  Click(ctl::kStopLimit);
  TypeInto(ctl::kStop, "1.0750");
  ASSERT_EQ(QApplication::focusWidget(), Control(ctl::kStop));

  // A click on the amount takes the focus from the stop (which the stop
  // leaves as prices are shown, all its decimals); typing over it changes
  // nothing anywhere.
  auto* amount = Control<QLineEdit>(ctl::kAmount);
  Click(ctl::kAmount);
  EXPECT_EQ(QApplication::focusWidget(), amount);
  EXPECT_EQ(Control<QLineEdit>(ctl::kStop)->text(), "1.0750");
  const auto before = Fields();
  QTest::keyClick(amount, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(amount, "100000");
  QTest::keyClick(amount, Qt::Key_Backspace);
  QTest::keyClick(amount, Qt::Key_Delete);
  EXPECT_EQ(Fields(), before);
  EXPECT_EQ(amount->text(), "100000");

  // The arrow keys step the amount by one lot, as the up-down's arrows do;
  // nothing else moves.
  struct Step {
    Qt::Key key;
    const char* amount;
  };
  for (const Step& s : {Step{Qt::Key_Up, "200000"}, Step{Qt::Key_PageUp, "300000"}, Step{Qt::Key_Down, "200000"},
                        Step{Qt::Key_PageDown, "100000"}, Step{Qt::Key_Down, "100000"}}) {
    QTest::keyClick(amount, s.key);
    EXPECT_EQ(amount->text(), s.amount) << QTest::toString(s.key);
    EXPECT_EQ(QApplication::focusWidget(), amount);
  }
  EXPECT_EQ(Fields(), before);

  // Tab from the instrument reaches the amount as well.
  Control(ctl::kInstrument)->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), Control(ctl::kInstrument));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), amount) << QApplication::focusWidget()->objectName().toStdString() << " "
                                                 << QApplication::focusWidget()->metaObject()->className();

  // The order goes out with the stop that was typed in its field.
  Click(ctl::kBuy);
  ASSERT_TRUE(WaitForState(OrderTicket::kDone)) << dialog->Ticket().log();
  EXPECT_TRUE(boxes.empty());
  const auto pending = server->Book("1001").pending;
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_DOUBLE_EQ(pending.front().price, 1.08);
  EXPECT_DOUBLE_EQ(pending.front().stop, 1.075);
  EXPECT_EQ(pending.front().lots, 1);
  EXPECT_TRUE(pending.front().buy);
}

// A stop typed with a letter O stays as typed when Tab leaves it; Enter
// shows the wrong-price box, sends nothing and puts the keys back in the
// stop with its text selected, so that typing mends it and Enter sends.
TEST_F(OrderWindowKeys, AMistypedStopStaysAsTypedAndEnterPutsTheKeysBackInIt) {
  Open();
  Click(ctl::kPending);
  TypeInto(ctl::kOrderPrice, "1,0800");
  Click(ctl::kStopLimit);
  TypeInto(ctl::kStop, "1.O750");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* stop = Control<QLineEdit>(ctl::kStop);
  EXPECT_NE(QApplication::focusWidget(), stop);
  EXPECT_EQ(stop->text(), "1.O750");
  EXPECT_EQ(Control<QLineEdit>(ctl::kOrderPrice)->text(), "1.0800");

  Control(ctl::kAmount)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Неверная цена в поле «Стоп»: «1.O750»."}));
  EXPECT_EQ(dialog->Ticket().state(), OrderTicket::kFilling);
  EXPECT_EQ(stop->text(), "1.O750");
  EXPECT_EQ(QApplication::focusWidget(), stop);
  EXPECT_EQ(stop->selectedText(), "1.O750");
  EXPECT_TRUE(server->Book("1001").pending.empty());

  QTest::keyClicks(stop, "1,0750");
  QTest::keyClick(stop, Qt::Key_Return);
  ASSERT_TRUE(WaitForState(OrderTicket::kDone)) << dialog->Ticket().log();
  const auto pending = server->Book("1001").pending;
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_DOUBLE_EQ(pending.front().price, 1.08);
  EXPECT_DOUBLE_EQ(pending.front().stop, 1.075);
}

TEST_F(OrderWindowKeys, EnterSendsTheOrderOnItsSideAndPressesAFocusedButton) {
  const std::unique_ptr<QObject> enterPresses(platform::qt::PressFocusedButtonsOnEnter());
  // Opened to buy: Enter in the amount sends the buy, as OK does.
  Open();
  Control(ctl::kAmount)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(WaitForState(OrderTicket::kDone)) << dialog->Ticket().log();
  ASSERT_EQ(server->Book("1001").pending.size(), 1u);
  EXPECT_TRUE(server->Book("1001").pending.front().buy);
  dialog->reject();
  Settle();

  // With the focus on ПРОДАТЬ (reached by Tab), Enter presses that button.
  Open();
  Control(ctl::kSell)->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter, Qt::KeypadModifier);
  ASSERT_TRUE(WaitForState(OrderTicket::kDone)) << dialog->Ticket().log();
  ASSERT_EQ(server->Book("1001").pending.size(), 2u);
  EXPECT_FALSE(server->Book("1001").pending.back().buy);
}

TEST_F(OrderWindowKeys, ReadOnlyFieldsWearTheDialogsColourOnEveryStyle) {
  const QString previous = QApplication::style()->name();
  for (const QString& key : QStyleFactory::keys()) {
    SCOPED_TRACE(key.toStdString());
    QApplication::setStyle(QStyleFactory::create(key));
    Open();
    Click(ctl::kPending);
    const QImage picture = dialog->grab().toImage();
    // A point inside a field, clear of its text and frame.
    const auto inside = [&](int id) {
      QWidget* w = Control(id);
      return picture.pixelColor(w->mapTo(dialog, QPoint(w->width() - 6, w->height() / 2)));
    };
    const QColor face = dialog->palette().color(QPalette::Window);
    const QColor base = dialog->palette().color(QPalette::Base);
    ASSERT_NE(face, base);
    EXPECT_EQ(inside(ctl::kAmount), face);
    EXPECT_EQ(inside(ctl::kCounterAmount), face);
    EXPECT_EQ(inside(ctl::kOrderPrice), base) << "an edit that takes typing";
    dialog->reject();
    Settle();
  }
  QApplication::setStyle(QStyleFactory::create(previous));
}

}  // namespace order_window_keys
