// The bar record, its heap array, the period table, the time conversion and
// the interval types.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <ctime>

#include "chart/bars/bar_periods.h"
#include "chart/bars/gpp_bar.h"
#include "chart/bars/interval.h"
#include "tests/support/test_support.h"

namespace {

// A record with the server BAR record's field names.
struct FakeRecord {
  OleDateTime Time;
  double Open, Close, Hi, Lo;
  int Vol;
};

// The bar is copied out as raw bytes, so the test pins offsets and not only values: time at 0,
// open, close, high and low at 8, 16, 24 and 32, volume at 40, with the low byte of an integer
// first. Reordering the fields of Gpp_Bar breaks it.
TEST(GppBar, LayoutIsTheCacheFileLayout) {
  Gpp_Bar bar;
  bar.time = 0x01020304;
  bar.open = 1.5;
  bar.close = 2.5;
  bar.high = 3.5;
  bar.low = 0.5;
  bar.volume = 77;
  unsigned char bytes[48];
  std::memcpy(bytes, &bar, sizeof bytes);
  EXPECT_EQ(bytes[0], 0x04);
  EXPECT_EQ(bytes[3], 0x01);
  double d;
  std::memcpy(&d, bytes + 8, 8);
  EXPECT_EQ(d, 1.5);
  std::memcpy(&d, bytes + 16, 8);
  EXPECT_EQ(d, 2.5);
  std::memcpy(&d, bytes + 24, 8);
  EXPECT_EQ(d, 3.5);
  std::memcpy(&d, bytes + 32, 8);
  EXPECT_EQ(d, 0.5);
  std::int32_t v;
  std::memcpy(&v, bytes + 40, 4);
  EXPECT_EQ(v, 77);
}

TEST(GppBar, ClearLeavesTheUnusedWordsAndAssignRecordConverts) {
  Gpp_Bar bar;
  bar.unused1 = 0xAAAA;
  bar.unused2 = 0xBBBB;
  bar.time = 5;
  bar.open = 1;
  bar.volume = 3;
  bar.clear();
  EXPECT_EQ(bar.time, 0);
  EXPECT_EQ(bar.open, 0);
  EXPECT_EQ(bar.volume, 0);
  EXPECT_EQ(bar.unused1, 0xAAAAu);
  EXPECT_EQ(bar.unused2, 0xBBBBu);

  const FakeRecord record{OleDateTime(2008, 1, 15, 10, 30, 0), 1.47, 1.4705, 1.471, 1.469, 120};
  bar.assignRecord(record);
  EXPECT_EQ(bar.time, 1200393000);  // 2008-01-15 10:30 UTC
  EXPECT_EQ(bar.open, 1.47);
  EXPECT_EQ(bar.close, 1.4705);
  EXPECT_EQ(bar.high, 1.471);
  EXPECT_EQ(bar.low, 1.469);
  EXPECT_EQ(bar.volume, 120);
}

TEST(GppBarArray, CheckedAccessAllocationAndTables) {
  KHeapArray<Gpp_Bar> bars;
  // A count of zero or less is refused with false and leaves the array empty; it does not throw.
  EXPECT_FALSE(bars.allocate(0));
  EXPECT_FALSE(bars.allocate(-3));
  EXPECT_EQ(bars.size(), 0);
  ASSERT_TRUE(bars.allocate(3));
  bars[2].time = 9;
  EXPECT_EQ(bars.fromEnd(0).time, 9);
  EXPECT_EQ(bars.at(2).time, 9);
  // The nearest index outside an array of three on each side. The error carries the refused index
  // and the size, and ADD_FAILURE is reached only when at() does not throw.
  for (std::int64_t bad : {-1, 3}) {
    try {
      bars.at(bad);
      ADD_FAILURE() << bad;
    } catch (const KHeapArray<Gpp_Bar>::OutOfBoundsErr& e) {
      EXPECT_EQ(e.index, bad);
      EXPECT_EQ(e.count, 3);
    }
  }
  // Counted from the end, 0 is index 2, so 3 would be index -1.
  EXPECT_THROW(bars.fromEnd(3), KHeapArray<Gpp_Bar>::OutOfBoundsErr);
  bars.release();
  EXPECT_EQ(bars.size(), 0);
  EXPECT_EQ(bars.data(), nullptr);

  // A table holds its newest record first; the array holds the oldest first.
  struct Table {
    std::vector<FakeRecord> records;
    std::uint32_t size() const { return static_cast<std::uint32_t>(records.size()); }
    // at() throws on a read past the records, so a reversal that is off by one cannot pass
    // unnoticed.
    const FakeRecord& operator[](std::uint32_t i) const { return records.at(i); }
  } table{{{OleDateTime(2008, 1, 1, 10, 2, 0), 3, 3, 3, 3, 3},
           {OleDateTime(2008, 1, 1, 10, 1, 0), 2, 2, 2, 2, 2},
           {OleDateTime(2008, 1, 1, 10, 0, 0), 1, 1, 1, 1, 1}}};
  bars.assignFromTable(table);
  ASSERT_EQ(bars.size(), 3);
  EXPECT_EQ(bars[0].open, 1);
  EXPECT_EQ(bars[2].open, 3);
  EXPECT_EQ(bars[1].time - bars[0].time, 60);
  bars.assignFromTable(Table{});
  EXPECT_EQ(bars.size(), 0);
}

// The periods in the first row give their minutes times 60. The others, 0 and -1 among them, give
// 1, so a caller dividing by the result does not divide by zero for them.
TEST(BarPeriods, SecondsOfEveryPeriod) {
  const struct {
    int minutes, seconds;
  } cases[] = {{1, 60}, {5, 300}, {15, 900}, {30, 1800}, {60, 3600}, {240, 14400}, {1440, 86400},
               {0, 1},  {2, 1},   {120, 1},  {-1, 1}};
  for (const auto& c : cases) EXPECT_EQ(Gpp_PeriodSeconds(c.minutes), c.seconds) << c.minutes;
}

// Runs a test body in another time zone.
class ScopedZone {
 public:
  // m_env is initialised before the body runs, so tzset() already reads the new TZ. Without the
  // call the C library could go on using the zone it had loaded.
  explicit ScopedZone(const char* zone) : m_env("TZ", zone) { tzset(); }
  ~ScopedZone() { tzset(); }

 private:
  testsupport::ScopedEnv m_env;
};

TEST(BarTime, LocalWallClockWithDaylightSavingFromTheRules) {
  ScopedZone zone("America/New_York");
  // Winter (UTC-5) and summer (UTC-4) noon.
  EXPECT_EQ(Gpp_DateToTime(OleDateTime(2008, 1, 15, 12, 0, 0)), 1200416400);
  // Noon is 17:00 UTC in January and 16:00 UTC in July, so the two results lie 15721200 seconds
  // apart: 182 days less one hour.
  EXPECT_EQ(Gpp_DateToTime(OleDateTime(2008, 7, 15, 12, 0, 0)), 1216137600);
  EXPECT_EQ(Gpp_DateToTime(OleDateTime(2008, 7, 15, 12, 0, 0)), Gpp_LocalToTime(2008, 7, 15, 12, 0, 0));
  const OleDateTime back = Gpp_TimeToDate(1216137600);
  EXPECT_EQ(back.Format("%Y-%m-%d %H:%M:%S"), "2008-07-15 12:00:00");
  // Month 13 makes the date invalid, and the result for that is 0, the same number as 1970-01-01
  // 00:00 UTC.
  OleDateTime invalid(2008, 13, 1, 0, 0, 0);
  EXPECT_EQ(Gpp_DateToTime(invalid), 0);
}

// The day cache of the archive import gives exactly what the time-by-time
// conversion gives, across both clock changes of a year and in zones with
// clock changes at midnight and by half an hour.
TEST(BarTime, DayCacheMatchesTheConversionAcrossClockChanges) {
  // The first five rows start on the day before a clock change, so three days cover before, during
  // and after. The UTC row runs over 28, 29 and 30 February 2008; the last is no real date, and
  // both conversions must still agree on it.
  const struct {
    const char* zone;
    int year, month, day;
  } cases[] = {{"Europe/Berlin", 2008, 3, 29},     {"Europe/Berlin", 2008, 10, 25},
               {"America/Sao_Paulo", 2008, 10, 18}, {"Australia/Lord_Howe", 2008, 4, 5},
               {"Australia/Lord_Howe", 2008, 10, 4}, {"UTC", 2008, 2, 28}};
  for (const auto& c : cases) {
    ScopedZone zone(c.zone);
    // The cache is made after the zone is set and lasts for one row, so no day remembered in one
    // zone is used in another.
    Gpp_LocalTimeCache cache;
    for (int day = c.day; day < c.day + 3; ++day)
      for (int minute = 0; minute < 24 * 60; minute += 5)
        ASSERT_EQ(cache.convert(c.year, c.month, day, minute / 60, minute % 60, 0),
                  Gpp_LocalToTime(c.year, c.month, day, minute / 60, minute % 60, 0))
            << c.zone << " " << day << " " << minute;
  }
}

TEST(GppInterval, UniteReverseStretch) {
  Gpp_Interval empty;
  EXPECT_FALSE(empty.isValid());
  Gpp_Interval a(5, 1, true);
  EXPECT_EQ(a.lower(), 1);
  EXPECT_EQ(a.upper(), 5);
  empty.unite(a);
  EXPECT_TRUE(empty.isValid());
  EXPECT_EQ(empty.lower(), 1);
  a.unite(Gpp_Interval());  // an invalid one changes nothing
  EXPECT_EQ(a.upper(), 5);
  a.unite(Gpp_Interval(-2, 3));
  EXPECT_EQ(a.lower(), -2);
  EXPECT_EQ(a.upper(), 5);
  // The swapped ends are left as they are, so lower() can be greater than upper().
  const Gpp_Interval r = Gpp_Interval(1, 2).reversed();
  EXPECT_EQ(r.lower(), 2);
  EXPECT_EQ(r.upper(), 1);
  Gpp_Interval s(0, 10);
  s.stretch(2, 0.25);  // grows by 10: 2.5 below, 7.5 above
  EXPECT_EQ(s.lower(), -2.5);
  EXPECT_EQ(s.upper(), 17.5);
  Gpp_Interval z(0, 10);
  z.zoomIn(2);
  EXPECT_EQ(z.lower(), 2.5);
  EXPECT_EQ(z.upper(), 7.5);
}

TEST(GppLinearTransform, MapsAndTheConstantCase) {
  // Ten units map to a length of 100, so the factor is 10 and map(5) is 100 + 5 * 10. scale() and
  // the length calls use the factor without the offset of 100.
  const Gpp_LinearTransform t(Gpp_Interval(0, 10), Gpp_Interval(100, 200));
  EXPECT_TRUE(t.isValid());
  EXPECT_EQ(t.map(5), 150);
  EXPECT_EQ(t.unmap(150), 5);
  EXPECT_EQ(t.scale(2), 20);
  EXPECT_EQ(t.unscale(20), 2);
  EXPECT_EQ(t.mapLength(1, 4), 30);
  EXPECT_EQ(t.unmapLength(100, 130), 3);

  // A source of zero length gives no usable factor. map() then returns the middle of the target,
  // (100 + 200) / 2, unmap() the one source value, and both scales 0, so no infinity or NaN comes
  // out.
  const Gpp_LinearTransform c(Gpp_Interval(3, 3), Gpp_Interval(100, 200));
  EXPECT_FALSE(c.isValid());
  EXPECT_EQ(c.map(-7), 150);
  EXPECT_EQ(c.map(1e9), 150);
  EXPECT_EQ(c.unmap(42), 3);
  EXPECT_EQ(c.scale(5), 0);
  EXPECT_EQ(c.unscale(5), 0);
}

}  // namespace
