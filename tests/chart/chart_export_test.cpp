// The chart's text exports to the byte, and the base of their file names.
#include <gtest/gtest.h>

#include "chart/chart_export.h"
#include "chart/data_source.h"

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

TEST(ChartExportTest, FileBaseNames) {
  struct Case {
    const char* instrument;
    int period;
    const char* name;
  } cases[] = {{"EUR/USD", 240, "EURUSD_4H"}, {"EUR/USD", 1, "EURUSD_1M"}, {"GOLD SPOT", 0, "GOLDSPOT_T"}, {"EUR/USD", 7, "EURUSD_"}};
  for (const Case& c : cases) EXPECT_EQ(Gpp_ChartFileBaseName(c.instrument, c.period), c.name) << c.instrument;
}

}  // namespace
