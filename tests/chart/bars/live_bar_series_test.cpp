// The live bar series: assigning and merging tables of the server's bars
// (newest first), fixed length with the shift mark, rates folded into the
// last bar or appended, the bar archive file, and readers on another thread.
#include "chart/bars/live_bar_series.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "tests/support/test_support.h"

namespace {

// A record with the fields of the server's BAR record.
struct Record {
  OleDateTime Time;
  double Open = 0, Close = 0, Hi = 0, Lo = 0;
  int Vol = 0;
};

// A table as the server sends it: newest record first.
struct Table {
  std::vector<Record> records;
  std::size_t size() const { return records.size(); }
  const Record& operator[](std::uint32_t i) const { return records[i]; }
};

// Minute bars of 2009-03-04 at the given minutes after 10:00, newest first
// as given; each bar's close is `close`, its open its minute.
Table Minutes(std::initializer_list<int> minutes, double close = 1.5) {
  // Minutes past 59 run into the next hour: 61 gives 11:01. The list is not sorted here, so a
  // caller must pass it newest first.
  Table t;
  for (int m : minutes)
    t.records.push_back({OleDateTime(2009, 3, 4, 10 + m / 60, m % 60, 0), double(m), close, 2, 1, 7});
  return t;
}

std::int32_t At(int minute, int second = 0) { return Gpp_LocalToTime(2009, 3, 4, 10, minute, second); }

// The open of a bar from Minutes() is its minute, so this list shows which bars are left and in
// which order.
std::vector<int> OpensOf(const Gpp_LiveBarSeries& s) {
  std::vector<int> opens;
  for (const Gpp_Bar& b : s.bars()) opens.push_back(static_cast<int>(b.open));
  return opens;
}

TEST(LiveBarSeries, AssignTurnsTheNewestFirstTableAroundAndStartsTheMarkAgain) {
  Gpp_LiveBarSeries s;
  EXPECT_EQ(s.period(), -1);
  s.assign(Minutes({2, 1, 0}), 1);
  EXPECT_EQ(OpensOf(s), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(s.time(0), At(0));
  EXPECT_EQ(s.period(), 1);
  EXPECT_EQ(s.volume(-1), 7);
  s.merge(Minutes({3}), false);
  EXPECT_EQ(s.mark(), 1);
  // Even a table without records replaces the bars, clears the mark and sets the new period.
  s.assign(Minutes({}), 5);
  EXPECT_EQ(s.count(), 0);
  EXPECT_EQ(s.mark(), 0);
  EXPECT_EQ(s.period(), 5);
}

// The gain is the number of records less the number of bars they overlap. In the first row three
// records meet one bar, so 3 - 1 = 2 are gained, the two oldest bars go and the mark moves by 2. A
// single record that overlaps two bars gives 1 - 2 = -1: the series shrinks and the mark stays. An
// empty series keeps its length of 0, so both records are dropped, yet they count as gained and
// move the mark.
TEST(LiveBarSeries, MergeReplacesTheOverlapAndKeepsTheLength) {
  struct Case {
    const char* what;
    std::vector<int> series;  // minutes, oldest first; empty: never assigned
    Table table;
    bool check;
    int gained;
    std::vector<int> after;  // opens (minutes), oldest first
    int mark;
  };
  const Case cases[] = {
      {"the table starts at the last bar", {0, 1, 2}, Minutes({4, 3, 2}), true, 2, {2, 3, 4}, 2},
      {"no overlap: every record is appended", {0, 1, 2}, Minutes({5, 4}), true, 2, {2, 4, 5}, 2},
      {"check: as many records as the overlap", {0, 1, 2}, Minutes({2, 1}, 9.0), true, 0, {0, 1, 2}, 0},
      {"without check the same table replaces them", {0, 1, 2}, Minutes({2, 1}, 9.0), false, 0, {0, 1, 2}, 0},
      {"fewer records than the overlap shorten it", {0, 1, 2}, Minutes({1}), false, -1, {0, 1}, 0},
      {"an empty series stays empty", {}, Minutes({1, 0}), true, 2, {}, 2},
      {"an empty table changes nothing", {0, 1}, Minutes({}), false, 0, {0, 1}, 0},
  };
  for (const Case& c : cases) {
    Gpp_LiveBarSeries s;
    Table start;
    // The row lists its minutes oldest first and assign() takes the newest first, so they are
    // walked backwards.
    for (auto it = c.series.rbegin(); it != c.series.rend(); ++it) start.records.push_back(Minutes({*it}).records[0]);
    s.assign(start, 1);
    EXPECT_EQ(s.merge(c.table, c.check), c.gained) << c.what;
    EXPECT_EQ(OpensOf(s), c.after) << c.what;
    EXPECT_EQ(s.mark(), c.mark) << c.what;
  }
  // The replacing merge took the new prices, the checked one did not.
  Gpp_LiveBarSeries s;
  s.assign(Minutes({2, 1, 0}), 1);
  s.merge(Minutes({2, 1}, 9.0), true);
  EXPECT_EQ(s.close(2), 1.5);
  s.merge(Minutes({2, 1}, 9.0), false);
  EXPECT_EQ(s.close(2), 9.0);
  EXPECT_EQ(s.close(0), 1.5);
}

TEST(LiveBarSeries, RatesFoldIntoTheLastBarOrStartATickBar) {
  Gpp_LiveBarSeries s;
  EXPECT_FALSE(s.appendRate(1.0, 1.1, At(5))) << "an empty series gets no bar";
  s.updateLastBar(1.0, 1.1, At(5));
  EXPECT_EQ(s.count(), 0);

  s.assign(Minutes({1, 0}), 1);  // high 2, low 1, close 1.5
  s.updateLastBar(0.5, 3.0, At(0, 59));
  EXPECT_EQ(s.close(1), 1.5) << "a rate older than the last bar changes nothing";
  // The second price becomes the close, but 1.2 and 1.8 both lie between the low of 1 and the high
  // of 2, so the range stays.
  s.updateLastBar(1.2, 1.8, At(1, 30));
  EXPECT_EQ(s.close(1), 1.8);
  EXPECT_EQ(s.upperValue(1), 2);
  EXPECT_EQ(s.lowerValue(1), 1);
  s.updateLastBar(0.5, 3.0, OleDateTime(2009, 3, 4, 10, 1, 40));
  EXPECT_EQ(s.upperValue(1), 3.0);
  EXPECT_EQ(s.lowerValue(1), 0.5);
  EXPECT_EQ(s.open(1), 1) << "open, volume and time stay";
  EXPECT_EQ(s.volume(1), 7);
  EXPECT_EQ(s.time(1), At(1));

  // Period 0 makes this a tick series. A rate at the last bar's own time is refused, and one a
  // second later is appended. The oldest bar drops out for it, so the count stays 2, the new bar
  // takes index 1 and the mark moves to 1.
  s.assign(Minutes({1, 0}), 0);
  EXPECT_FALSE(s.appendRate(1.0, 1.1, At(1))) << "same time as the last bar";
  ASSERT_TRUE(s.appendRate(1.0, 1.1, OleDateTime(2009, 3, 4, 10, 1, 1)));
  ASSERT_EQ(s.count(), 2);
  EXPECT_EQ(s.time(1), At(1, 1));
  EXPECT_EQ(s.open(1), 1.0);
  EXPECT_EQ(s.lowerValue(1), 1.0);
  EXPECT_EQ(s.close(1), 1.1);
  EXPECT_EQ(s.upperValue(1), 1.1);
  EXPECT_EQ(s.volume(1), 0);
  EXPECT_EQ(s.mark(), 1);
  EXPECT_EQ(s.upperValue(1), 1.1) << "a tick series' upper value is the close";
  s.resetMark();
  EXPECT_EQ(s.mark(), 0);
}

TEST(LiveBarSeries, TheArchiveFileKeepsEveryBarAndAFileThatIsNotXmlChangesNothing) {
  testsupport::TempDir dir;
  Gpp_LiveBarSeries s;
  // The times 10:00, 10:02 and 11:01 do not follow the 60-minute period, so loading cannot rebuild
  // them from the period and has to take them from the file.
  s.assign(Minutes({61, 2, 0}, 1.25), 60);
  ASSERT_TRUE(s.saveArchive(dir.path() / "chart.xml"));

  Gpp_LiveBarSeries back;
  ASSERT_TRUE(back.loadArchive(dir.path() / "chart.xml"));
  EXPECT_EQ(back.period(), 60);
  ASSERT_EQ(back.count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.time(i), s.time(i));
    EXPECT_EQ(back.open(i), s.open(i));
    EXPECT_EQ(back.close(i), 1.25);
    EXPECT_EQ(back.upperValue(i), 2);
    EXPECT_EQ(back.lowerValue(i), 1);
    EXPECT_EQ(back.volume(i), 7);
  }

  // The temporary stream is destroyed at the end of this statement, which closes the file before
  // loadArchive() reads it.
  std::ofstream(dir.path() / "junk.xml") << "not xml at all";
  EXPECT_FALSE(back.loadArchive(dir.path() / "junk.xml"));
  EXPECT_FALSE(back.loadArchive(dir.path() / "missing.xml"));
  EXPECT_EQ(back.count(), 3);
  EXPECT_EQ(back.period(), 60);
}

TEST(LiveBarSeries, AReaderOnAnotherThreadSeesAFixedLengthWhileRatesArrive) {
  Gpp_LiveBarSeries s;
  Table start;
  for (int m = 99; m >= 0; --m)
    start.records.push_back({OleDateTime(2009, 3, 4, 10 + m / 60, m % 60, 0), 1, 1, 1, 1, 0});
  s.assign(start, 0);
  std::atomic<bool> done{false};
  std::atomic<int> wrongCount{0};
  std::atomic<int> zeroPrices{0};
  std::thread reader([&] {
    while (!done) {
      if (s.count() != 100 || s.bars().size() != 100) ++wrongCount;
      // Index -1 is the last bar. The prices start at 1 and only rise, so a zero cannot come from
      // a stored bar.
      for (int i = -1; i < 100; ++i)
        if (s.open(i) == 0 || s.upperValue(i) == 0) ++zeroPrices;
    }
  });
  // The starting bars end at 11:39, and 6000 seconds after 10:00 is 11:40, so each rate is later
  // than the last bar and gets appended. updateLastBar() then comes with the same time and raises
  // the close to p + 1, which ends at 2001 + 1 = 2002.
  for (int k = 1; k <= 2000; ++k) {
    const double p = 1 + k;
    ASSERT_TRUE(s.appendRate(p, p, At(0) + 6000 + k));
    s.updateLastBar(p, p + 1, At(0) + 6000 + k);
  }
  // The reader loops until this is set, so it must come before join().
  done = true;
  reader.join();
  EXPECT_EQ(wrongCount.load(), 0);
  EXPECT_EQ(zeroPrices.load(), 0) << "no read fell outside the bars";
  // One step for each append; the rates folded into the last bar do not move the mark.
  EXPECT_EQ(s.mark(), 2000);
  EXPECT_EQ(s.close(-1), 2002);
}

}  // namespace
