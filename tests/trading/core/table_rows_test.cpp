// The row models of the rates board and the read-only table views: cells,
// marks and fading, the filter, total rows, formats and the tick ring.
#include <gtest/gtest.h>

#include <limits>

#include "data/client_data.h"
#include "data/table_filter.h"
#include "data/tasks/news_stores.h"
#include "platform/text/text.h"
#include "trading/core/price_text.h"
#include "trading/core/rates_board_model.h"
#include "trading/core/table_rows.h"

using namespace trading;

namespace {

// m_imm is the size of one lot. Two lots of the EUR|USD made here with 100000 read as "200,000" in
// the journal and settled tests.
Npp_Instrument RowInstrument(int id, const char* label, int imm) {
  Npp_Instrument i(id);
  i.m_label = label;
  i.m_imm = imm;
  return i;
}

// The instruments live in the ClientData singleton, which outlasts a single test, so SetUp
// replaces the whole list and TearDown empties it again. Info() points at that same list and does
// not copy it here, so lookups by the row models see what SetUp put there. Instrument 3 has half
// the lot size of the others, which makes a volume counted from the wrong instrument visible.
class Rows : public ::testing::Test {
 protected:
  void SetUp() override {
    instruments().Replace({RowInstrument(1, "EUR|USD", 100000), RowInstrument(2, "USD|JPY", 100000),
                           RowInstrument(3, "GBP|USD", 50000)});
  }
  void TearDown() override { instruments().Clear(); }
  static InstrumentList& instruments() { return ClientData::instance().Instruments(); }
  static InstrumentInfo Info() { return InstrumentInfo{&instruments()}; }
  // The time is the same for each tick, so between two fills of the board just the prices can
  // differ.
  static QueryResponse::TICK Tick(int id, double bid, double ask) {
    QueryResponse::TICK t;
    t.InstrumentId = id;
    t.Time = OleDateTime(2026, 12, 14, 10, 11, 12);
    t.Bid = bid;
    t.Ask = ask;
    return t;
  }
  template <class T>
  static Npp_Table<T> Table(std::initializer_list<T> records) {
    Npp_Table<T> table;
    for (const T& r : records) table.pushBack(r);
    return table;
  }
};

// The three properties of a cell that show a price move, gathered so that one comparison checks
// them together. The stream operator lets a failed expectation print them; std::hex also applies
// to the picture, so -1 prints as ffffffff.
struct Mark {
  COLORREF bg, fg;
  int picture;
};
Mark MarkOf(const TableCell& c) { return {c.background, c.foreground, c.picture}; }
bool operator==(const Mark& a, const Mark& b) { return a.bg == b.bg && a.fg == b.fg && a.picture == b.picture; }
std::ostream& operator<<(std::ostream& o, const Mark& m) { return o << std::hex << m.bg << "/" << m.fg << "/" << m.picture; }

// An unmarked cell has the grid's colour both behind and in front, and no picture. A fresh rise
// carries picture 2 and a fresh fall picture 3.
const Mark kPlain{kGridColour, kGridColour, -1};
const Mark kRose{RatesBoardModel::kRoseBackground, RatesBoardModel::kRoseText, 2};
const Mark kFell{RatesBoardModel::kFellBackground, RatesBoardModel::kFellText, 3};

}  // namespace

// Runs one board through the life of a mark: first fill, move, fade, unchanged refill, and a row
// taken over by another instrument. The steps depend on each other, because Fill compares each
// price with what the same row showed after the fill before. Fill returns true when it marked a
// move.
TEST_F(Rows, TheBoardMarksMovesFadesThemAndClearsThemWhenNothingMoves) {
  RatesBoardModel board;
  const auto all = [](int) { return true; };
  // Returns its two values through the references. The high of instrument 1 is exactly 10.0 and
  // its low 9.5, so the two cells show both precisions: "10.00" and "9.5000".
  const auto highLow = [](int id, double& high, double& low) {
    high = id == 2 ? 135.2 : 10.0;
    low = 9.5;
    return true;
  };
  EXPECT_FALSE(board.Fill(Table({Tick(1, 1.2345, 1.2348), Tick(2, 135.2, 135.25)}), instruments(), all, highLow));
  // Row 0 is the header, so two ticks make three rows and the data starts at row 1.
  ASSERT_EQ(board.Rows().RowCount(), 3);
  EXPECT_EQ(board.Rows().Text(1, 0), "EUR|USD");
  EXPECT_EQ(board.Rows().Text(1, 1), "10:11:12");
  EXPECT_EQ(board.Rows().Text(1, 4), "10.00");
  EXPECT_EQ(board.Rows().Text(1, 5), "9.5000");
  EXPECT_EQ(board.Rows().Text(2, 2), "135.20");
  EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), kPlain);  // the first sight of a row is not a move

  // The bid goes from 1.2345 to 1.2346 and the ask from 1.2348 to 1.2347, so one row carries a
  // rise and a fall at once. Instrument 2 repeats its prices and must stay plain.
  EXPECT_TRUE(board.Fill(Table({Tick(1, 1.2346, 1.2347), Tick(2, 135.2, 135.25)}), instruments(), all, highLow));
  EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), kRose);
  EXPECT_EQ(MarkOf(board.Rows().At(1, 3)), kFell);
  EXPECT_EQ(MarkOf(board.Rows().At(2, 2)), kPlain);
  // Fading takes the colours back to the grid's but leaves a picture: 2 becomes 0 for the rise and
  // 3 becomes 1 for the fall, so the direction can still be told.
  board.Fade();
  EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), (Mark{kGridColour, kGridColour, 0}));
  EXPECT_EQ(MarkOf(board.Rows().At(1, 3)), (Mark{kGridColour, kGridColour, 1}));
  // Same prices as before: nothing is marked, and the faded pictures 0 and 1 are removed as well.
  EXPECT_FALSE(board.Fill(Table({Tick(1, 1.2346, 1.2347), Tick(2, 135.2, 135.25)}), instruments(), all, highLow));
  EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), kPlain);
  EXPECT_EQ(MarkOf(board.Rows().At(1, 3)), kPlain);

  // A row that now shows another instrument is not compared.
  EXPECT_FALSE(board.Fill(Table({Tick(3, 1.5, 1.6)}), instruments(), all, highLow));
  EXPECT_EQ(board.Rows().RowCount(), 2);
  EXPECT_EQ(board.Rows().Text(1, 0), "GBP|USD");
  // Compared with the 1.2346 this row showed before, the new bid of 1.5 would have counted as a
  // rise.
  EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), kPlain);
}

// A moved price is marked by comparing it with the price its cell showed,
// as read back from the cell's text: whether the board reads the text or
// compares the old price itself, the mark (and the cell kept unmarked when
// the text reads as the new price) is the same, around rounding edges, the
// change of precision at 10, signed zeros, huge and odd values.
TEST_F(Rows, TheBoardMarksAMoveAsTheOldTextReadsAgainstTheNewPrice) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double before, after;
  };
  const Case cases[] = {{1.23456, 1.23458},  {1.23454, 1.23456},  {1.2346, 1.23455},  {1.23445, 1.23455},
                        {9.99999, 10.0},     {10.0, 9.99999},     {9.99994, 10.004},  {99.995, 99.994},
                        {10.004, 10.006},    {-1.5, -1.4},        {-20.00001, -20.0}, {0.00004, -0.0},
                        {-0.0, 0.00004},     {0.00001, -0.00001}, {-0.00004, 0.00004}, {0.0099, 0.0101},
                        {1e8 + 0.00005, 1e8}, {1e9 - 0.01, 1e9 + 0.01}, {1e15, 1e15 + 2}, {1.7e308, 1.6e308},
                        {kNaN, 1.2},         {1.2, kNaN},         {kInf, 1.2},        {1.2, kInf},
                        {-kInf, 1.2},        {1.2, -kInf},        {0.5, 0.50005},     {135.2, 135.199}};
  const auto all = [](int) { return true; };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    // Going from 1.23456 to 1.23458 leaves the text at "1.2346", so the cell becomes plain. Going
    // from 10.004 to 10.006 turns "10.00" into "10.01", and 10.006 is above the 10.00 read back,
    // so it is a rise.
    const std::string oldText = RatesBoardModel::Price(c.before), newText = RatesBoardModel::Price(c.after);
    const double read = ParseDecimal(oldText);
    // The cell moves to the old price first (marked, mostly), so that a move
    // that marks nothing shows whether the cell was left as it was.
    RatesBoardModel board;
    // The three fills give the row a first sight, the old price and the new price. The ask stays
    // at 5.0 throughout, so the result of the last fill depends on the bid alone.
    board.Fill(Table({Tick(1, 5.0, 5.0)}), instruments(), all, nullptr);
    board.Fill(Table({Tick(1, c.before, 5.0)}), instruments(), all, nullptr);
    const Mark shownBefore = MarkOf(board.Rows().At(1, 2));
    const bool marked = board.Fill(Table({Tick(1, c.after, 5.0)}), instruments(), all, nullptr);
    // The earlier mark stays when the texts differ but the new price is neither above nor below
    // the one read back. From 9.99999 to 10.0 the text changes from "10.0000" to "10.00", yet both
    // read as 10. A NaN on either side ends here too, since both comparisons are false.
    Mark expected = shownBefore;
    if (newText == oldText || c.after == c.before)
      expected = kPlain;
    else if (c.after > read)
      expected = kRose;
    else if (c.after < read)
      expected = kFell;
    // Clearing a mark or keeping an old one does not count as a move, so Fill reports true just
    // for a new rise or fall.
    const bool moved = newText != oldText && c.after != c.before && (c.after > read || c.after < read);
    EXPECT_EQ(board.Rows().Text(1, 2), newText);
    EXPECT_EQ(MarkOf(board.Rows().At(1, 2)), expected);
    EXPECT_EQ(marked, moved);
  }
}

TEST_F(Rows, TheBoardShowsWhatItsFilterAcceptsAndOrdersFromItsPriceCells) {
  RatesBoardModel board;
  // Instrument 1 comes twice, on purpose: rows follow the ticks of the table, not the distinct
  // instruments.
  const auto table = Table({Tick(1, 1.1, 1.2), Tick(2, 110, 111), Tick(3, 1.5, 1.6), Tick(1, 1.1, 1.2)});
  board.Fill(table, instruments(), [](int id) { return id != 2; }, nullptr);
  // The mask has one entry for each tick in table order, the rejected one included. The shown rows
  // close up, so the third tick is row 2 of the grid.
  EXPECT_EQ(board.RowMask(), (std::vector<std::uint8_t>{1, 0, 1, 1}));
  ASSERT_EQ(board.Rows().RowCount(), 4);
  EXPECT_EQ(board.Rows().Text(2, 0), "GBP|USD");
  EXPECT_EQ(board.Rows().Text(1, 4), "");  // no high and low known

  struct Case {
    int row, column;
    bool opens, sell;
  };
  // The bid in column 2 opens a sell and the ask in column 3 a buy. The name and time columns, the
  // header row and a row past the end open nothing.
  for (const Case& c : {Case{3, 2, true, true}, Case{2, 3, true, false}, Case{3, 1, false, false},
                        Case{3, 0, false, false}, Case{0, 2, false, false}, Case{9, 2, false, false}}) {
    const auto order = board.OrderAt(c.row, c.column);
    ASSERT_EQ(order.has_value(), c.opens) << c.row << "," << c.column;
    if (order) {
      // Row 2 must lead to instrument 3, the third tick. Counting without the hidden tick in
      // between would give instrument 2.
      EXPECT_EQ(order->instrument, c.row == 2 ? 3 : 1);
      EXPECT_EQ(order->sell, c.sell);
    }
  }
  board.Fill(table, instruments(), [](int) { return false; }, nullptr);
  EXPECT_EQ(board.Rows().RowCount(), 1);
  EXPECT_EQ(board.Rows().Text(0, 2), "Bid");
}

TEST_F(Rows, AccountShowsItsRealisedShareAndClubColumns) {
  AccountRows account;
  QueryResponse::ACCOUNT_STATE a, b, c;
  a.PL = 12.5;
  a.BEGBALANCE = 1000;
  b.PL = 30;
  b.DEPOSIT = 1000;
  c.PL = 5;
  c.CLUBFUNDS = 7;
  account.Fill(Table({a, b, c}));
  ASSERT_EQ(account.rows.RowCount(), 4);
  // Column 8 is the result in percent without decimals: 12.5 on a BEGBALANCE of 1000 is 1.25,
  // shown as "1". With just a DEPOSIT of 1000, 30 gives "3". With neither there is nothing to
  // divide by, and the cell is empty.
  EXPECT_EQ(account.rows.Text(1, 8), "1");
  EXPECT_EQ(account.rows.Text(2, 8), "3");
  EXPECT_EQ(account.rows.Text(3, 8), "");
  // Numbers of free precision are left-aligned and filled with blanks to four characters, hence
  // the trailing spaces.
  EXPECT_EQ(account.rows.Text(1, 2), "0   ");
  EXPECT_EQ(account.rows.Text(1, 11), "0.00");
  // One record with CLUBFUNDS is enough to show the columns. Each Fill decides again, so the next
  // table without such funds hides them.
  EXPECT_TRUE(account.clubColumnsShown);
  account.Fill(Table({a}));
  EXPECT_FALSE(account.clubColumnsShown);
  EXPECT_EQ(account.rows.Text(0, 0), "Счет");
  account.Fill(Npp_Table<QueryResponse::ACCOUNT_STATE>());
  EXPECT_EQ(account.rows.RowCount(), 1);
}

TEST_F(Rows, TheJournalShowsSidesLevelsExpiryAndFiltersRows) {
  OrdersJournalRows journal;
  TableFilter filter;
  filter.Period().SetFromDate(2026, 12, 1);
  filter.Period().SetToDate(false, 2026, 12, 31);
  // A level of -1 stands for none and leaves its cell empty, while 0 is a value and shows as "0
  // ". The sides come in mixed case to show that the rows write them in capitals.
  auto order = [](int id, const char* side, double stop, OleDateTime expire) {
    QueryResponse::HISTORY h;
    h.ID = id;
    h.INSTRUMENT = 1;
    h.BUYSELL = side;
    h.LOTS = 2;
    h.STOP = stop;
    h.LIMIT = -1;
    h.TIME = OleDateTime(2026, 12, 14, 9, 0, 0);
    h.EXPIRE = expire;
    return h;
  };
  QueryResponse::HISTORY outside = order(9, "buy", 1, OleDateTime());
  outside.TIME = OleDateTime(2026, 11, 30, 9, 0, 0);
  QueryResponse::HISTORY invalid = order(4, "buy", 1, OleDateTime());
  // Month 13 leaves the field holding an invalid date, which must give an empty expiry cell and
  // not drop the row.
  invalid.EXPIRE.SetDateTime(2026, 13, 1, 0, 0, 0);
  journal.Fill(Table({order(1, "Buy", -1, OleDateTime(2026, 12, 15, 0, 0, 0)), outside,
                      order(2, "BUY", 0, OleDateTime(2026, 12, 14, 9, 0, 0)), order(3, "sell", 1.2, OleDateTime()),
                      invalid}),
               filter, Info());
  ASSERT_EQ(journal.rows.RowCount(), 5);  // the one outside the period leaves no row
  const char* sides[] = {"BUY", "BUY", "SELL", "BUY"};
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(journal.rows.Text(r, 3), sides[r - 1]);
  // Two lots of 100000 each, the m_imm of instrument 1.
  EXPECT_EQ(journal.rows.Text(1, 4), "200,000");
  EXPECT_EQ(journal.rows.Text(1, 8), "");
  EXPECT_EQ(journal.rows.Text(2, 8), "0   ");
  EXPECT_EQ(journal.rows.Text(1, 21), "15/12/2026");
  EXPECT_EQ(journal.rows.Text(2, 21), "");  // expires at its own time
  EXPECT_EQ(journal.rows.Text(4, 21), "");  // not a date
  EXPECT_EQ(journal.rows.Text(1, 14), "14/12/2026");
  EXPECT_EQ(journal.rows.Text(1, 15), "09:00:00");
}

TEST_F(Rows, SettledTradesSumIntoATotalRowOfLargerTables) {
  SettledRows settled;
  TableFilter filter;
  // Dated records stay in the period whatever day the test runs on.
  filter.Period().SetFrom(ProgramBeginningDate());
  auto trade = [](int id, const char* side, int instrument, OleDateTime closed) {
    QueryResponse::SETTLED s;
    s.ID = id;
    s.BUYSELL = side;
    s.LOTS = 2;
    s.INSTRUMENT = instrument;
    s.COMM = 3;
    s.PL = 10;
    s.OPENTIME = OleDateTime(2026, 12, 1, 0, 0, 0);
    s.CLOSETIME = closed;
    return s;
  };
  const OleDateTime dec(2026, 12, 14, 0, 0, 0);
  // A table with a single trade gets no total row, so there are just the header and the trade.
  settled.Fill(Table({trade(1, "sell", 1, dec)}), filter, Info());
  EXPECT_FALSE(settled.hasTotal);
  ASSERT_EQ(settled.rows.RowCount(), 2);
  // A sale's volume is negative, 2 lots x 100000, and the commission of 3 is shown as a cost with
  // its sign turned.
  EXPECT_EQ(settled.rows.Text(1, 4), "-200,000");
  EXPECT_EQ(settled.rows.Text(1, 7), "-3  ");
  // Nothing charged reads 0, not a negated zero.
  EXPECT_EQ(settled.rows.Text(1, 8), "0   ");

  // The total row depends on the records in the table, not on the rows left by the filter: two
  // trades come in, one is shown, and the total is still there.
  filter.Instruments().SetIds({1});
  settled.Fill(Table({trade(1, "sell", 1, dec), trade(2, "buy", 3, dec)}), filter, Info());
  ASSERT_TRUE(settled.hasTotal);
  ASSERT_EQ(settled.rows.RowCount(), 3);  // one trade shown, and its total
  // The sum covers the shown trade alone and counts volume without its side: 200,000 although the
  // trade reads -200,000, and a PL of 10, not 20.
  EXPECT_EQ(settled.rows.Text(2, 4), "200,000");
  EXPECT_EQ(settled.rows.Text(2, 9), "10  ");
  EXPECT_EQ(settled.rows.Text(2, 0), "");
  EXPECT_EQ(settled.rows.At(2, 14).background, SettledRows::kTotal);

  // All three instruments pass now, so the period alone decides. Both trades opened on 1 December,
  // before it starts, which shows that the closing time is what counts.
  filter.Instruments().SetIds({1, 2, 3});
  filter.Period().SetFromDate(2026, 12, 10);
  filter.Period().SetToDate(false, 2026, 12, 31);
  settled.Fill(Table({trade(1, "buy", 1, OleDateTime(2026, 12, 5, 0, 0, 0)), trade(2, "buy", 1, dec)}), filter,
               Info());
  ASSERT_EQ(settled.rows.RowCount(), 3);
  EXPECT_EQ(settled.rows.Text(1, 1), "2");  // closed outside the period: not shown
}

TEST_F(Rows, SystemMessagesAndTicks) {
  SysMessageRows messages;
  SysMessageStore store;
  messages.Fill(store);
  EXPECT_EQ(messages.rows.RowCount(), 1);
  store.add(1, "Рынок закрыт", OleDateTime(2026, 12, 14, 10, 30, 0));
  messages.Fill(store);
  ASSERT_EQ(messages.rows.RowCount(), 2);
  EXPECT_EQ(messages.rows.Text(1, 0), "2026-12-14 10:30");
  EXPECT_EQ(messages.rows.At(1, 0).foreground, SysMessageRows::kDateColour);
  EXPECT_EQ(messages.rows.Text(1, 1), "Рынок закрыт");

  TickRows ticks;
  // One tick more than the rows hold. Tick i falls i seconds after 10:00:00, so the last, 500, is
  // at 8 min 20 s, and after tick 0 is pushed out the oldest left is tick 1 at 10:00:01.
  for (int i = 0; i < 501; ++i) {
    const OleDateTime when(2026, 12, 14, 10, i / 60, i % 60);
    const double bid = i == 500 ? 1.23456 : 1.0, ask = 109.5;
    ticks.OnTick({when, bid, ask});
  }
  EXPECT_EQ(ticks.Count(), TickRows::kMaxRows);
  EXPECT_EQ(ticks.rows.Text(1, 0), "10:08:20");  // the newest on top
  EXPECT_EQ(ticks.rows.Text(1, 1), "1.2346");
  EXPECT_EQ(ticks.rows.Text(1, 2), "109.50");
  EXPECT_EQ(ticks.rows.Text(500, 0), "10:00:01");  // the oldest went
}

// The sign goes only from a number that shows as zero; the field keeps its
// width, and a loss, a tiny value or a NaN keeps its sign.
TEST(TableFormats, ANumberThatShowsAsZeroHasNoSign) {
  // The minus sets the sign bit of the NaN, which is printed as "-nan".
  const double negativeNaN = -std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  // The rule looks at the written digits, not at the value: -0.0049 with two decimals rounds to
  // zero and loses its sign, -0.006 rounds to -0.01 and keeps it. With precision -1 the small
  // value -1e-12 is still visible, so its sign stays.
  for (const Case& c : {Case{-0.0, -1, "0   "}, Case{-0.0, 2, "0.00"}, Case{-0.0049, 2, "0.00"},
                        Case{-0.4, 0, "0"}, Case{-0.006, 2, "-0.01"}, Case{-0.001, -1, "-0.001"},
                        Case{-1e-12, -1, "-1e-12"}, Case{-1e-12, 2, "0.00"}, Case{-12.5, -1, "-12.5"},
                        Case{negativeNaN, 2, "-nan"}})
    EXPECT_EQ(CellNumber(c.value, c.precision), c.text) << c.value << " " << c.precision;
  struct Formatted {
    const char* format;
    double value;
    const char* text;
  };
  // The same rule for a printf format given by the caller, here without a field width, so zero is
  // a bare "0".
  for (const Formatted& c : {Formatted{"%.9g", -0.0, "0"}, Formatted{"%g", -0.0, "0"},
                             Formatted{"%g", -1e-7, "-1e-07"}, Formatted{"%.9g", -1.2651, "-1.2651"}})
    EXPECT_EQ(NumberText(c.format, c.value), c.text) << c.format << " " << c.value;
}

TEST(TableFormats, VolumesAndNumbers) {
  struct Case {
    long long n;
    const char* text;
  };
  // The smallest long long has no positive counterpart in its type, so grouping its digits must
  // not rely on simply negating it.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1234567, "1,234,567"},
                        Case{-200000, "-200,000"},
                        Case{std::numeric_limits<long long>::min(), "-9,223,372,036,854,775,808"}})
    EXPECT_EQ(FormatVolume(c.n), c.text);
  EXPECT_EQ(CellNumber(0), "0   ");
  EXPECT_EQ(CellNumber(1.25, 0), "1");
  // The precision follows the unrounded value: four decimals below 10, two from 10 on. So 9.99999
  // is written "10.0000", a negative price always has four, and a NaN, which is not below 10,
  // takes the two-decimal way.
  EXPECT_EQ(RatesBoardModel::Price(10.0), "10.00");
  EXPECT_EQ(RatesBoardModel::Price(9.5), "9.5000");
  EXPECT_EQ(RatesBoardModel::Price(135.2), "135.20");
  // The board's prices are written as printf's "%.4f" / "%.2f" write them,
  // rounding, signs, huge and odd values included.
  for (const double v : {0.0, -0.0, 1.23455, 1.23445, 9.99995, 9.99994, 9.999949999, 10.0, 99.995, 0.00005,
                         -1.5, -12.345, 1e20, 123456789.125, std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min()})
    EXPECT_EQ(RatesBoardModel::Price(v), platform::text::FormatC("%.*f", v < 10.0 ? 4 : 2, v)) << v;
}

// A server's record may hold anything: the totals take only numbers and
// stop at the ends of their range, and a distance read as whole points
// stays in the int range.
TEST(TableFormats, TotalsAndPointsOfAbsurdValues) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double total = 0;
  // The NaN and both infinities are passed over, leaving 1.5 + 2.0. Once added, a NaN would have
  // spoiled each later sum.
  for (const double v : {1.5, kNaN, kInf, -kInf, 2.0}) AddToTotal(total, v);
  EXPECT_EQ(TotalNumber(total, 2), "3.50");
  // Twice 1.7e308 is more than a double can hold, and such a total is shown as an empty cell.
  for (const double v : {1.7e308, 1.7e308}) AddToTotal(total, v);
  EXPECT_EQ(TotalNumber(total), "") << "a sum past the numbers";
  constexpr long long kMost = std::numeric_limits<long long>::max();
  // Adding 5 here would overflow, which is undefined for signed integers, so the sum stays at the
  // maximum. The negative case starts one above the minimum and stops there likewise.
  long long volume = kMost - 1;
  AddToTotal(volume, 5);
  EXPECT_EQ(volume, kMost);
  volume = -kMost;
  AddToTotal(volume, -5);
  EXPECT_EQ(volume, std::numeric_limits<long long>::min());
  struct Case {
    double value;
    int points;
  };
  // Fractions are cut toward zero, 20.9 to 20 and -3.5 to -3. A NaN gives 0, and values beyond int
  // go to its nearest end, since converting them directly would be undefined.
  for (const Case& c : {Case{20.9, 20}, Case{-3.5, -3}, Case{kNaN, 0}, Case{kInf, std::numeric_limits<int>::max()},
                        Case{1e308, std::numeric_limits<int>::max()}, Case{-kInf, std::numeric_limits<int>::min()},
                        Case{-1e308, std::numeric_limits<int>::min()}})
    EXPECT_EQ(WholePoints(c.value), c.points) << c.value;
}
