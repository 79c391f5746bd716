// The chart's text exports to the byte, and the base of their file names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ctime>
#include <string>

#include "chart/chart_export.h"
#include "chart/data_source.h"
#include "chart/time_grid.h"

namespace {

Gpp_Bar Bar(std::int32_t time, double open, double high, double low, double close, int volume) {
  Gpp_Bar b;
  b.time = time, b.open = open, b.high = high, b.low = low, b.close = close, b.volume = volume;
  return b;
}

constexpr std::int32_t k0930 = 1232011800;  // 2009-01-15 09:30 (UTC in tests)

TEST(ChartExportTest, OmegaAndMetastockLinesToTheByte) {
  Gpp_VectorBarSeries five(5, {Bar(k0930, 1.2345, 1.235, 1.234, 1.2348, 12), Bar(k0930 + 300, 1.2348, 1.2352, 1.2347, 1.235, 7)});
  EXPECT_EQ(Gpp_OmegaText(five),
            "\"Date\",\"Time\",\"O\",\"H\",\"L\",\"C\",\"V\""
            "\r\n01/15/2009,0930,1.2345,1.235,1.234,1.2348,12"
            "\r\n01/15/2009,0935,1.2348,1.2352,1.2347,1.235,7");
  EXPECT_EQ(Gpp_MetastockText(five, "", 5),
            "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>"
            "\r\n,5,20090115,093000,1.2345,1.235,1.234,1.2348,12"
            "\r\n,5,20090115,093500,1.2348,1.2352,1.2347,1.235,7");
  EXPECT_NE(Gpp_MetastockText(five, "EURUSD", 1440).find("\r\nEURUSD,D,20090115,093000,1.2345,"), std::string::npos);

  // A tick chart: no period code; high is the close and low the open.
  Gpp_VectorBarSeries ticks(0, {Bar(k0930 + 17, 1.2345, 0, 0, 1.2347, 0)});
  EXPECT_EQ(Gpp_MetastockText(ticks, "", 0),
            "<TICKER>,<PER>,<DTYYYYMMDD>,<TIME>,<OPEN>,<HIGH>,<LOW>,<CLOSE>,<VOL>"
            "\r\n,,20090115,093017,1.2345,1.2347,1.2345,1.2347,0");
  // An empty chart: the header alone.
  Gpp_VectorBarSeries none(60);
  EXPECT_EQ(Gpp_OmegaText(none), "\"Date\",\"Time\",\"O\",\"H\",\"L\",\"C\",\"V\"");
}

// The zone of the process for one test (POSIX rules: no zone files needed).
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedZone() {
    if (m_had) setenv("TZ", m_old.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string m_old;
  bool m_had = false;
};

// The exports' cached conversion gives what the zone's rules give, second
// by second around clock changes, in zones whose offsets or changes are not
// whole hours, and far from 1970 in both directions.
TEST(ChartExportTest, CachedLocalTimesMatchTheZoneRules) {
  const char* zones[] = {
      "UTC0",
      "EST5EDT,M3.2.0,M11.1.0",                   // changes at 02:00 local
      "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",     // a half-hour change
      "<+0545>-5:45",                             // a quarter-hour offset
      "<-0330>3:30<-0230>,M3.2.0/0:01,M11.1.0/0:01",  // changes a minute past the hour
  };
  // Starts of spans of times, each walked in uneven steps over two days.
  const std::int32_t starts[] = {1236398400 /* 2009-03-07 */, 1257033600 /* 2009-11-01 */, 1254441600 /* 2009-10-02 */,
                                 1238889600 /* 2009-04-05 */, -86400 * 400 /* 1968 */, 2145916800 - 86400 /* 2037 */};
  for (const char* zone : zones) {
    ScopedZone scoped(zone);
    Gpp_LocalTimeOfCache cache;
    for (const std::int32_t start : starts)
      for (std::int32_t t = start; t < start + 2 * 86400; t += 97) {
        const Gpp_LocalTime want = Gpp_LocalTimeOf(t), got = cache.of(t);
        ASSERT_TRUE(want.year == got.year && want.month == got.month && want.day == got.day && want.hour == got.hour &&
                    want.minute == got.minute && want.second == got.second && want.weekday == got.weekday)
            << zone << " at " << t << ": " << got.year << "-" << got.month << "-" << got.day << " " << got.hour << ":"
            << got.minute << ":" << got.second << " (" << got.weekday << ")";
      }
    // Backwards across the spans too: the cache does not assume rising times.
    for (std::int32_t t = starts[1] + 2 * 86400; t > starts[1]; t -= 1801) {
      const Gpp_LocalTime want = Gpp_LocalTimeOf(t), got = cache.of(t);
      ASSERT_TRUE(want.hour == got.hour && want.minute == got.minute && want.day == got.day) << zone << " at " << t;
    }
  }
}

// An export across a clock change writes the local times of each bar.
TEST(ChartExportTest, ExportsFollowAClockChange) {
  ScopedZone scoped("EST5EDT,M3.2.0,M11.1.0");
  // 2009-03-08 06:30 UTC is 01:30 EST; an hour later it is 03:30 EDT.
  Gpp_VectorBarSeries bars(60, {Bar(1236493800, 1.5, 1.5, 1.5, 1.5, 1), Bar(1236493800 + 3600, 1.5, 1.5, 1.5, 1.5, 2)});
  EXPECT_EQ(Gpp_OmegaText(bars),
            "\"Date\",\"Time\",\"O\",\"H\",\"L\",\"C\",\"V\""
            "\r\n03/08/2009,0130,1.5,1.5,1.5,1.5,1"
            "\r\n03/08/2009,0330,1.5,1.5,1.5,1.5,2");
}

// The exports' numbers are printf's "%g" to the byte.
TEST(ChartExportTest, NumbersAreWhatPercentGPrints) {
  const double values[] = {0.0, -0.0, 1.2345, 1.235, 0.0001, 0.00001, 0.000012345678, 123456, 1234567, 999999.5,
                           9999995, 100000, 1e300, -1e-300, 5e-324, 1.7976931348623157e308, 0.1 + 0.2, -98.7654321,
                           109.995, 2.5e-5, std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
  for (const double value : values) {
    char want[64];
    std::snprintf(want, sizeof want, "%g", value);
    std::string got;
    Gpp_AppendNumber(got, value);
    EXPECT_EQ(got, want) << value;
  }
}

TEST(ChartExportTest, FileBaseNames) {
  struct Case {
    const char* instrument;
    int period;
    const char* name;
  } cases[] = {{"EUR/USD", 240, "EURUSD_4H"}, {"EUR/USD", 1, "EURUSD_1M"}, {"GOLD SPOT", 0, "GOLDSPOT_T"}, {"EUR/USD", 7, "EURUSD_"}};
  for (const Case& c : cases) EXPECT_EQ(Gpp_ChartFileBaseName(c.instrument, c.period), c.name) << c.instrument;
}

}  // namespace
