// The order window over its ticket: the controls follow the model, the
// flags follow the instrument, a strategy's window shows one side, and the
// window deletes itself however it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QAbstractButton>

#include <functional>
#include <thread>
#include <vector>

#include "data/client_data.h"
#include "data/instrument_list.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/tasks/view_messages.h"
#include "platform/sound/play_sound.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_orders.h"
#include "trading/core/ticket_clock.h"
#include "trading/ui/open_order_dialog.h"
#include "trading/ui/currency_flag_static.h"
#include "trading/ui/dlg_order.h"

using namespace trading;
namespace ctl = trading::ticket_ctl;

namespace {

class OrderWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    Npp_Instrument eur(10), gbp(11);
    eur.m_label = "EUR|USD";
    eur.m_imm = 100000;
    gbp.m_label = "EUR|GBP";
    gbp.m_imm = 50000;
    list.Replace({eur, gbp});
  }
  OrderTicketContext Context() {
    OrderTicketContext context;
    context.instruments = &list;
    context.lotUnits = [this](int id) { return list.GetById(id) ? list.GetById(id)->m_imm : 0; };
    context.accountText = "123456";
    return context;
  }
  template <class W>
  static W* Find(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QString::number(id));
  }
  static void Settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  InstrumentList list;
  Gpp_StrategyOrderRegistry registry;
};

}  // namespace

TEST_F(OrderWindow, ShowsTheTicketAndItsFlags) {
  QPointer<Dlg_Order> dialog = new Dlg_Order(0, 0, false, false, 0, nullptr, Context(), {});
  ASSERT_TRUE(dialog->IsValid());
  dialog->Create();
  EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Выставление Ордера   Счет: 123456"));
  EXPECT_EQ(Find<QLineEdit>(dialog, ctl::kAmount)->text(), "100000");
  // The amounts take no typing but the focus, like any edit.
  for (int id : {ctl::kAmount, ctl::kCounterAmount}) {
    const auto* edit = Find<QLineEdit>(dialog, id);
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);
    EXPECT_GE(edit->minimumWidth(), edit->fontMetrics().horizontalAdvance(QStringLiteral("-10000000"))) << "room for the amount";
  }
  EXPECT_TRUE(Find<QComboBox>(dialog, ctl::kInstrument)->isEnabled());
  EXPECT_FALSE(Find<QWidget>(dialog, ctl::kClosing)->isVisible());
  EXPECT_FALSE(Find<QLineEdit>(dialog, ctl::kOrderPrice)->isEnabled());
  EXPECT_EQ(Find<CurrencyFlagStatic>(dialog, ctl::kLeftFlag)->Index(), 2);
  EXPECT_EQ(Find<CurrencyFlagStatic>(dialog, ctl::kRightFlag)->Index(), 1);

  // Rates and trades reach it through its window handle.
  Npp_Table<QueryResponse::TICK> rates;
  QueryResponse::TICK tick;
  tick.InstrumentId = 10;
  tick.Bid = 1.25;
  tick.Ask = 1.2503;
  rates.pushBack(tick);
  platform::ui::SendMessage(dialog->Handle(), view_msg::kTable, 0, view_msg::Envelope(rates).lparam());
  EXPECT_EQ(Find<QLabel>(dialog, ctl::kBid)->text(), "1.25");
  EXPECT_EQ(Find<QLabel>(dialog, ctl::kAsk)->text(), "1.2503");
  platform::ui::SendMessage(dialog->Handle(), view_msg::kTable, 0, 0);  // a refused reply: ignored

  // Another instrument: its flags, its lot.
  auto* combo = Find<QComboBox>(dialog, ctl::kInstrument);
  combo->setCurrentIndex(1);
  emit combo->activated(1);
  EXPECT_EQ(Find<CurrencyFlagStatic>(dialog, ctl::kLeftFlag)->Index(), 0);
  EXPECT_EQ(Find<QLineEdit>(dialog, ctl::kAmount)->text(), "50000");
  Find<QAbstractButton>(dialog, ctl::kPending)->click();
  EXPECT_TRUE(Find<QLineEdit>(dialog, ctl::kOrderPrice)->isEnabled());

  dialog->reject();
  Settle();
  EXPECT_TRUE(dialog.isNull());
}

// The waiting line under the market order, however long its text (the
// longest: the answer may have been lost and the order is looked for in the
// open trades), wraps within the window: the window keeps the size it
// opened with.
TEST_F(OrderWindow, TheWaitingLineKeepsTheWindowsSize) {
  ManualTicketClock clock;
  std::vector<std::function<void()>> held;  // the order's worker, never run: no answer comes
  std::uint64_t lost = 0;
  OrderTicketContext context = Context();
  context.clock = &clock;
  context.formatBidAsk = [](int, std::string& bid, std::string& ask) {
    bid = "1.2500";
    ask = "1.2503";
    return true;
  };
  context.execute = [&held](std::function<void()> work) { held.push_back(std::move(work)); };
  context.lostFrames = [&lost] { return lost; };
  context.logon = [] { return std::uint64_t{127008}; };  // a logon of its own: the order stays unsettled
  QPointer<Dlg_Order> dialog = new Dlg_Order(0, 0, false, false, 0, nullptr, context, {});
  dialog->Create();
  Settle();
  const QSize opened = dialog->size();
  auto* line = Find<QLabel>(dialog, ctl::kCountdown);
  // The two order groups side by side keep their widths too: the market
  // one does not grow into the pending one while the line shows.
  QWidget* marketGroup = line->parentWidget();
  const int marketWidth = marketGroup->width();
  Find<QAbstractButton>(dialog, ctl::kBuy)->click();
  ASSERT_EQ(held.size(), 1u) << dialog->Ticket().log();
  const auto check = [&](const char* what, const char* starts) {
    Settle();
    SCOPED_TRACE(what);
    ASSERT_TRUE(line->isVisible());
    EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(starts))) << line->text().toStdString();
    EXPECT_EQ(dialog->width(), opened.width());
    EXPECT_EQ(dialog->height(), opened.height());
    EXPECT_EQ(marketGroup->width(), marketWidth);
    EXPECT_LE(line->geometry().right(), line->parentWidget()->contentsRect().right()) << "the line shows whole";
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "every wrapped line shows";
  };
  check("waiting", "Ожидание ответа брокера: 0 сек.");
  clock.Tick();
  ++lost;  // a frame lost on the way: the answer may be among them
  clock.Tick();
  check("looking in the open trades", "Ответ брокера мог быть потерян: ордер ищется в открытых позициях");
  dialog->reject();
  Settle();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(OrderWindow, AStrategyWindowShowsOneSide) {
  QPointer<Dlg_Order> dialog = new Dlg_Order("MA cross", 0, 10, 3, 7, 0, nullptr, Context(), {});
  dialog->Create();
  EXPECT_FALSE(Find<QWidget>(dialog, ctl::kBuy)->isVisible());
  EXPECT_TRUE(Find<QWidget>(dialog, ctl::kSell)->isVisible());
  EXPECT_TRUE(Find<QWidget>(dialog, ctl::kClosing)->isVisible());
  EXPECT_FALSE(Find<QComboBox>(dialog, ctl::kInstrument)->isEnabled());
  EXPECT_EQ(Find<QLineEdit>(dialog, ctl::kAmount)->text(), "300000");
  dialog->close();
  Settle();
  EXPECT_TRUE(dialog.isNull());
}

TEST_F(OrderWindow, WithoutInstrumentsItIsNotValid) {
  list.Clear();
  Dlg_Order dialog(0, 0, false, false, 0, nullptr, Context(), {});
  EXPECT_FALSE(dialog.IsValid());
}

TEST_F(OrderWindow, AManualStrategyOrderOpensTheWindowWithItsSound) {
  Npp_Instrument eur(10);
  eur.m_label = "EUR|USD";
  eur.m_imm = 100000;
  ClientData::instance().Instruments().Replace({eur});
  std::vector<std::string> played;
  const auto previous = platform::sound::SetPlayer([&played](const std::string& file, unsigned) { played.push_back(file); });
  InstallOrderDialogOpener();
  QuickOrderContext context;
  context.canTrade = [] { return true; };
  context.registry = &registry;
  const StrategyOrderRequest request{"MA cross", 10, 1, 2, 1, platform::ui::kNoWindow, {}, {}, {}};
  // From the strategy's own thread, as a strategy submits.
  std::thread([&] { SubmitStrategyOrder(request, false, -1, context); }).join();
  Settle();
  QPointer<Dlg_Order> dialog;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<Dlg_Order*>(w)) dialog = d;
  ASSERT_FALSE(dialog.isNull());
  EXPECT_TRUE(dialog->isVisible());
  // Two strategy lots of the account's lot.
  EXPECT_EQ(Find<QLineEdit>(dialog, ctl::kAmount)->text(), QString::number(2 * ClientData::instance().LotUnits(10)));
  EXPECT_FALSE(Find<QWidget>(dialog, ctl::kSell)->isVisible());
  EXPECT_EQ(played, (std::vector<std::string>{"sound\\alarm.wav"}));
  dialog->reject();
  Settle();
  SetManualStrategyOrderOpener(nullptr);
  platform::sound::SetPlayer(previous);
  ClientData::instance().Instruments().Clear();
}
