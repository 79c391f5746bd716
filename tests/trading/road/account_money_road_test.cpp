// The money of the account and position review views against the local
// dealer's book: a buy, a sell with levels and the close of the buy along a
// known price path, the book's tables fetched as the tasks fetch them, the
// tasks' recomputation from a later tick, and every money cell of the rows
// compared with the value this test computes from the views' formulas.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "data/client_data.h"
#include "data/data_clock.h"
#include "data/data_manager.h"
#include "data/npp_query.h"
#include "data/tasks/table_tasks.h"
#include "data/typed_requests.h"
#include "protocol/session_manager.h"
#include "tests/data/task_test_support.h"
#include "tests/support/test_support.h"
#include "tests/trading/road/road_dealer.h"
#include "trading/core/action_views.h"
#include "trading/core/order_ticket_work.h"
#include "trading/core/table_rows.h"

using namespace trading;
namespace dt = datatest;

namespace {

const char* kMoneyData = R"(
account 1001 secret number=123456 kind=2 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.0850 ask=1.0853 lot=100000 margin=1000
instrument 3 GBP/USD pips=0.0001 bid=1.2650 ask=1.2654 lot=100000 margin=1000
balance 1001 100000
)";

constexpr double kUnits = 100000;  // per lot of both instruments
constexpr double kStart = 100000;
constexpr double kMargin = 1000;   // per lot

std::string G(double v) {  // "%-4.9g"
  char text[64];
  std::snprintf(text, sizeof text, "%-4.9g", v);
  return text;
}
std::string F(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

class MoneyRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    server = trading_road::StartDealer(kMoneyData);
    ASSERT_TRUE(server);
    ASSERT_TRUE(trading_road::LogonTo(session, *server, "1001", "secret", &info));
    ASSERT_TRUE(ClientData::instance().Instruments().LoadFromServer(session));
  }
  void TearDown() override {
    session.Disconnect();
    server->Stop();
    ClientData::instance().Instruments().Clear();
  }

  // A market order as the order window sends it.
  void Order(int instrument, bool sell, int lots, const char* price, int tradeToClose = 0, const char* stop = nullptr,
             const char* limit = nullptr) {
    OrderWork work;
    work.instrument = instrument;
    work.sell = sell;
    work.amount = lots * static_cast<long long>(kUnits);
    work.lotSize = static_cast<long long>(kUnits);
    work.price = price;
    work.tradeToClose = tradeToClose;
    work.stopLimitOn = stop != nullptr;
    work.stop = stop ? stop : "";
    work.limit = limit ? limit : "";
    const OrderTicket::Answer answer = DoWork(session, work, nullptr, 5000);
    ASSERT_EQ(answer.result, 10) << "instrument " << instrument;
  }
  template <class T, class Query>
  Npp_Table<T> Fetch() {
    Query query;
    auto table = RequestTable<T>(session, query, 5000);
    EXPECT_FALSE(table.IsNull());
    return table.IsNull() ? Npp_Table<T>() : *table;
  }

  testsupport::ScopedHome home;
  std::shared_ptr<dt::CountingSubscriptions> counts = std::make_shared<dt::CountingSubscriptions>();
  dt::ScopedSubscriptions installed{counts};
  std::unique_ptr<dealer::Dealer> server;
  SessionManager session;
  LogonInfo info;
};

}  // namespace

TEST_F(MoneyRoad, EveryMoneyCellFollowsTheBookAndTheFormulas) {
  // Buy 2 EUR/USD at the ask, sell 1 GBP/USD at the bid with a stop and a
  // limit; EUR rises, the buy is closed at the bid; GBP falls.
  Order(1, false, 2, "1.0853");
  Order(3, true, 1, "1.265", 0, "1.27", "1.255");
  server->PushTicks({{1, 1.0870, 1.0873}, {3, 1.2630, 1.2634}});
  const auto book = server->Book("1001");
  ASSERT_EQ(book.trades.size(), 2u);
  const int euroTrade = book.trades.front().instrument == 1 ? book.trades.front().id : book.trades.back().id;
  Order(1, true, 2, "1.087", euroTrade);
  server->PushTicks({{1, 1.0880, 1.0883}, {3, 1.2620, 1.2624}});

  // The tasks take the book's tables, then a tick the dealer has not seen.
  SessionManager offline;
  DataManager manager(std::make_shared<ManualDataClock>(), &offline);
  manager.AddBuiltinTasks(platform::ui::kNoWindow);
  auto* account = new AccountStateTask(Npp_AccountStatParam());
  manager.AddPermanentTask(account);
  PositionReviewTask positions{Npp_PositionReviewParam()};
  ASSERT_TRUE(dt::Deliver(*manager.GetTradesTask(), Fetch<QueryResponse::TRADES, TradesQuery>()));
  ASSERT_TRUE(dt::Deliver(*account, Fetch<QueryResponse::ACCOUNT_STATE, AccountStateQuery>()));
  ASSERT_TRUE(dt::Deliver(positions, Fetch<QueryResponse::POSITION_REVIEW, PositionReviewQuery>()));
  // Right after the answers, at the dealer's own market, the book's equity
  // and the recomputed one agree.
  const double bookEquity = account->currentTable()->at(0).EQUITY;
  const auto sameTicks = dt::TableOf({dt::Tick(1, 1.0880, 1.0883), dt::Tick(3, 1.2620, 1.2624)});
  manager.GetTradesTask()->notifyFreshRates(&sameTicks, &sameTicks);
  account->notifyFreshRates(&sameTicks, &sameTicks);
  EXPECT_NEAR(account->currentTable()->at(0).EQUITY, bookEquity, 1e-6);

  const auto ticks = dt::TableOf({dt::Tick(1, 1.0890, 1.0893), dt::Tick(3, 1.2610, 1.2614)});
  manager.GetTradesTask()->notifyFreshRates(&ticks, &ticks);
  account->notifyFreshRates(&ticks, &ticks);
  positions.notifyFreshRates(&ticks, &ticks);

  // What the formulas give: the closed buy made 2 lots x (close bid - open
  // ask); the open sell is worth 1 lot x (open bid - current ask); its stop
  // and limit bound it at 1 lot x (open - level).
  const double realised = 2 * kUnits * (1.0870 - 1.0853);
  const double unrealised = -1 * kUnits * (1.2614 - 1.2650);
  const double balance = kStart + realised;
  const double equity = balance + unrealised;
  const double usedMargin = 1 * kMargin;
  const double limitedLoss = -1 * kUnits * (1.27 - 1.2650);
  const double limitedProfit = -1 * kUnits * (1.255 - 1.2650);

  AccountRows accountRows;
  accountRows.Fill(*account->currentTable());
  ASSERT_EQ(accountRows.rows.RowCount(), 2);
  const auto cell = [&](int c) { return accountRows.rows.Text(1, c); };
  EXPECT_EQ(cell(0), "123456");
  EXPECT_EQ(cell(1), G(kStart)) << "Начальный баланс";
  EXPECT_EQ(cell(2), G(0)) << "Депозит";
  EXPECT_EQ(cell(3), G(0)) << "Списание";
  EXPECT_EQ(cell(5), G(0)) << "Интерес";
  EXPECT_EQ(cell(6), G(0)) << "Комиссия";
  EXPECT_EQ(cell(7), G(realised)) << "Прибыль|убыток (закр. сделки)";
  EXPECT_EQ(cell(8), F(realised * 100 / kStart, 0)) << "в %";
  EXPECT_EQ(cell(9), G(balance)) << "Баланс";
  EXPECT_EQ(cell(10), F(unrealised, 2)) << "Прибыль|убыток (откр. сделки)";
  EXPECT_EQ(cell(11), F(equity, 2)) << "Текущий баланс";
  EXPECT_EQ(cell(14), G(usedMargin)) << "Зарезервированная маржа";
  EXPECT_EQ(cell(15), F(equity - usedMargin, 2)) << "Свободная маржа";
  // Without a debt the club's figures stay the book's (its own funds are
  // its equity when it answered); no club: their columns stay hidden.
  EXPECT_EQ(cell(4), G(0)) << "Выплата клубу";
  EXPECT_EQ(cell(12), G(bookEquity)) << "Собственные средства";
  EXPECT_EQ(cell(13), G(0)) << "Средства клуба";
  EXPECT_FALSE(accountRows.clubColumnsShown);

  PositionRows positionRows;
  positionRows.Fill(*positions.currentTable(), InstrumentInfo{&ClientData::instance().Instruments()});
  // The closed buy still has its row: its realised result is part of the
  // account's, so the TOTAL row and the account agree.
  ASSERT_EQ(positionRows.rows.RowCount(), 4);
  int euroRow = 0, poundRow = 0;
  for (int r = 1; r <= 2; ++r) (positionRows.rows.At(r, 0).data == 1 ? euroRow : poundRow) = r;
  ASSERT_TRUE(euroRow && poundRow);
  const auto pos = [&](int r, int c) { return positionRows.rows.Text(r, c); };
  EXPECT_EQ(pos(euroRow, 1), "BUY");
  EXPECT_EQ(pos(euroRow, 2), "0");
  EXPECT_EQ(pos(euroRow, 5), F(0, 2));
  EXPECT_EQ(pos(euroRow, 6), F(realised, 2));
  EXPECT_EQ(pos(euroRow, 7), "") << "no open trade, no stop";
  EXPECT_EQ(pos(euroRow, 11), G(realised));

  EXPECT_EQ(pos(poundRow, 1), "SELL");
  EXPECT_EQ(pos(poundRow, 2), "100,000");
  EXPECT_EQ(pos(poundRow, 3), G(1.2650)) << "Средняя цена";
  EXPECT_EQ(pos(poundRow, 4), G(1.2614)) << "Текущая цена: a short at the ask";
  EXPECT_EQ(pos(poundRow, 5), F(unrealised, 2));
  EXPECT_EQ(pos(poundRow, 6), F(0, 2));
  EXPECT_EQ(pos(poundRow, 7), "1.27");
  EXPECT_EQ(pos(poundRow, 8), F(limitedLoss, 2)) << "Максимальный убыток";
  EXPECT_EQ(pos(poundRow, 9), G(1.255));
  EXPECT_EQ(pos(poundRow, 10), G(limitedProfit)) << "Максимальная прибыль";
  EXPECT_EQ(pos(poundRow, 11), G(unrealised));

  EXPECT_EQ(pos(3, 0), "TOTAL");
  EXPECT_EQ(pos(3, 5), F(unrealised, 2));
  EXPECT_EQ(pos(3, 6), F(realised, 2));
  EXPECT_EQ(pos(3, 11), F(unrealised + realised, 2));
  EXPECT_EQ(pos(3, 11), F(equity - kStart, 2)) << "the position review's total is the account's result";
  manager.Shutdown();
}
