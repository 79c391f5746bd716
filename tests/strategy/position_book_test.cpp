// The position book: exits matched to entries, reversals, profit figures,
// the strategy words over it, and the report rows.
#include <gtest/gtest.h>

#include "strategy/strategy_report.h"
#include "tests/strategy/strategy_test_support.h"

using namespace strategy_test;

namespace {

constexpr MoneyConverter kBookConverter{100000, 10000};

std::unique_ptr<StrategyEntry> BookEntry(bool isLong, const std::string& name, const std::string& signal, double price,
                                     int quantity, int bar = 0) {
  return std::make_unique<StrategyEntry>(isLong, name, signal, bar, OleDateTime(2024, 3, 5, 10, 0, 0), price,
                                         quantity);
}

std::unique_ptr<StrategyExit> BookExit(bool closesLong, const std::string& label, const std::string& signal, double price,
                                   int quantity, const std::string& from = {}) {
  return std::make_unique<StrategyExit>(closesLong, label, signal, 1, OleDateTime(2024, 3, 5, 11, 0, 0), price,
                                        quantity, from);
}

// Live orders as text: "open SIDE Q" / "close SIDE Q of ID".
struct RecordingOrderSink : StrategyOrderSink {
  std::vector<std::string> orders;
  int next = 100;
  int SubmitStrategyOrder(const StrategyOrderRequest& r, bool, int closes) override {
    orders.push_back((closes < 0 ? "open " : "close ") + std::to_string(r.side) + " " + std::to_string(r.quantity) +
                     (closes < 0 ? "" : " of " + std::to_string(closes)));
    return next++;
  }
};

TEST(PositionBook, ExitQuantitiesOverTwoEntries) {
  struct Case {
    int quantity;  // 0 all, negative a total, positive per entry
    int openA, openB, net, closed;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 3},
      {-1, 1, 1, 2, 1},  // a total closes from the first entry on
      {-5, 0, 0, 0, 3},
      {1, 1, 0, 1, 2},   // one from each
  };
  for (const auto& c : cases) {
    PositionBook book(1, kBookConverter);
    book.OpenLong(BookEntry(true, "A", "S1", 1.1000, 2), false, false);
    book.OpenLong(BookEntry(true, "B", "S2", 1.1010, 1), false, false);
    book.ExitLong(BookExit(true, "X", "S1", 1.1020, c.quantity), false, false);
    SCOPED_TRACE(c.quantity);
    EXPECT_EQ(book.AllEntries()[0]->OpenQuantity(), c.openA);
    EXPECT_EQ(book.AllEntries()[1]->OpenQuantity(), c.openB);
    EXPECT_EQ(book.NetPosition(), c.net);
    const StrategyExit* exit = book.Events().back()->AsExit();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->ClosedQuantity(), c.closed);
    EXPECT_EQ(exit->NetAfter(), c.net);
    // Flat: the exit joins the exits history, the position the positions'.
    EXPECT_EQ(book.ExitsHistory().size(), c.net == 0 ? 1u : 0u);
    EXPECT_EQ(book.MarketPosition(0), c.net == 0 ? 0 : 1);
    EXPECT_EQ(book.MarketPosition(1), c.net == 0 ? 1 : 0);
  }
}

TEST(PositionBook, ExitFromAnotherSignalsEntryClosesNothing) {
  PositionBook book(1, kBookConverter);
  book.OpenLong(BookEntry(true, "A", "S1", 1.1000, 1), false, false);
  book.ExitLong(BookExit(true, "X", "S2", 1.1020, 0, "A"), false, false);
  book.ExitShort(BookExit(false, "Y", "S1", 1.1020, 0), false, false);  // no short position
  EXPECT_EQ(book.Events().size(), 1u);
  EXPECT_EQ(book.DiscardedExits(), 2);
  EXPECT_EQ(book.NetPosition(), 1);
  book.ExitLong(BookExit(true, "X", "S1", 1.1020, 0, "A"), false, false);
  EXPECT_EQ(book.NetPosition(), 0);
}

TEST(PositionBook, ReversalClosesTheOtherSideWithoutAnExit) {
  PositionBook book(1, kBookConverter);
  book.OpenLong(BookEntry(true, "A", "S", 1.1000, 1), false, false);
  book.OpenLong(BookEntry(true, "B", "S", 1.1010, 2), false, false);
  book.OpenShort(BookEntry(false, "R", "S", 1.1030, 2), false, false);
  const StrategyTradeEvent* sell = book.Events().back();
  EXPECT_EQ(sell->NetAfter(), -2);
  EXPECT_EQ(book.NetPosition(), -2);
  for (const StrategyEntry* entry : {book.AllEntries()[0], book.AllEntries()[1]}) {
    ASSERT_EQ(entry->ClosingPairs().size(), 1u);
    EXPECT_EQ(entry->ClosingPairs()[0].first, sell);
    EXPECT_FALSE(entry->IsOpen());
  }
  EXPECT_TRUE(book.ExitsHistory().empty());
  ASSERT_EQ(book.PositionsHistory().size(), 1u);
  EXPECT_EQ(book.PositionsHistory()[0]->Name(), "A");
  EXPECT_EQ(book.MarketPosition(0), -1);
  EXPECT_EQ(book.MarketPosition(1), 1);
  // Pairs are priced at the sell's price: (0.0030 x 1 + 0.0020 x 2) x 100000.
  EXPECT_NEAR(book.Summary().money, 700, 1e-6);
  EXPECT_NEAR(book.Summary().points, 50, 1e-6);
}

TEST(PositionBook, ATotalAlreadyHandedOutMakesNoPairAndNoOrder) {
  PositionBook book(1, kBookConverter, "STRAT");
  RecordingOrderSink sink;
  book.SetOrderSink(&sink);
  book.OpenLong(BookEntry(true, "A", "S", 1.1000, 1), true, false);
  book.OpenLong(BookEntry(true, "B", "S", 1.1010, 1), true, false);
  book.ExitLong(BookExit(true, "X", "S", 1.1020, -1), true, false);
  EXPECT_EQ(book.AllEntries()[0]->ClosingPairs().size(), 1u);
  EXPECT_TRUE(book.AllEntries()[1]->ClosingPairs().empty());
  EXPECT_EQ(book.Events().back()->AsExit()->ClosedPairs().size(), 1u);
  EXPECT_EQ(sink.orders, (std::vector<std::string>{"open 1 1", "open 1 1", "close 0 1 of 100"}));
  // Only live fills send orders.
  book.OpenShort(BookEntry(false, "R", "S", 1.1000, 1), false, false);
  EXPECT_EQ(sink.orders.size(), 3u);
}

namespace {

// A fill of a test's script: an entry of a side, or an exit of a side with
// the quantity's sign giving its kind (0 all, negative a total).
struct Fill {
  enum Kind { Long, Short, ExitLong, ExitShort } kind;
  const char* name;
  int quantity;
};

void Apply(PositionBook& book, const Fill& f, bool live) {
  switch (f.kind) {
    case Fill::Long: book.OpenLong(BookEntry(true, f.name, "S", 1.1000, f.quantity), live, true); break;
    case Fill::Short: book.OpenShort(BookEntry(false, f.name, "S", 1.1000, f.quantity), live, true); break;
    case Fill::ExitLong: book.ExitLong(BookExit(true, f.name, "S", 1.1000, f.quantity), live, true); break;
    case Fill::ExitShort: book.ExitShort(BookExit(false, f.name, "S", 1.1000, f.quantity), live, true); break;
  }
}

struct SerialSink : RecordingOrderSink {
  std::vector<int> serials;
  int SubmitStrategyOrder(const StrategyOrderRequest& r, bool automatic, int closes) override {
    serials.push_back(r.serialId);
    return RecordingOrderSink::SubmitStrategyOrder(r, automatic, closes);
  }
};

}  // namespace

// Bars caught up after the data stopped coming are filled as a back-test's;
// settling then sends only what takes the real position (what the live
// orders opened) to the book's, and later live exits close the real trades
// the entries hold.
TEST(PositionBook, ACatchUpSendsOnlyWhatThePositionChangeNeeds) {
  using F = Fill;
  struct Case {
    const char* name;
    bool liveBefore;  // the fills before the catch-up were live
    std::vector<Fill> before, caughtUp;
    std::vector<std::string> settled;
    std::vector<Fill> after;  // live again
    std::vector<std::string> afterOrders;
  };
  const Case cases[] = {
      {"back to the side held", true, {{F::Long, "A", 1}}, {{F::Short, "S", 1}, {F::Long, "L", 1}}, {},
       {{F::ExitLong, "X", 0}}, {"close 0 1 of 100"}},
      {"reversed", true, {{F::Long, "A", 1}}, {{F::Short, "S", 1}}, {"close 0 1 of 100", "open 0 1"},
       {{F::ExitShort, "X", 0}}, {"close 1 1 of 102"}},
      {"closed", true, {{F::Long, "A", 1}}, {{F::ExitLong, "X", 0}}, {"close 0 1 of 100"}, {}, {}},
      {"opened from flat", true, {}, {{F::Long, "B", 2}}, {"open 1 2"}, {{F::ExitLong, "X", -1}},
       {"close 0 1 of 100"}},
      {"partly closed", true, {{F::Long, "A", 2}}, {{F::ExitLong, "X", -1}}, {"close 0 1 of 100"},
       {{F::ExitLong, "Y", 0}}, {"close 0 1 of 100"}},
      {"two trades into one entry", true, {{F::Long, "A", 1}, {F::Long, "B", 1}},
       {{F::Short, "S", 1}, {F::Long, "L", 2}}, {}, {{F::ExitLong, "X", 0}},
       {"close 0 1 of 100", "close 0 1 of 101"}},
      {"a back-test entry stays untraded", false, {{F::Long, "A", 1}}, {}, {}, {{F::ExitLong, "X", 0}},
       {"close 0 1 of 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PositionBook book(1, kBookConverter, "STRAT");
    SerialSink sink;
    book.SetOrderSink(&sink);
    for (const Fill& f : c.before) Apply(book, f, c.liveBefore);
    sink.orders.clear();
    sink.serials.clear();
    book.MarkCatchUp();
    for (const Fill& f : c.caughtUp) Apply(book, f, false);
    EXPECT_TRUE(sink.orders.empty());
    EXPECT_EQ(book.SettleCatchUp(true).size(), c.settled.size());
    EXPECT_EQ(sink.orders, c.settled);
    // A reversal's close and its new entry belong to one record: order
    // entry sends the entry only once the close is done.
    if (sink.serials.size() == 2) {
      EXPECT_EQ(sink.serials[0], sink.serials[1]);
    }
    sink.orders.clear();
    for (const Fill& f : c.after) Apply(book, f, true);
    EXPECT_EQ(sink.orders, c.afterOrders);
  }
}

// A recalculation makes a new book: the trades the last one held pass to
// its open entries of their side, and what none takes is closed by the next
// live run (or taken by the entries a catch-up makes), so the account
// follows the strategy's position and no trade is left without an exit.
TEST(PositionBook, ANewBookTakesOverTheTradesTheLastOneHeld) {
  using F = Fill;
  struct Case {
    const char* name;
    std::vector<Fill> held;         // live fills of the last book
    std::vector<Fill> recalculated;  // the new book's back-test
    std::vector<std::string> spareClosed;
    std::vector<Fill> after;  // live again
    std::vector<std::string> afterOrders;
  };
  const Case cases[] = {
      {"the same position", {{F::Long, "A", 1}}, {{F::Long, "B", 1}}, {}, {{F::ExitLong, "X", 0}},
       {"close 0 1 of 100"}},
      {"the other side", {{F::Long, "A", 1}}, {{F::Short, "S", 1}}, {"close 0 1 of 100"}, {{F::ExitShort, "X", 0}},
       {"close 1 1 of 0"}},
      {"flat", {{F::Short, "A", 2}}, {}, {"close 1 2 of 100"}, {}, {}},
      {"more held than the position", {{F::Long, "A", 2}}, {{F::Long, "B", 1}}, {"close 0 1 of 100"},
       {{F::ExitLong, "X", 0}}, {"close 0 1 of 100"}},
      {"two trades over two entries", {{F::Long, "A", 1}, {F::Long, "B", 1}}, {{F::Long, "C", 1}, {F::Long, "D", 1}},
       {}, {{F::ExitLong, "X", 0}}, {"close 0 1 of 100", "close 0 1 of 101"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOrderSink sink;
    PositionBook last(1, kBookConverter, "STRAT");
    last.SetOrderSink(&sink);
    for (const Fill& f : c.held) Apply(last, f, true);
    PositionBook book(1, kBookConverter, "STRAT");
    book.SetOrderSink(&sink);
    for (const Fill& f : c.recalculated) Apply(book, f, false);
    sink.orders.clear();
    book.TakeHoldings(last.LiveHoldings());
    EXPECT_EQ(book.HasSpare(), !c.spareClosed.empty());
    // What is spare is still held (the chart saves it) until it is closed.
    int held = 0;
    for (const auto& h : book.LiveHoldings()) held += h.holding.quantity;
    int before = 0;
    for (const auto& h : last.LiveHoldings()) before += h.holding.quantity;
    EXPECT_EQ(held, before);
    EXPECT_EQ(book.CloseSpare(true).size(), c.spareClosed.size());
    EXPECT_EQ(sink.orders, c.spareClosed);
    EXPECT_FALSE(book.HasSpare());
    sink.orders.clear();
    for (const Fill& f : c.after) Apply(book, f, true);
    EXPECT_EQ(sink.orders, c.afterOrders);
  }
  // A catch-up right after gives the spare trade to the entry it makes
  // rather than closing it and opening another.
  RecordingOrderSink sink;
  PositionBook last(1, kBookConverter, "STRAT");
  last.SetOrderSink(&sink);
  Apply(last, {F::Long, "A", 1}, true);
  PositionBook book(1, kBookConverter, "STRAT");
  book.SetOrderSink(&sink);
  book.TakeHoldings(last.LiveHoldings());
  sink.orders.clear();
  book.MarkCatchUp();
  Apply(book, {F::Long, "L", 1}, false);
  EXPECT_TRUE(book.SettleCatchUp(true).empty());
  Apply(book, {F::ExitLong, "X", 0}, true);
  EXPECT_EQ(sink.orders, std::vector<std::string>{"close 0 1 of 100"});
}

TEST(PositionBook, ProfitFigures) {
  PositionBook book(1, kBookConverter);
  book.OpenLong(BookEntry(true, "A", "S", 1.1000, 1), false, false);
  book.ExitLong(BookExit(true, "X", "S", 1.1050, 0), false, false);
  book.OpenShort(BookEntry(false, "B", "S", 1.2000, 2), false, false);
  EXPECT_NEAR(book.OpenProfit(1.1990, true), 200, 1e-6);
  EXPECT_NEAR(book.OpenProfit(1.1990, false), 100, 1e-6);
  book.ExitShort(BookExit(false, "Y", "S", 1.2010, 0), false, false);
  EXPECT_EQ(book.OpenProfit(1.1990, true), 0);
  const ProfitPair summary = book.Summary();
  EXPECT_NEAR(summary.money, 300, 1e-6);
  EXPECT_NEAR(summary.points, 40, 1e-6);
  EXPECT_NEAR(book.GrossProfit(), 500, 1e-6);
  EXPECT_NEAR(book.GrossLoss(), 200, 1e-6);  // positive
  EXPECT_EQ(book.TradedVolume(), 3);
}

TEST(PositionBook, FindsOpenEntriesOfASignal) {
  PositionBook book(1, kBookConverter);
  book.OpenLong(BookEntry(true, "A", "S1", 1.1000, 1, 4), false, false);
  EXPECT_EQ(book.FindSignalEntry("S1", "A")->Bar(), 4);
  EXPECT_EQ(book.FindSignalEntry("S2", "A"), nullptr);
  EXPECT_TRUE(book.HasOpenEntryOf(true, "S1"));
  EXPECT_TRUE(book.HasOpenEntryOf(true, ""));
  EXPECT_FALSE(book.HasOpenEntryOf(true, "S2"));
  EXPECT_FALSE(book.HasOpenEntryOf(false, ""));
  book.ExitLong(BookExit(true, "X", "S1", 1.1020, 0), false, false);
  EXPECT_EQ(book.FindSignalEntry("S1", "A"), nullptr);
}

// ---- the words

TEST(StrategyWords, HistoryOfPositionsAndExits) {
  // Long A and B, reversed by R (no exit record), R closed by X.
  StrategyRun run(FlatBars({1, 2, 3, 4, 5, 6, 7, 8}));
  run.strategy.Props().pyramiding = 2;
  run.Signal("S", "If CurrentBar = 1 Then Buy (\"A\"); If CurrentBar = 2 Then Buy (\"B\"); "
                  "If CurrentBar = 3 Then Sell (\"R\"); If CurrentBar = 5 Then ExitShort (\"X\");")
      .Run();
  ASSERT_EQ(run.Book().Events().size(), 4u);
  struct Case {
    const char* word;
    double n, value;
  };
  const Case cases[] = {
      {"MARKETPOSITION", 0, 0},   {"MARKETPOSITION", 1, -1},  {"MARKETPOSITION", 2, 1},
      {"MARKETPOSITION", 3, 0},   {"ENTRYPRICE", 1, 3},       {"ENTRYPRICE", 2, 1},
      {"ENTRYPRICE", 0, 0},       {"BARSSINCEENTRY", 1, 2 - 7}, {"BARSSINCEENTRY", 2, 0 - 7},
      {"ENTRYTIME", 2, 1000},     {"ENTRYTIME", 1, 1200},     {"BARSSINCEEXIT", 1, 4 - 7},
      {"EXITPRICE", 1, 5},        {"EXITPRICE", 2, 0},        {"BARSSINCEEXIT", 0, 0},
      // Pairs: A +2, B +1, R -2 (short from 3 to 5), times LotFactor.
      {"GROSSPROFIT", 0, 300000}, {"GROSSLOSS", 0, 200000},   {"NETPROFIT", 0, 100000},
      {"CURRENTCONTRACTS", 0, 0}, {"BIGPOINTVALUE", 0, 0.0001},
      // No history before the first position.
      {"MARKETPOSITION", -1, 0},  {"ENTRYPRICE", -1, 0},      {"BARSSINCEENTRY", -1, 0},
      {"ENTRYTIME", -1, 0},       {"EXITPRICE", -1, 0},       {"BARSSINCEEXIT", -1, 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(run.Word(c.word, c.n), c.value, 1e-9) << c.word << "(" << c.n << ")";
}

TEST(StrategyWords, OpenPositionOfSeveralEntries) {
  StrategyRun run(FlatBars({1, 2, 3, 4}));
  run.strategy.Props().pyramiding = 2;
  run.Signal("S", "If CurrentBar = 1 Then Buy (\"A\"); If CurrentBar = 2 Then Buy (\"B\") 2 Lots;").Run();
  EXPECT_EQ(run.Word("ENTRYPRICE", 0), 1);  // the first entry's, not an average
  EXPECT_EQ(run.Word("BARSSINCEENTRY", 0), -3);
  EXPECT_EQ(run.Word("MARKETPOSITION", 0), 1);
  EXPECT_EQ(run.Word("CURRENTCONTRACTS"), 3);
  EXPECT_EQ(run.Word("NETPROFIT"), 0);
}

TEST(StrategyWords, OpenNextBarSkipsTheLastBar) {
  StrategyRun run(FlatBars({1, 2, 3, 4, 5}));
  run.Signal("S", "If OpenNextBar > 3.5 Then Buy (\"N\");").Run();
  EXPECT_EQ(Trades(run.Book()), std::vector<std::string>{"B N 2 @3.00000 x1"});
  EXPECT_EQ(run.strategy.IgnoredBars(), 1);
  EXPECT_THROW(run.Word("OPENNEXTBAR"), script::EL_Exception_BeyondTheChart);
}

// ---- the report

TEST(StrategyReport, EntriesWithWhatClosedThemScaledLikeTheTotals) {
  StrategyRun run(FlatBars({1.1000, 1.1010, 1.1030, 1.1020, 1.1015}));
  run.Signal("S", "If CurrentBar = 1 Then Buy (\"A\") 2 Lots; If CurrentBar = 2 Then ExitLong (\"X\") 1 Lots Total; "
                  "If CurrentBar = 3 Then Sell (\"R\");")
      .Run();
  StrategyReportTable table;
  WriteStrategyReport(run.Book(), table);
  using Cells = std::array<std::string, 10>;
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0].main.cells,
            (Cells{"1", "ПОКУПКА", "A", "S", "Мар 5", "10:00", "1.1000", "2", "400.00", "40"}));
  ASSERT_EQ(table.rows[0].subRows.size(), 2u);
  EXPECT_EQ(table.rows[0].subRows[0].cells,
            (Cells{"", "ВЫХОД", "X", "S", "Мар 5", "11:00", "1.1010", "1", "100.00", "10"}));
  // The reversing sell closed the rest.
  EXPECT_EQ(table.rows[0].subRows[1].cells,
            (Cells{"", "ПРОДАЖА", "R", "S", "Мар 5", "12:00", "1.1030", "1", "300.00", "30"}));
  EXPECT_EQ(table.rows[1].main.cells,
            (Cells{"2", "ПРОДАЖА", "R", "S", "Мар 5", "12:00", "1.1030", "1", "0.00", "0"}));
  EXPECT_TRUE(table.rows[1].subRows.empty());
  EXPECT_EQ(table.totals.cells, (Cells{"", "", "", "", "", "", "", "3", "400.00", "40"}));
  EXPECT_TRUE(table.totals.bold);
}

TEST(StrategyReport, MonthNames) {
  const char* names[] = {"Янв", "Фев", "Мар", "Апр", "Май", "Июн", "Июл", "Авг", "Сен", "Окт", "Ноя", "Дек"};
  PositionBook book(1, kBookConverter);
  for (int m = 1; m <= 12; ++m)
    book.OpenLong(std::make_unique<StrategyEntry>(true, "A", "S", 0, OleDateTime(2024, m, m + 10, 9, 5, 0), -1.5, 1),
                  false, false);
  StrategyReportTable table;
  WriteStrategyReport(book, table);
  ASSERT_EQ(table.rows.size(), 12u);
  for (int m = 1; m <= 12; ++m) {
    const auto& cells = table.rows[static_cast<std::size_t>(m - 1)].main.cells;
    EXPECT_EQ(cells[4], std::string(names[m - 1]) + " " + std::to_string(m + 10));
    EXPECT_EQ(cells[5], "09:05");
    EXPECT_EQ(cells[6], "1.5000");  // the price's absolute value
  }
}

}  // namespace
