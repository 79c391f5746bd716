// The demo market as a client sees it: the rates the dealer pushes are the
// ticks of the walk its bars are made of, so a bar built from the ticks of
// its period equals the bar fetched afterwards; the history stays put while
// the clock moves; and the ticks walk rather than repeat.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "data/npp_table.h"
#include "chart/bars/live_bar_series.h"
#include "data/query_response.h"
#include "tests/dealer/dealer_fixture.h"

using namespace dealertest;

namespace {

using Bars = Npp_Table<QueryResponse::BAR>;
using Rates = CCommand<ctResponse, cmdRates>;

// 2009-03-04 (a Wednesday) 12:30 as an OLE date; a millisecond as a day's part.
constexpr double kHalfPast = 39876.5 + 30.0 / 1440;
constexpr double kMs = 1.0 / 86400000;

// A bar in the instrument's points, as the ticks carry prices.
struct PointBar {
  long long open = 0, high = 0, low = 0, close = 0;
  bool operator==(const PointBar&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PointBar& b) {
  return out << b.open << " " << b.high << " " << b.low << " " << b.close;
}

class DealerMarket : public DealerSession {
 protected:
  void SetUp() override {
    DealerSession::SetUp();
    ASSERT_TRUE(LogOn());
  }

  void Clock(double ole) { server.SetChartNow(ole); }

  std::unique_ptr<Bars> Chart(int instrument, int period, int count, double from = 0) {
    CCommand<ctRequest, cmdChart> request;
    request.GetRecord() = {instrument, period, count, from, 0};
    const auto reply = Ask(request);
    if (!reply || reply->GetStatus() != 0) return nullptr;
    return std::make_unique<Bars>(*reply);
  }

  // Writes the rates list and asks for the stream; the answer to the
  // request is taken and dropped.
  void Subscribe(const std::string& list) {
    CCommand<ctRequest, cmdSetUserProfile> profile;
    profile.SetKey("SEND_RATE_INSTRUMENT");
    profile.SetValue(list);
    ASSERT_TRUE(Ask(profile));
    ASSERT_TRUE(session.Send(&ratesRequest, nullptr, false));
    ASSERT_TRUE(session.WaitRates(kSessionTimeout));
    std::unique_ptr<CCommand<>> answer(session.TakeRates());
    ASSERT_TRUE(answer);
  }

  // The ticks of the next `messages` rates messages, in order.
  std::vector<RateTick> Take(std::size_t messages) {
    std::vector<RateTick> ticks;
    for (std::size_t taken = 0; taken < messages && session.WaitRates(kSessionTimeout);)
      while (std::unique_ptr<CCommand<>> message{session.TakeRates()}) {
        for (const RateTick& tick : static_cast<Rates*>(message.get())->Ticks()) ticks.push_back(tick);
        ++taken;
      }
    return ticks;
  }

  // Pushes one rates message at each of `count` ticks from `start`, the
  // dealer's clock moved to each in turn; their ticks.
  std::vector<RateTick> PushEvery250Ms(double start, int count) {
    for (int i = 0; i < count; ++i) {
      Clock(start + i * 250 * kMs);
      server.PushRates(1);
    }
    return Take(static_cast<std::size_t>(count));
  }

  CCommand<ctRequest, cmdRates> ratesRequest;
};

long long Points(double price, double pips) { return std::llround(price / pips); }

PointBar OfBar(const QueryResponse::BAR& bar, double pips) {
  return {Points(bar.Open, pips), Points(bar.Hi, pips), Points(bar.Lo, pips), Points(bar.Close, pips)};
}

// A chart's live bar: the bar served for the period when the chart asked
// for it, with every later tick of the instrument in [from, to) folded in as
// the chart folds the rates it is pushed.
PointBar Live(const Bars& served, const std::vector<RateTick>& ticks, int instrument, double pips, double from,
              double to) {
  Gpp_LiveBarSeries series;
  series.assign(served, 1);
  for (const RateTick& t : ticks) {
    if (t.instrumentId != instrument || t.time < from - kMs / 2 || t.time >= to - kMs / 2) continue;
    const double bid = static_cast<double>(t.bidPoints) * pips;
    const double ask = static_cast<double>(t.bidPoints + t.spreadPoints) * pips;
    series.updateLastBar(bid, ask, OleDateTime(t.time));
  }
  const Gpp_Bar last = series.bars().back();
  return {Points(last.open, pips), Points(last.high, pips), Points(last.low, pips), Points(last.close, pips)};
}

const QueryResponse::BAR* BarAt(const Bars& bars, double time) {
  for (const auto& bar : bars)
    if (std::abs(bar.Time.GetDays() - time) < kMs) return &bar;
  return nullptr;
}

}  // namespace

// Each live tick of a minute is a tick of the bar the dealer serves for that
// minute: a chart that asked for the bar when the minute began and folded in
// the pushed rates since holds the bar the dealer serves half-way through the
// minute, and, once the minute is over, the bar the dealer serves for it
// from then on, for a five-digit and a yen instrument alike.
TEST_F(DealerMarket, TheTicksOfAMinuteMakeTheBarServedForIt) {
  Clock(kHalfPast - 1000 * kMs);
  Subscribe("1,2");
  const struct {
    int instrument;
    double pips;
  } instruments[] = {{1, 0.0001}, {2, 0.01}};

  Clock(kHalfPast);
  std::map<int, std::unique_ptr<Bars>> asked;  // when the minute began
  for (const auto& i : instruments) {
    asked[i.instrument] = Chart(i.instrument, 1, 1);
    ASSERT_TRUE(asked[i.instrument]);
    ASSERT_EQ(asked[i.instrument]->size(), 1u);
  }

  std::vector<RateTick> ticks = PushEvery250Ms(kHalfPast, 120);
  Clock(kHalfPast + 29999 * kMs);  // the minute half gone: its bar is still being built
  for (const auto& i : instruments) {
    const auto building = Chart(i.instrument, 1, 2);
    ASSERT_TRUE(building);
    ASSERT_EQ(building->size(), 2u);
    EXPECT_EQ(OfBar(building->front(), i.pips),
              Live(*asked[i.instrument], ticks, i.instrument, i.pips, kHalfPast, kHalfPast + 30000 * kMs))
        << "instrument " << i.instrument << ": the bar being built";
  }

  const std::vector<RateTick> rest = PushEvery250Ms(kHalfPast + 30000 * kMs, 120);
  ticks.insert(ticks.end(), rest.begin(), rest.end());
  ASSERT_EQ(ticks.size(), 2u * 240);
  Clock(kHalfPast + 61000 * kMs);
  for (const auto& i : instruments) {
    const auto bars = Chart(i.instrument, 1, 3);
    ASSERT_TRUE(bars);
    const QueryResponse::BAR* closed = BarAt(*bars, kHalfPast);
    ASSERT_NE(closed, nullptr);
    const PointBar live = Live(*asked[i.instrument], ticks, i.instrument, i.pips, kHalfPast, kHalfPast + 60000 * kMs);
    EXPECT_EQ(OfBar(*closed, i.pips), live) << "instrument " << i.instrument;
    EXPECT_GT(live.high - live.low, 3) << "the minute moved more than the spread";
    // The spread of the instrument's data (3 points) rides on every tick.
    for (const RateTick& t : ticks) {
      if (t.instrumentId == i.instrument) {
        EXPECT_EQ(t.spreadPoints, 3u);
      }
    }
  }
}

// A bar once served never changes: the same request a minute later (the
// dealer's clock moved on, nothing slept) gives the same bars for every bar
// that was closed already, in every period.
TEST_F(DealerMarket, TheHistoryStaysPutWhileTheClockMoves) {
  const double now = kHalfPast + 10500 * kMs;  // 12:30:10.5
  const int periods[] = {0, 1, 5, 60, 1440};
  for (const int period : periods) {
    SCOPED_TRACE(period);
    Clock(now);
    const auto before = Chart(3, period, 200);
    Clock(now + 60000 * kMs);
    const auto after = Chart(3, period, 220);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->size(), 200u);
    const double length = period == 0 ? 5000 * kMs : period / 1440.0;
    int compared = 0;
    for (const auto& bar : *before) {
      if (bar.Time.GetDays() + length > now) continue;  // still being built then
      const QueryResponse::BAR* again = BarAt(*after, bar.Time.GetDays());
      ASSERT_NE(again, nullptr) << bar.Time.Format("%Y-%m-%d %H:%M:%S");
      EXPECT_EQ(OfBar(*again, 0.0001), OfBar(bar, 0.0001)) << bar.Time.Format("%Y-%m-%d %H:%M:%S");
      EXPECT_EQ(again->Vol, bar.Vol);
      ++compared;
    }
    EXPECT_GE(compared, 150);
  }
}

// Ten thousand pushed ticks walk: no stretch of them repeats, and the range
// they cover grows about as the square root of their number (sixteen times
// as many ticks, about four times the range), as a random walk's does.
TEST_F(DealerMarket, TenThousandPushedTicksWalk) {
  Clock(kHalfPast - 1000 * kMs);
  Subscribe("1");
  const std::vector<RateTick> ticks = PushEvery250Ms(kHalfPast, 10000);
  ASSERT_EQ(ticks.size(), 10000u);
  std::vector<long long> bids;
  for (const RateTick& t : ticks) bids.push_back(t.bidPoints);

  for (std::size_t period = 1; period <= bids.size() / 2; ++period) {
    bool differs = false;
    for (std::size_t i = 0; i + period < bids.size() && !differs; ++i) differs = bids[i] != bids[i + period];
    ASSERT_TRUE(differs) << "the ticks repeat every " << period;
  }
  // The mean range of the windows of n ticks.
  const auto range = [&bids](std::size_t n) {
    double total = 0;
    std::size_t windows = 0;
    for (std::size_t from = 0; from + n <= bids.size(); from += n / 4, ++windows) {
      const auto [low, high] = std::minmax_element(bids.begin() + static_cast<std::ptrdiff_t>(from),
                                                   bids.begin() + static_cast<std::ptrdiff_t>(from + n));
      total += static_cast<double>(*high - *low);
    }
    return total / static_cast<double>(windows);
  };
  const double shortRange = range(150), longRange = range(2400);
  EXPECT_GT(longRange / shortRange, 2.0) << shortRange << " points over 150 ticks, " << longRange << " over 2400";
  EXPECT_LT(longRange / shortRange, 8.0) << shortRange << " points over 150 ticks, " << longRange << " over 2400";
}
