// The box-chart series: the four kinds on small price paths, the building
// steps (rebuild, update, build), unusable parameters, and readers on
// another thread.
#include "chart/series/box_series.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace {

constexpr std::int32_t kStart = 1236160800;  // 2009-03-04 10:00 UTC

// A source series of one bar per minute; bar 0 opens at `firstOpen`.
std::vector<Gpp_Bar> Bars(double firstOpen, const std::vector<double>& closes) {
  std::vector<Gpp_Bar> bars;
  for (double c : closes) {
    Gpp_Bar b = Gpp_Bar::fromValue(c);
    b.open = bars.empty() ? firstOpen : bars.back().close;
    b.time = kStart + 60 * static_cast<std::int32_t>(bars.size());
    b.volume = 5;
    bars.push_back(b);
  }
  return bars;
}

// Any bar series other than a live one: the box series then reads through
// the value interface.
class VectorSeries : public Gpp_BarSeries {
 public:
  explicit VectorSeries(std::vector<Gpp_Bar> bars) : Gpp_BarSeries(1), m_bars(std::move(bars)) {}
  int count() const override { return static_cast<int>(m_bars.size()); }
  const Gpp_Bar* bar(int i) const override { return &m_bars[static_cast<std::size_t>(i)]; }

 private:
  std::vector<Gpp_Bar> m_bars;
};

struct Element {
  double open, high, low, close;
};

std::unique_ptr<Gpp_BoxSeries> Make(int code, const Gpp_ChartTypeSettings& s = {}, double pip = 0.0001) {
  return Gpp_BoxSeries::Create(code, s, [pip] { return pip; });
}

Gpp_ChartTypeSettings Kagi(int reversal) {
  Gpp_ChartTypeSettings s;
  s.kagiReversal = reversal;
  return s;
}

struct Case {
  const char* name;
  int code;
  Gpp_ChartTypeSettings settings;
  double firstOpen;
  std::vector<double> closes;
  std::vector<Element> expected;
};

TEST(BoxSeries, KindsOnPricePaths) {
  const Case cases[] = {
      {"P&F extends an X column, reverses into O", 3, {}, 1.2340, {1.2345, 1.2361, 1.2335},
       {{1.2342, 1.2360, 1.2342, 1.2360}, {1.2354, 1.2354, 1.2330, 1.2330}}},
      // 1.2360 lies exactly on a box level; a plain floor of the quotient
      // stops one box short at 1.2354.
      {"P&F close exactly on a box level", 3, {}, 1.2340, {1.2345, 1.2360, 1.2335},
       {{1.2342, 1.2360, 1.2342, 1.2360}, {1.2354, 1.2354, 1.2330, 1.2330}}},
      {"P&F one box above the high is not enough", 3, {}, 1.2340, {1.2345, 1.2354},
       {{1.2342, 1.2348, 1.2342, 1.2348}}},
      {"P&F O column extends and reverses into X", 3, {}, 1.2350, {1.2345, 1.2330, 1.2351},
       {{1.2348, 1.2348, 1.2330, 1.2330}, {1.2336, 1.2354, 1.2336, 1.2354}}},
      {"Renko two bricks up", 4, {}, 1.2000, {1.2010, 1.2125},
       {{1.2000, 1.2040, 1.2000, 1.2040}, {1.2040, 1.2080, 1.2040, 1.2080}, {1.2080, 1.2120, 1.2080, 1.2120}}},
      {"Renko down bricks", 4, {}, 1.2010, {1.2005, 1.1910},
       {{1.2040, 1.2040, 1.2000, 1.2000}, {1.2000, 1.2000, 1.1960, 1.1960}, {1.1960, 1.1960, 1.1920, 1.1920}}},
      {"line break: three up lines, then a break below the oldest start", 6, {}, 1.2000,
       {1.2010, 1.2020, 1.2030, 1.2015, 1.1990},
       {{1.2000, 1.2010, 1.2000, 1.2010},
        {1.2010, 1.2020, 1.2010, 1.2020},
        {1.2020, 1.2030, 1.2020, 1.2030},
        {1.2020, 1.2020, 1.1990, 1.1990}}},
      {"Kagi: a thin line turns thick past the prior high", 5, Kagi(50), 1.2340, {1.2340, 1.2400, 1.2300, 1.2450},
       {{1.2340, 1.2340, 1.2340, 1.2340},
        {1.2340, 1.2400, 1.2340, 1.2400},
        {1.2340, 1.2400, 1.2300, 1.2300},
        {1.2400, 1.2450, 1.2300, 1.2450}}},
      // A thick down line keeps its open at the start until it breaks the
      // prior low (1.2250), which 1.2290 does not.
      {"Kagi: a thick down line stays thick", 5, Kagi(100), 1.2250, {1.2250, 1.2400, 1.2290},
       {{1.2250, 1.2250, 1.2250, 1.2250}, {1.2250, 1.2400, 1.2250, 1.2400}, {1.2400, 1.2400, 1.2290, 1.2290}}},
      {"Kagi: a thick down line turns thin past the prior low", 5, Kagi(100), 1.2250, {1.2250, 1.2400, 1.2200},
       {{1.2250, 1.2250, 1.2250, 1.2250}, {1.2250, 1.2400, 1.2250, 1.2400}, {1.2250, 1.2400, 1.2200, 1.2200}}},
      {"Kagi: a first bar alone is one line at its close", 5, Kagi(100), 1.3, {1.2250},
       {{1.2250, 1.2250, 1.2250, 1.2250}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto series = Make(c.code, c.settings);
    Gpp_LiveBarSeries source;
    source.assignBars(Bars(c.firstOpen, c.closes), 1);
    ASSERT_TRUE(series->build(&source));
    const auto got = series->bars();
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[i].open, c.expected[i].open, 1e-9);
      EXPECT_NEAR(got[i].high, c.expected[i].high, 1e-9);
      EXPECT_NEAR(got[i].low, c.expected[i].low, 1e-9);
      EXPECT_NEAR(got[i].close, c.expected[i].close, 1e-9);
      EXPECT_EQ(got[i].volume, 0);
    }
  }
}

TEST(BoxSeries, ElementsTakeTheTimeOfTheBarThatStartedThem) {
  const auto series = Make(4);
  Gpp_LiveBarSeries source;
  source.assignBars(Bars(1.2000, {1.2010, 1.2015, 1.2125}), 1);
  series->build(&source);
  ASSERT_EQ(series->count(), 3);
  EXPECT_EQ(series->time(0), kStart);
  EXPECT_EQ(series->time(1), kStart + 120);
  EXPECT_EQ(series->time(2), kStart + 120);
  EXPECT_EQ(series->periodSeconds(), 0);
  EXPECT_EQ(series->shiftMark(), 0);
  EXPECT_EQ(series->typeCode(), 4);
  EXPECT_DOUBLE_EQ(series->upperValue(-1), 1.2120);
}

// A random walk of `n` closes around 1.3 with moves of a few pips.
std::vector<Gpp_Bar> Walk(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> step(-40, 40);
  std::vector<Gpp_Bar> bars;
  double price = 1.3;
  for (int i = 0; i < n; ++i) {
    Gpp_Bar b = Gpp_Bar::fromValue(price);
    price += step(gen) * 0.0001;
    b.close = price;
    b.time = kStart + 60 * i;
    bars.push_back(b);
  }
  return bars;
}

void ExpectSame(const std::vector<Gpp_Bar>& a, const std::vector<Gpp_Bar>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].time, b[i].time) << i;
    EXPECT_EQ(a[i].open, b[i].open) << i;
    EXPECT_EQ(a[i].high, b[i].high) << i;
    EXPECT_EQ(a[i].low, b[i].low) << i;
    EXPECT_EQ(a[i].close, b[i].close) << i;
  }
}

// Building from the first N bars and then updating from all of them gives
// what one build from all of them gives, for every N, whether the source is
// a live series or any other.
TEST(BoxSeries, UpdateAfterAPartialBuildMatchesAFullBuild) {
  const auto bars = Walk(160, 7);
  Gpp_ChartTypeSettings settings;
  settings.boxSize = 3;
  settings.reversal = 2;
  settings.brickSize = 10;
  settings.kagiReversal = 25;
  for (int code = 3; code <= 6; ++code) {
    SCOPED_TRACE(code);
    Gpp_LiveBarSeries all;
    all.assignBars(bars, 1);
    const auto full = Make(code, settings);
    full->build(&all);
    ASSERT_GT(full->count(), 10);
    for (std::size_t n = 1; n < bars.size(); n += 1) {
      SCOPED_TRACE(n);
      const std::vector<Gpp_Bar> head(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(n));
      const auto live = Make(code, settings);
      Gpp_LiveBarSeries part;
      part.assignBars(head, 1);
      live->build(&part);
      live->build(&all);
      ExpectSame(live->bars(), full->bars());

      const auto other = Make(code, settings);
      VectorSeries partOther(head), allOther(bars);
      other->build(&partOther);
      other->build(&allOther);
      ExpectSame(other->bars(), full->bars());
      if (HasFailure()) return;
    }
  }
}

// Records which source bars the building steps feed.
class RecordingRenko : public Gpp_RenkoSeries {
 public:
  RecordingRenko() : Gpp_RenkoSeries([] { return 0.0001; }, {}) {}
  std::vector<std::int32_t> fed;

 protected:
  void addBar(const Gpp_Bar& bar) override {
    fed.push_back(bar.time);
    Gpp_RenkoSeries::addBar(bar);
  }
};

TEST(BoxSeries, UpdateFeedsTheLastSeenBarAgainAndTheNewOnes) {
  RecordingRenko series;
  Gpp_LiveBarSeries source;
  source.assignBars(Bars(1.2000, {1.2010, 1.2020, 1.2030}), 1);
  series.build(&source);
  EXPECT_EQ(series.fed, (std::vector<std::int32_t>{kStart + 60, kStart + 120}));

  // Times did not advance (the last bar only moved): only it is fed again.
  series.fed.clear();
  auto moved = Bars(1.2000, {1.2010, 1.2020, 1.2090});
  source.assignBars(moved, 1);
  series.build(&source);
  EXPECT_EQ(series.fed, (std::vector<std::int32_t>{kStart + 120}));
  EXPECT_EQ(series.count(), 2);

  // Two new bars: the previous last bar and both new ones.
  series.fed.clear();
  source.assignBars(Bars(1.2000, {1.2010, 1.2020, 1.2090, 1.2100, 1.2200}), 1);
  series.build(&source);
  EXPECT_EQ(series.fed, (std::vector<std::int32_t>{kStart + 120, kStart + 180, kStart + 240}));

  // The same through the value interface of another kind of source.
  series.fed.clear();
  VectorSeries other(Bars(1.2000, {1.2010, 1.2020, 1.2090, 1.2100, 1.2200}));
  series.update(other);
  EXPECT_EQ(series.fed, (std::vector<std::int32_t>{kStart + 240}));

  // A rebuild starts over from the first bar.
  series.fed.clear();
  series.rebuild(source);
  EXPECT_EQ(series.fed.size(), 4u);
}

TEST(BoxSeries, NoSourceEmptiesTheSeries) {
  const auto series = Make(3);
  Gpp_LiveBarSeries source;
  source.assignBars(Bars(1.2340, {1.2345, 1.2361}), 1);
  ASSERT_TRUE(series->build(&source));
  ASSERT_EQ(series->count(), 1);
  EXPECT_FALSE(series->build(nullptr));
  EXPECT_EQ(series->count(), 0);
  Gpp_LiveBarSeries empty;
  EXPECT_TRUE(series->build(&empty));
  EXPECT_EQ(series->count(), 0);
  EXPECT_EQ(Gpp_BoxSeries::Create(2, {}, [] { return 0.0001; }), nullptr);
}

// Zero parameters and unusable pip sizes must neither divide by zero nor
// loop without end: the parameters count as 1 and a bad pip size gives an
// empty series until a usable one is known.
TEST(BoxSeries, UnusableParametersAndPipSizes) {
  Gpp_LiveBarSeries source;
  source.assignBars(Walk(500, 3), 1);
  const Gpp_ChartTypeSettings zero{0, 0, 0, 0, 0};
  const Gpp_ChartTypeSettings negative{-5, -1, -40, -100, -3};
  for (int code = 3; code <= 6; ++code) {
    SCOPED_TRACE(code);
    for (const auto& s : {zero, negative}) {
      const auto series = Make(code, s);
      series->build(&source);
      EXPECT_GT(series->count(), 0);
    }
    const auto oneBox = Make(code, {1, 1, 1, 1, 1}, 0.0001);
    oneBox->build(&source);
    const auto clamped = Make(code, zero, 0.0001);
    clamped->build(&source);
    ExpectSame(clamped->bars(), oneBox->bars());

    for (double pip : {0.0, -0.0001, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
      const auto series = Make(code, {}, pip);
      EXPECT_TRUE(series->build(&source));
      EXPECT_EQ(series->count(), 0);
      EXPECT_TRUE(series->build(&source));
      EXPECT_EQ(series->count(), 0);
    }
  }
}

TEST(BoxSeries, PipSizeIsReadAtEveryRebuild) {
  double pip = 0;
  const auto series = Gpp_BoxSeries::Create(4, {}, [&pip] { return pip; });
  Gpp_LiveBarSeries source;
  source.assignBars(Bars(1.2000, {1.2010, 1.2125}), 1);
  series->build(&source);
  EXPECT_EQ(series->count(), 0);  // the instrument is not known yet
  pip = 0.0001;
  series->build(&source);
  EXPECT_EQ(series->count(), 3);
  pip = 0.001;  // a brick of 0.04
  series->rebuild(source);
  ASSERT_EQ(series->count(), 1);
  EXPECT_DOUBLE_EQ(series->close(0), 1.24);
}

// A drawer on another thread sees the whole list of a build or the whole
// list of the one before, never a list being filled.
TEST(BoxSeries, ReadersNeverSeeAHalfBuiltList) {
  Gpp_LiveBarSeries source;
  source.assignBars(Walk(20000, 11), 1);
  const auto series = Make(4);
  series->build(&source);
  const std::size_t whole = series->bars().size();
  ASSERT_GT(whole, 100u);
  std::atomic<bool> done{false};
  std::atomic<int> partial{0};
  std::thread reader([&] {
    while (!done) {
      const auto n = series->bars().size();
      if (n != whole) ++partial;
    }
  });
  for (int i = 0; i < 30; ++i) series->rebuild(source);
  done = true;
  reader.join();
  EXPECT_EQ(partial, 0);
}

}  // namespace
