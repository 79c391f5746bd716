// The dealer's chart replies as the terminal reads them: generated bars of
// the asked range and count, newest first; the same range gives the same
// bars; a new period brings its bar; a test's handler answers instead; an
// unknown instrument is refused.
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
