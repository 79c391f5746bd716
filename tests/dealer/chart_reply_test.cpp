// The dealer's chart replies as the terminal reads them: generated bars of
// the asked range and count, newest first; the same range gives the same
// bars; a new period brings its bar; the bars are one random walk per
// instrument, closed at the weekend; a test's handler answers instead; an
// unknown instrument is refused.
#include <algorithm>
#include <vector>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "tests/dealer/dealer_fixture.h"

using namespace dealertest;

namespace {

using Bars = Npp_Table<QueryResponse::BAR>;

// 2009-03-04 12:00 as an OLE date.
constexpr double kNoon = 39876.5;
constexpr double kMinute = 1.0 / 1440;

class DealerCharts : public DealerSession {
 protected:
  void SetUp() override {
    DealerSession::SetUp();
    ASSERT_TRUE(LogOn());
    server.SetChartNow(kNoon + 30 * kMinute + 10.0 / 86400);  // 12:30:10
  }
  // The reply's bars; null for a refused reply.
  std::unique_ptr<Bars> Chart(int instrument, int period, int count, double from, double to) {
    CCommand<ctRequest, cmdChart> request;
    request.GetRecord() = {instrument, period, count, from, to};
    const auto reply = Ask(request);
    if (!reply || reply->GetStatus() != 0) return nullptr;
    return std::make_unique<Bars>(*reply);
  }
  static std::string Text(const OleDateTime& t) { return t.Format("%H:%M:%S"); }
};

TEST_F(DealerCharts, RangesAndCountsGiveTheBarsNewestFirst) {
  const struct {
    const char* what;
    int period, count;
    double from, to;
    std::size_t bars;
    const char* newest;
    const char* oldest;
  } cases[] = {
      {"the default count up to now", 1, 0, 0, 0, 560, "12:30:00", "03:11:00"},
      {"a count up to now", 5, 300, 0, 0, 300, "12:30:00", "11:35:00"},
      {"from a time up to now", 5, 0, kNoon, 0, 7, "12:30:00", "12:00:00"},
      {"a closed range", 60, 0, kNoon - 3 / 24.0, kNoon - 1 / 24.0, 3, "11:00:00", "09:00:00"},
      {"a range with a count keeps the newest", 1, 2, kNoon, 0, 2, "12:30:00", "12:29:00"},
      {"nothing after now", 1, 0, kNoon + 1, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    const auto bars = Chart(1, c.period, c.count, c.from, c.to);
    ASSERT_TRUE(bars) << c.what;
    ASSERT_EQ(bars->size(), c.bars) << c.what;
    if (c.bars == 0) continue;
    EXPECT_EQ(Text(bars->front().Time), c.newest) << c.what;
    EXPECT_EQ(Text(bars->back().Time), c.oldest) << c.what;
    for (const auto& bar : *bars) {
      EXPECT_GE(bar.Hi, std::max(bar.Open, bar.Close)) << c.what;
      EXPECT_LE(bar.Lo, std::min(bar.Open, bar.Close)) << c.what;
      EXPECT_NEAR(bar.Open, 1.2345, 0.01) << "around the instrument's price";
    }
  }
  EXPECT_EQ(LogCount(server, "chart instrument 1 period 60 count 0 from 2009-03-04 09:00:00 to 2009-03-04 11:00:00"),
            1);
}

TEST_F(DealerCharts, TheSameRangeGivesTheSameBarsAndANewPeriodItsBar) {
  const auto first = Chart(3, 5, 10, 0, 0);
  const auto again = Chart(3, 5, 10, 0, 0);
  ASSERT_TRUE(first && again);
  for (std::size_t i = 0; i < first->size(); ++i) {
    EXPECT_EQ((*first)[i].Time, (*again)[i].Time);
    EXPECT_EQ((*first)[i].Close, (*again)[i].Close);
    EXPECT_EQ((*first)[i].Vol, (*again)[i].Vol);
  }
  server.SetChartNow(kNoon + 35 * kMinute);
  const auto later = Chart(3, 5, 0, first->front().Time.GetDays(), 0);
  ASSERT_TRUE(later);
  ASSERT_EQ(later->size(), 2u) << "the bar that was being built and the new one";
  EXPECT_EQ(Text((*later)[0].Time), "12:35:00");
  EXPECT_EQ((*later)[1].Time, first->front().Time);
}

// The demo history is one walk per instrument: a day's bar is exactly the
// union of its hours, and the newest bar closes at the instrument's ask,
// where the live rates go on.
TEST_F(DealerCharts, ALongerPeriodIsTheUnionOfTheShorterBarsAndTheNewestClosesAtThePrice) {
  for (const int instrument : {1, 2}) {
    SCOPED_TRACE(instrument);
    const double pips = instrument == 1 ? 0.0001 : 0.01, spread = 3 * pips;
    // 2009-03-02 (a Monday) to the 4th at noon: two whole days and a half.
    const double monday = kNoon - 2.5;
    const auto days = Chart(instrument, 1440, 0, monday, kNoon - 0.5 - kMinute);
    const auto hours = Chart(instrument, 60, 0, monday, kNoon - 0.5 - kMinute);
    ASSERT_TRUE(days && hours);
    ASSERT_EQ(days->size(), 2u);
    ASSERT_EQ(hours->size(), 48u);
    for (std::size_t d = 0; d < 2; ++d) {
      const QueryResponse::BAR& day = (*days)[d];
      // Newest first: day d holds hours 24 d .. 24 d + 23.
      const QueryResponse::BAR& lastHour = (*hours)[24 * d];
      const QueryResponse::BAR& firstHour = (*hours)[24 * d + 23];
      EXPECT_EQ(firstHour.Time, day.Time);
      EXPECT_DOUBLE_EQ(day.Open, firstHour.Open);
      EXPECT_DOUBLE_EQ(day.Close, lastHour.Close);
      double high = 0, low = 1e9;
      for (std::size_t h = 24 * d; h < 24 * d + 24; ++h) {
        high = std::max(high, (*hours)[h].Hi);
        low = std::min(low, (*hours)[h].Lo);
        // Each hour opens at the bid where the one before it closed at the
        // ask (a chart's bars open on a bid and close on an ask).
        if (h + 1 < 24 * d + 24) {
          EXPECT_NEAR((*hours)[h + 1].Close - (*hours)[h].Open, spread, pips / 10);
        }
      }
      EXPECT_DOUBLE_EQ(day.Hi, high);
      EXPECT_DOUBLE_EQ(day.Lo, low);
    }
    const auto live = Chart(instrument, 60, 3, 0, 0);
    ASSERT_TRUE(live);
    EXPECT_DOUBLE_EQ(live->front().Close, instrument == 1 ? 1.2348 : 110.28) << "the ask of the price";
  }
}

// A market, not a wave: no bars while the market is closed at the weekend,
// a gap at the week's opening, and the hours' moves neither repeat nor stay
// the same size.
TEST_F(DealerCharts, TheDemoHistoryWalksLikeAMarketWithWeekendsClosed) {
  // Friday 2009-02-27 12:00 to Monday 2009-03-02 12:00.
  const auto hours = Chart(1, 60, 0, kNoon - 5, kNoon - 2 - kMinute);
  ASSERT_TRUE(hours);
  // Friday 12:00..21:00 (10 bars), Sunday 22:00 and 23:00, Monday 0..11.
  ASSERT_EQ(hours->size(), 24u);
  EXPECT_EQ(hours->back().Time.Format("%d %H:%M"), "27 12:00");
  EXPECT_EQ((*hours)[14].Time.Format("%d %H:%M"), "27 21:00");
  EXPECT_EQ((*hours)[13].Time.Format("%d %H:%M"), "01 22:00");
  EXPECT_NE((*hours)[13].Open, (*hours)[14].Close) << "Monday's market opens with a gap";

  const auto many = Chart(1, 60, 500, 0, 0);
  ASSERT_TRUE(many);
  std::vector<double> moves;
  for (std::size_t i = 0; i + 1 < many->size(); ++i) moves.push_back((*many)[i].Close - (*many)[i + 1].Close);
  std::size_t repeats = 0;
  for (std::size_t i = 0; i + 17 < moves.size(); ++i) repeats += moves[i] == moves[i + 17];
  EXPECT_LT(repeats, moves.size() / 10) << "the old wave repeated every 17 bars";
  double smallest = 1e9, largest = 0;
  for (const auto& bar : *many) {
    smallest = std::min(smallest, bar.Hi - bar.Lo);
    largest = std::max(largest, bar.Hi - bar.Lo);
  }
  EXPECT_GT(largest, 4 * smallest) << "busy and quiet hours";
  EXPECT_LT(largest, 0.02) << "an hour of EUR/USD moves less than 200 pips";
}

TEST_F(DealerCharts, AHandlerAnswersInsteadAndAnUnknownInstrumentIsRefused) {
  server.SetChartHandler([](const dealer::ChartRequest& asked) -> std::optional<std::vector<QueryResponse::BAR>> {
    if (asked.instrument != 2) return std::nullopt;
    QueryResponse::BAR bar;
    bar.Time = OleDateTime(kNoon);
    bar.Open = bar.Close = bar.Hi = bar.Lo = 110.5;
    bar.Vol = asked.count;
    return std::vector<QueryResponse::BAR>{bar};
  });
  const auto scripted = Chart(2, 60, 42, 0, 0);
  ASSERT_TRUE(scripted);
  ASSERT_EQ(scripted->size(), 1u);
  EXPECT_EQ(scripted->front().Vol, 42);
  EXPECT_DOUBLE_EQ(scripted->front().Close, 110.5);
  EXPECT_TRUE(Chart(1, 60, 5, 0, 0)) << "the handler passes it on";
  EXPECT_FALSE(Chart(99, 60, 5, 0, 0));
}

}  // namespace
