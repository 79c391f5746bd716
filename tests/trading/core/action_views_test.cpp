// The action views' rows and side arrays and what their double clicks
// give: the dialogs' fill, the queries' parameters, the answer texts.
#include <gtest/gtest.h>

#include "data/client_data.h"
#include "data/table_filter.h"
#include "tests/trading/core/sample_orders.h"
#include "tests/trading/core/view_requests.h"
#include "trading/core/action_views.h"
#include "trading/core/table_rows.h"

using namespace trading;
namespace ui = platform::ui;

namespace {

using test_support::Params;
using test_support::Sent;



// Overload for requests that may be turned down: a null query from Sent becomes "(refused)", so a
// test compares plain text in both cases instead of dereferencing null.
std::string Params(ViewRequest request) {
  const auto query = Sent(std::move(request));
  return query ? Params(*query) : std::string("(refused)");
}

// Two instruments with a contract size of 100000 stand in the shared list for each test and are
// cleared after it. The rows reach them through Info, which holds a pointer to that list and no
// copy.
class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    Npp_Instrument eur(1), jpy(2);
    eur.m_label = "EUR|USD";
    eur.m_imm = 100000;
    jpy.m_label = "USD|JPY";
    jpy.m_imm = 100000;
    ClientData::instance().Instruments().Replace({eur, jpy});
  }
  void TearDown() override { ClientData::instance().Instruments().Clear(); }
  static InstrumentInfo Info() { return {&ClientData::instance().Instruments()}; }
  template <class T>
  static Npp_Table<T> Table(std::initializer_list<T> records) {
    Npp_Table<T> table;
    for (const T& r : records) table.pushBack(r);
    return table;
  }
  // A fixed moment instead of the clock, so that expiry defaults taken from it can be compared
  // exactly.
  const OleDateTime now{2026, 12, 14, 12, 0, 0};
};

// With trail set, price carries the trailing distance and peak the level the cell shows; without
// it, price is the plain entry price.
QueryResponse::GTC Pending(int id, int trail, double price, double peak, double stop) {
  QueryResponse::GTC g = test_support::PendingOrder(id, price);
  g.TRAIL = trail;
  g.PEAK = peak;
  g.STOP = stop;
  return g;
}

// Each position brings 10 unrealised and 2.5 realised, so it adds 12.50 to the total profit and
// loss.
QueryResponse::POSITION_REVIEW Position(int instrument, const char* side, int trail, double slrate, double peak) {
  QueryResponse::POSITION_REVIEW p;
  p.INSTRUMENT = instrument;
  p.BUYSELL = side;
  p.TOTALVOLUME = 100000;
  p.TRAIL = trail;
  p.SLRATE = slrate;
  p.PEAK = peak;
  p.UNREALIZEDPL = 10;
  p.REALIZEDPL = 2.5;
  return p;
}

// Side 1 is a buy and 0 a sell. Day 35937 is 1998-05-22, the date that stands for "no expiry": the
// form built from such a trade has goodTill off, and the query carries that date again.
QueryResponse::TRADES Trade(int id, int side, double open, double close) {
  QueryResponse::TRADES t;
  t.ID = id;
  t.INSTRUMENT = 1;
  t.SIDE = side;
  t.LOTS = 1;
  t.OPENRATE = open;
  t.CLOSERATE = close;
  t.STOP = 1.19;
  t.EXPIRE = OleDateTime(35937.0);
  return t;
}

}  // namespace

// Covers the way from a record to its cells, from the row to the dialog's form, and from the form
// to the change or cancel query.
TEST_F(Actions, PendingOrdersShowTrailingPricesAndFillTheDialog) {
  PendingOrdersRows rows;
  TableFilter filter;
  // Dated records stay in the period whatever day the test runs on.
  filter.Period().SetFrom(ProgramBeginningDate());
  // Row 0 is the heading, so two orders make three rows and the first order stands in row 1. Order
  // 11 trails by 25 with its peak at 1.2345; order 12 is plain, with a stop of -1 that has to read
  // as 0.
  rows.Fill(Table({Pending(11, 1, 25, 1.2345, 1.1), Pending(12, 0, 1.07, 0, -1)}), filter, Info());
  ASSERT_EQ(rows.rows.RowCount(), 3);
  EXPECT_EQ(rows.rows.Text(1, 5), "T1.2345");
  EXPECT_EQ(rows.rows.Text(2, 8), "0");
  EXPECT_EQ(rows.rows.Text(2, 10), "");  // no good-till date

  auto trailing = rows.FormAt(1, now, Info());
  ASSERT_TRUE(trailing);
  EXPECT_TRUE(trailing->trailingEntry);
  // The form takes the distance from the record, since the cell's "T1.2345" is the peak and could
  // not be edited as a price.
  EXPECT_EQ(trailing->price, "25");
  EXPECT_TRUE(trailing->active);
  EXPECT_EQ(trailing->currency, "EUR|USD");

  auto plain = rows.FormAt(2, now, Info());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->stop, "0");
  EXPECT_FALSE(plain->goodTill);
  // An order without a good-till date still needs a value in the date field, and the form offers
  // the current moment.
  EXPECT_EQ(plain->expiry, now);
  // Change gives either a query or a notice, so the alternative is checked before the query is
  // taken out.
  auto change = PendingOrdersRows::Change(*plain);
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<GenericQuery>>(change));
  EXPECT_EQ(Params(*std::get<std::unique_ptr<GenericQuery>>(change)),
            "12|1.07|0|0|1998-05-22 00:00:00|0|1|0|0.000000");  // the cell's padding stays behind
  // A price that does not parse yields an error notice quoting the typed text, and no query is
  // built.
  plain->price = "abc";
  EXPECT_EQ(std::get<ViewNotice>(PendingOrdersRows::Change(*plain)), (ViewNotice{"Неверная цена в поле «Цена открытия»: «abc».", ui::NoticeKind::Error}));
  // Cancelling needs the ticket alone, so it works although the price field still holds "abc".
  EXPECT_EQ(Params(*PendingOrdersRows::Cancel(*plain)), "12");

  // A row of an older table (its ticket is gone) gives nothing.
  rows.tickets.assign(rows.tickets.size(), 0);
  EXPECT_FALSE(rows.FormAt(1, now, Info()));
}

TEST_F(Actions, PositionsFindTheirSideWhateverItsCase) {
  PositionRows rows;
  // An empty table still gets its TOTAL row below the heading, with sums of 0.00. That row stands
  // for no position, so a double click on it has no target.
  rows.Fill(Npp_Table<QueryResponse::POSITION_REVIEW>(), Info());
  ASSERT_EQ(rows.rows.RowCount(), 2);
  EXPECT_EQ(rows.rows.Text(1, 0), "TOTAL");
  EXPECT_EQ(rows.rows.Text(1, 5), "0.00");
  EXPECT_EQ(rows.rows.Text(1, 11), "0.00");
  EXPECT_FALSE(rows.TargetAt(1, now, Info()));

  // The two sides are written in different case on purpose. The rows are the heading, two
  // positions and TOTAL, where 2 x (10 + 2.5) gives 25.00.
  rows.Fill(Table({Position(1, "Buy", 0, 0, 0), Position(1, "SELL", 1, 20, 1.2345)}), Info());
  ASSERT_EQ(rows.rows.RowCount(), 4);
  // A stop rate of zero means no stop, so both the rate and the loss it would limit stay blank
  // instead of reading 0.
  EXPECT_EQ(rows.rows.Text(1, 7), "");
  EXPECT_EQ(rows.rows.Text(1, 8), "");
  EXPECT_EQ(rows.rows.Text(2, 7), "T1.2345");
  EXPECT_EQ(rows.rows.Text(3, 11), "25.00");
  const auto buy = rows.TargetAt(1, now, Info());
  ASSERT_TRUE(buy);  // "Buy" is a buy
  EXPECT_TRUE(buy->buy);
  const auto sell = rows.TargetAt(2, now, Info());
  ASSERT_TRUE(sell);
  EXPECT_FALSE(sell->buy);
  EXPECT_EQ(sell->form.stop, "20");  // the distance, not "T1.2345"
  EXPECT_EQ(Params(PositionRows::Change(*sell)), "1|20.000000|0.000000|0|1998-05-22 00:00:00|0|1|0");
}

TEST_F(Actions, OpenTradesCountPointsAndTotalLargerTables) {
  OpenTradesRows rows;
  TableFilter filter;
  // Points are the price difference divided by this pip: (1.2035 - 1.2000) / 0.0001 = 35 for a
  // buy, and -35 for a sell at the same rates.
  const auto pips = [](int) { return 0.0001; };
  rows.Fill(Table({Trade(1, 1, 1.2000, 1.2035)}), filter, Info(), pips);
  // A table of a single trade gets no TOTAL row, as the sum would only repeat it.
  EXPECT_FALSE(rows.hasTotal);
  ASSERT_EQ(rows.rows.RowCount(), 2);
  EXPECT_EQ(rows.rows.Text(1, 9), "35");
  // Nothing charged reads 0, not a negated zero.
  EXPECT_EQ(rows.rows.Text(1, 7), "0   ");
  EXPECT_EQ(rows.rows.Text(1, 8), "0   ");

  auto second = Trade(2, 0, 1.2000, 1.2035);
  second.INSTRUMENT = 2;
  // The filter leaves out the trade in instrument 2, yet TOTAL remains because the table holds two
  // trades. Its volume of 100,000 counts just the shown lot; with the hidden one it would be
  // 200,000.
  filter.Instruments().SetIds({1});
  rows.Fill(Table({Trade(1, 0, 1.2000, 1.2035), second}), filter, Info(), pips);
  ASSERT_EQ(rows.rows.RowCount(), 3);  // the shown trade and TOTAL, no empty row
  EXPECT_EQ(rows.rows.Text(1, 9), "-35");
  EXPECT_EQ(rows.rows.Text(2, 0), "TOTAL");
  EXPECT_EQ(rows.rows.Text(2, 4), "100,000");

  // The column decides what a double click does: 5 closes the trade, while 13, the stop column,
  // opens the change of its levels.
  const auto open = rows.ActionAt(1, 5, now, Info());
  ASSERT_TRUE(open && std::holds_alternative<OpenTradesRows::CloseOrder>(*open));
  EXPECT_FALSE(std::get<OpenTradesRows::CloseOrder>(*open).sell);  // closing a sell buys
  const auto stop = rows.ActionAt(1, 13, now, Info());
  ASSERT_TRUE(stop && std::holds_alternative<OpenTradesRows::LevelsChange>(*stop));
  const auto& change = std::get<OpenTradesRows::LevelsChange>(*stop);
  EXPECT_EQ(change.form.stop, "1.19");
  EXPECT_FALSE(change.form.goodTill);
  EXPECT_EQ(Params(OpenTradesRows::Change(change)),
            "1|1.190000|0.000000|1998-05-22 00:00:00|0|1|0|0.000000");
  EXPECT_FALSE(rows.ActionAt(2, 5, now, Info()));  // TOTAL
}

// Every money and price cell of the views, totals included, shows a value
// that reads as zero as a zero without a sign: a break-even sell (1.2651 at
// 1.2651) whose profit came as -0.0049, sums that end a hair below zero,
// zeros the server sent negative.
TEST_F(Actions, NoMoneyOrPriceCellShowsANegativeZero) {
  TableFilter filter;
  filter.Period().SetFrom(ProgramBeginningDate());
  const auto pips = [](int) { return 0.0001; };

  OpenTradesRows trades;
  // The profits add up to -0.0049 + 0.004 = -0.0009, so the total rounds to zero from below just
  // as the first trade does alone.
  QueryResponse::TRADES breakEven = Trade(1, 0, 1.2651, 1.2651), other = Trade(2, 1, 1.3, 1.3);
  breakEven.PL = -0.0049;
  breakEven.STOP = -0.0;
  breakEven.LIMIT = -0.0;
  other.PL = 0.004;
  trades.Fill(Table({breakEven, other}), filter, Info(), pips);

  PositionRows positions;
  QueryResponse::POSITION_REVIEW position = Position(1, "SELL", 0, 1.2, 0);
  // Each amount is either a negative zero or too small to survive rounding to two decimals, so a
  // sign could only come from the formatting.
  position.UNREALIZEDPL = -0.004;
  position.REALIZEDPL = -0.0;
  position.LIMITEDLOSS = -0.001;
  position.TPRATE = 1.3;
  position.LIMITEDPROFIT = -0.0;
  position.TOTALPL = -0.0;
  positions.Fill(Table({position}), Info());

  PendingOrdersRows pending;
  pending.Fill(Table({Pending(11, 0, 1.07, 0, -0.0)}), filter, Info());

  AccountRows account;
  QueryResponse::ACCOUNT_STATE state;
  state.BEGBALANCE = 1000;
  // The same loss is tested in two cells: as a share it is -0.4 / 1000 = -0.04 %, which reads as
  // 0, while the amount itself must keep its sign as -0.4.
  state.PL = -0.4;  // -0.04 %
  state.REVALUE = -0.0;
  state.EQUITY = -0.001;
  state.USABLEMARGIN = -0.004;
  state.INTEREST = -0.0;
  account.Fill(Table({state}));

  SettledRows settled;
  QueryResponse::SETTLED closed;
  closed.INSTRUMENT = 1;
  closed.BUYSELL = "sell";
  closed.PL = -0.0;
  closed.CLOSETIME = now;
  // The record is given twice so that the settled table has a total in row 3, a sum of two
  // negative zeros.
  settled.Fill(Table({closed, closed}), filter, Info());

  OrdersJournalRows journal;
  QueryResponse::HISTORY order;
  order.INSTRUMENT = 1;
  order.STOP = -0.0;
  order.LIMIT = -0.0;
  order.PRICE = -0.0;
  order.TIME = now;
  journal.Fill(Table({order}), filter, Info());

  // The cases refer to the rows objects and do not copy them, so those have to stay alive and
  // unfilled until the loop is done.
  struct Case {
    const char* cell;
    const TableRows& rows;
    int row, column;
    const char* text;
  };
  // The comparison is exact, trailing spaces included: "0" and "0   " are different results, and
  // the padding belongs to the cell's own format.
  const Case cases[] = {
      {"trade P/L", trades.rows, 1, 10, "0.00"},
      {"trade points", trades.rows, 1, 9, "0"},
      {"trade stop", trades.rows, 1, 13, "0"},
      {"trade limit", trades.rows, 1, 14, "0   "},
      {"second trade P/L", trades.rows, 2, 10, "0.00"},
      {"trades' total P/L", trades.rows, 3, 10, "0.00"},
      {"position unrealised", positions.rows, 1, 5, "0.00"},
      {"position realised", positions.rows, 1, 6, "0.00"},
      {"position limited loss", positions.rows, 1, 8, "0.00"},
      {"position limited profit", positions.rows, 1, 10, "0   "},
      {"position total P/L", positions.rows, 1, 11, "0   "},
      {"positions' total unrealised", positions.rows, 2, 5, "0.00"},
      {"positions' total realised", positions.rows, 2, 6, "0.00"},
      {"positions' total P/L", positions.rows, 2, 11, "0.00"},
      {"pending stop", pending.rows, 1, 8, "0"},
      {"account interest", account.rows, 1, 5, "0   "},
      {"account P/L share", account.rows, 1, 8, "0"},
      {"account revaluation", account.rows, 1, 10, "0.00"},
      {"account equity", account.rows, 1, 11, "0.00"},
      {"account usable margin", account.rows, 1, 15, "0.00"},
      {"settled P/L", settled.rows, 1, 9, "0   "},
      {"settled total P/L", settled.rows, 3, 9, "0   "},
      {"journal price", journal.rows, 1, 5, "0   "},
      {"journal stop", journal.rows, 1, 8, "0   "},
      {"journal limit", journal.rows, 1, 9, "0   "},
  };
  for (const Case& c : cases) {
    // Fatal, because reading the text of a row that is not there would tell nothing about its
    // sign.
    ASSERT_LT(c.row, c.rows.RowCount()) << c.cell;
    EXPECT_EQ(c.rows.Text(c.row, c.column), c.text) << c.cell;
  }
  // A loss that shows is still a loss.
  EXPECT_EQ(account.rows.Text(1, 7), "-0.4");
}

// Offline with an instrument cache that did not read, or online before a
// late instrument list came, the list lacks the trades' instruments: their
// volumes show as unknown in every view (a sum with one of them too), never
// as 0; an open trade counts no points without a pip, and its current price
// and profit (what rates read without a pip size would make 0 and 0.00) are
// unknown too, and so is the trades' total profit.
TEST_F(Actions, AnInstrumentTheListLacksHasNoVolumePriceOrProfitOfZero) {
  TableFilter filter;
  filter.Period().SetFrom(ProgramBeginningDate());
  // SetUp lists only instruments 1 and 2, so 7 has no contract size, and the pip function below
  // answers 0 for it.
  constexpr int kUnknown = 7;
  const auto pips = [](int instrument) { return instrument == kUnknown ? 0.0 : 0.0001; };

  QueryResponse::TRADES lost = Trade(1, 1, 1.2000, 1.2035), known = Trade(2, 0, 1.2000, 1.2035);
  lost.INSTRUMENT = kUnknown;
  lost.LOTS = 3;
  lost.CLOSERATE = 0;
  // Matches the known sell: it lost 0.0035 on 100,000 units, which is 350. The total must still
  // read "?", since showing -350.00 would pass a partial sum off as the whole.
  known.PL = -350;
  OpenTradesRows trades;
  trades.Fill(Table({lost, known}), filter, Info(), pips);

  QueryResponse::GTC order = Pending(11, 0, 1.07, 0, 0);
  order.INSTRUMENT = kUnknown;
  PendingOrdersRows pending;
  pending.Fill(Table({order}), filter, Info());

  QueryResponse::SETTLED sold;
  sold.INSTRUMENT = kUnknown;
  sold.BUYSELL = "sell";
  sold.LOTS = 2;
  sold.CLOSETIME = now;
  // The copy differs in its instrument alone, so both rows hold two lots sold: "?" for the unknown
  // one and -200,000 for the known one. Settled sells carry a minus sign in the volume, unlike
  // open trades.
  QueryResponse::SETTLED soldKnown = sold;
  soldKnown.INSTRUMENT = 1;
  SettledRows settled;
  settled.Fill(Table({sold, soldKnown}), filter, Info());

  QueryResponse::HISTORY entry;
  entry.INSTRUMENT = kUnknown;
  entry.LOTS = 1;
  entry.TIME = now;
  OrdersJournalRows journal;
  journal.Fill(Table({entry}), filter, Info());

  struct Case {
    const char* cell;
    const TableRows& rows;
    int row, column;
    const char* text;
  };
  const Case cases[] = {
      {"trade volume", trades.rows, 1, 4, "?"},
      {"trade points", trades.rows, 1, 9, ""},
      {"trade price", trades.rows, 1, 6, "?"},
      {"trade profit", trades.rows, 1, 10, "?"},
      {"known trade volume", trades.rows, 2, 4, "100,000"},
      {"known trade points", trades.rows, 2, 9, "-35"},
      {"known trade price", trades.rows, 2, 6, "1.2035"},
      {"known trade profit", trades.rows, 2, 10, "-350.00"},
      {"trades' total volume", trades.rows, 3, 4, "?"},
      {"trades' total profit", trades.rows, 3, 10, "?"},
      {"pending volume", pending.rows, 1, 4, "?"},
      {"settled sell volume", settled.rows, 1, 4, "?"},
      {"known settled sell volume", settled.rows, 2, 4, "-200,000"},
      {"settled total volume", settled.rows, 3, 4, "?"},
      {"journal volume", journal.rows, 1, 4, "?"},
  };
  for (const Case& c : cases) {
    ASSERT_LT(c.row, c.rows.RowCount()) << c.cell;
    EXPECT_EQ(c.rows.Text(c.row, c.column), c.text) << c.cell;
  }
}

// Needs no instrument list, so it runs without the fixture. An answer pairs the outcome of the
// request with an optional value, the server's code; the tables below fix the notice for each
// pairing.
TEST(ActionTexts, AnswersAndTheTradingRight) {
  using O = RequestOutcome;
  const auto warn = [](const char* text) { return ViewNotice{text, ui::NoticeKind::Warning}; };
  const auto info = [](const char* text) { return ViewNotice{text, ui::NoticeKind::Information}; };
  const ViewNotice lostLevels = warn("Ответ брокера не получен: С/Л мог быть изменен. Проверьте открытые позиции.");
  struct Case {
    ViewAnswer answer;
    std::optional<ViewNotice> notice;
  };
  // For levels -1 is a closed market, 0 too close to it, 1 a partial change and 2 a full one. A
  // value between the codes, such as 0.5, gives no notice at all.
  const Case levels[] = {
      {{O::kAnswer, -1.0}, warn("С/Л не изменился! Рынок закрыт.")},
      {{O::kAnswer, 0.0}, warn("С/Л не изменился! Слишком близко к рынку.")},
      {{O::kAnswer, 1.0}, warn("S/L изменен частично! Слишком близко к рынку.")},
      {{O::kAnswer, 2.0}, info("S/L изменен.")},
      {{O::kAnswer, 0.5}, std::nullopt},
      {{O::kAnswer, std::nullopt}, warn("С/Л не изменился! Проверьте Ваше интернет соединение.")},  // no rows
      {{O::kRefused, std::nullopt}, warn("С/Л не изменился! Проверьте Ваше интернет соединение.")},
      {{O::kNotSent, std::nullopt}, warn("С/Л не изменился! Проверьте Ваше интернет соединение.")},
      {{O::kUnknown, std::nullopt}, lostLevels},
  };
  for (const Case& c : levels) EXPECT_EQ(StopLimitResult(c.answer), c.notice) << OutcomeName(c.answer.outcome);

  const char* notChanged = "Ордер не был изменен! Проверьте Ваше интернет соединение.";
  const char* notCancelled = "Ордер не был отменен! Проверьте Ваше интернет соединение.";
  struct OrderCase {
    ViewAnswer answer;
    ViewNotice change, cancel;
  };
  // One answer is read twice, once as a reply to a change and once as a reply to a cancel. Here 1
  // means success, unlike the levels, where 1 is only partial.
  const OrderCase orders[] = {
      {{O::kAnswer, 1.0}, info("Ордер изменен."), info("Ордер отменен.")},
      {{O::kAnswer, 0.0}, warn("Цена не изменилась! Слишком близко к рынку."),
       warn("Ордер не был отменен. Слишком близко к рынку.")},
      {{O::kAnswer, -1.0}, warn("Ордер не изменился! Рынок закрыт."), warn("Ордер не был отменен. Рынок закрыт.")},
      {{O::kAnswer, 7.0}, {"Generic Query #131", ui::NoticeKind::Error}, {"Generic Query #121", ui::NoticeKind::Error}},
      {{O::kAnswer, std::nullopt}, warn(notChanged), warn(notCancelled)},
      {{O::kRefused, std::nullopt}, warn(notChanged), warn(notCancelled)},
      {{O::kNotSent, std::nullopt}, warn(notChanged),
       warn("Ордер не был отменен! Нет соединения с сервером: отмена не отправлена.")},
      {{O::kUnknown, std::nullopt},
       warn("Ответ брокера не получен: ордер мог быть изменен. Проверьте ордера на открытие."),
       warn("Ответ брокера не получен: ордер мог быть отменен. Проверьте ордера на открытие.")},
  };
  for (const OrderCase& c : orders) {
    EXPECT_EQ(PendingChangeResult(c.answer), c.change) << OutcomeName(c.answer.outcome);
    EXPECT_EQ(PendingCancelResult(c.answer), c.cancel) << OutcomeName(c.answer.outcome);
  }
  // Losing the answer to query 129 gives the same warning as an unknown outcome in the levels
  // table.
  EXPECT_EQ(AnswerLostNotice(129), lostLevels);

  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  // The handler is global, so the scripted one stands in only for the two calls and the previous
  // one is put back before the fatal check below, which could leave the test early.
  const auto previous = ui::SetDialogHandler(dialogs);
  EXPECT_TRUE(CheckTradingRight(true));
  EXPECT_FALSE(CheckTradingRight(false));
  ui::SetDialogHandler(previous);
  // One record from two calls shows that the message comes up only when the right is missing; a
  // trader who has it sees no dialog.
  ASSERT_EQ(dialogs->Records().size(), 1u);
  EXPECT_EQ(dialogs->Records()[0].text, "У Вас нет прав на заключение сделок");
}
