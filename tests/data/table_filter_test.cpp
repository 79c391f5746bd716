// The table filter: the row tests, the date rules, the period text, and its
// XML element (a golden file, read back, and the leniency of Load).
#include "data/table_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "data/client_data.h"
#include "data/tasks/task_params.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Three instruments in the program's list for the life of a test.
class TableFilterTest : public ::testing::Test {
 protected:
  // The list belongs to the process-wide ClientData, and a filter made with the list present
  // starts out with its ids. It must therefore be in place before a test body builds its first
  // filter.
  void SetUp() override {
    std::vector<Npp_Instrument> list;
    for (int id : {1, 2, 3}) list.emplace_back(id);
    ClientData::instance().Instruments().Replace(list);
  }
  // Clears the shared list so that tests elsewhere in the same process do not inherit these three
  // instruments.
  void TearDown() override { ClientData::instance().Instruments().Clear(); }
};

OleDateTime Day(int y, int m, int d, int h = 0, int n = 0, int s = 0) { return OleDateTime(y, m, d, h, n, s); }

// The caller owns the returned tree, which outlives the temporary parser that built it. The texts
// passed in are plain ASCII, so they read the same under the declared windows-1251.
std::unique_ptr<XML_Parser::Tag> Parse(const std::string& text) {
  return std::unique_ptr<XML_Parser::Tag>(XML_Parser::Parser().ParseString(
      "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n" + text));
}

// The filter's element inside a TableParams element, as a screen file
// holds it, written to `path`.
void SaveTo(const TableFilter& filter, const fs::path& path) {
  XML_Parser::Writer writer;
  // A failed ASSERT returns from this helper only, not from the calling test. Callers therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE, so as not to go on with a file that was not written.
  ASSERT_TRUE(writer.Open(path));
  writer.OpenElement("TableParams");
  filter.Save(writer);
  writer.CloseElement("TableParams");
  ASSERT_TRUE(writer.Close());
}

}  // namespace

TEST_F(TableFilterTest, InstrumentListAsLongAsTheProgramsStandsForAll) {
  InstrumentsFilter all;  // every instrument, as a new filter has
  EXPECT_TRUE(all.Contains(2));
  InstrumentsFilter other;
  other.SetIds({7, 8, 9});  // as many ids as instruments: all, even ids not in it
  EXPECT_TRUE(other.Contains(1));
  // Two ids against three instruments: the counts now differ, so the ids themselves decide.
  other.SetIds({1, 3});
  EXPECT_TRUE(other.Contains(3));
  EXPECT_FALSE(other.Contains(2));
  other.SetIds({});  // nothing selected in the dialog
  EXPECT_FALSE(other.Contains(1));
  other.SelectAll();
  EXPECT_EQ(other.Ids(), (std::vector<int>{1, 2, 3}));
}

// The side works as a flag: any nonzero value is a buy, so 5 passes a buys-only filter, and 0 is a
// sell. With both boxes off, neither side passes.
TEST_F(TableFilterTest, SideAndVolumeTests) {
  struct Case {
    bool buy, sell;
    int side;
    bool accepted;
  } sides[] = {{true, true, 1, true},  {true, true, 0, true},   {true, false, 5, true},
               {true, false, 0, false}, {false, true, 0, true}, {false, false, 1, false}, {false, false, 0, false}};
  for (const Case& c : sides) {
    BuySellFilter filter;
    filter.Set(c.buy, c.sell);
    EXPECT_EQ(filter.Accepts(c.side), c.accepted) << c.buy << c.sell << " side " << c.side;
  }
  // An upper bound of 0 switches the whole range off, not just its upper end: volume 1 passes
  // although from is 500000. Otherwise both ends belong to the range, so 100000 and 300000 pass
  // while 99999 and 300001 do not.
  struct Range {
    int from, to, volume;
    bool accepted;
  } volumes[] = {{500000, 0, 1, true},          {100000, 300000, 100000, true}, {100000, 300000, 300000, true},
                 {100000, 300000, 99999, false}, {100000, 300000, 300001, false}};
  for (const Range& c : volumes) {
    VolumeFilter filter;
    filter.Set(c.from, c.to);
    EXPECT_EQ(filter.Accepts(c.volume), c.accepted) << c.from << ".." << c.to << " " << c.volume;
  }
}

TEST_F(TableFilterTest, DatePeriodCoversWholeDaysAndTillTodayFollowsTheClock) {
  // The times given are dropped: from moves back to midnight and to moves on to the last second of
  // its day. That is why 23:59:30 on 4 March is inside, though the period was built with 08:00.
  const DatePeriodFilter fixed(Day(2009, 3, 1, 15, 30), Day(2009, 3, 4, 8, 0), false);
  EXPECT_EQ(fixed.GetFrom().Format("%Y-%m-%d %H:%M:%S"), "2009-03-01 00:00:00");
  EXPECT_EQ(fixed.GetTo().Format("%Y-%m-%d %H:%M:%S"), "2009-03-04 23:59:59");
  EXPECT_TRUE(fixed.Contains(Day(2009, 3, 4, 23, 59, 30)));
  EXPECT_FALSE(fixed.Contains(Day(2009, 3, 5)));
  EXPECT_FALSE(fixed.Contains(Day(2009, 2, 28, 23, 59, 59)));

  // The second argument of Contains stands for the present moment. With till today set, the period
  // ends with that day, so the stored 4 March plays no part and the same record goes from refused
  // to accepted as the day changes.
  const DatePeriodFilter tillToday(Day(2009, 3, 1), Day(2009, 3, 4), true);
  const OleDateTime tomorrowsRecord = Day(2009, 3, 5, 10, 0);
  EXPECT_FALSE(tillToday.Contains(tomorrowsRecord, Day(2009, 3, 4, 18, 0)));
  EXPECT_TRUE(tillToday.Contains(tomorrowsRecord, Day(2009, 3, 5, 9, 0))) << "once tomorrow has come";
  EXPECT_EQ(tillToday.GetTo(Day(2009, 3, 9, 1, 2, 3)).Format("%Y-%m-%d %H:%M:%S"), "2009-03-09 23:59:59");
}

TEST_F(TableFilterTest, AcceptsTestsEveryPartAndAcceptsRowLeavesTheDateOut) {
  TableFilter filter;
  filter.Instruments().SetIds({2});
  filter.BuySell().Set(true, false);
  filter.Volume().Set(1, 10);
  filter.Period().SetFromDate(2009, 1, 1);
  // The leading false turns till today off; without it the 31 January end would not count and the
  // February record below would not be refused for its date.
  filter.Period().SetToDate(false, 2009, 1, 31);
  const OleDateTime january = Day(2009, 1, 15);
  // Each refused call below differs from this accepted one in a single argument, so a failure
  // points at one part of the filter.
  EXPECT_TRUE(filter.Accepts(2, 1, 5, january));
  EXPECT_FALSE(filter.Accepts(3, 1, 5, january));
  EXPECT_FALSE(filter.Accepts(2, 0, 5, january));
  EXPECT_FALSE(filter.Accepts(2, 1, 11, january));
  EXPECT_FALSE(filter.Accepts(2, 1, 5, Day(2009, 2, 1)));
  EXPECT_TRUE(filter.AcceptsRow(2, 1, 5));
}

TEST_F(TableFilterTest, PeriodText) {
  EXPECT_EQ(DatePeriodFilter(Day(2008, 12, 1), Day(2009, 1, 1), true).GetPeriodText(), "с 01/12/08 - по сегодня");
  EXPECT_EQ(DatePeriodFilter(Day(2008, 12, 1), Day(2009, 1, 7), false).GetPeriodText(), "с 01/12/08 - по 07/01/09");
  // The pending orders' default period reads as the filter dialog names it.
  EXPECT_EQ(DatePeriodFilter(ProgramBeginningDate(), Day(2009, 1, 1), true).GetPeriodText(), "с начала - по сегодня");
  EXPECT_EQ(Npp_GTCOrdersParam().filter().Period().GetPeriodText(), "с начала - по сегодня");
  // An old from date is still written out as a date; the word for the beginning is not used just
  // because a date is early.
  EXPECT_EQ(DatePeriodFilter(Day(1998, 5, 23), Day(2009, 1, 7), false).GetPeriodText(), "с 23/05/98 - по 07/01/09");
}

TEST_F(TableFilterTest, SharingRuleLooksOnlyAtThePeriod) {
  const DatePeriodFilter a(Day(2009, 1, 1), Day(2009, 2, 1), false);
  EXPECT_TRUE(a.SamePeriod(DatePeriodFilter(Day(2009, 1, 1, 12), Day(2009, 2, 1), false))) << "same days";
  EXPECT_FALSE(a.SamePeriod(DatePeriodFilter(Day(2009, 1, 1), Day(2009, 2, 2), false)));
  EXPECT_FALSE(a.SamePeriod(DatePeriodFilter(Day(2009, 1, 2), Day(2009, 2, 1), false)));
  EXPECT_FALSE(a.SamePeriod(DatePeriodFilter(Day(2009, 1, 1), Day(2009, 2, 1), true)));
  EXPECT_TRUE(DatePeriodFilter(Day(2009, 1, 1), Day(2009, 3, 1), true)
                  .SamePeriod(DatePeriodFilter(Day(2009, 1, 1), Day(2009, 5, 5), true)))
      << "till today: the to dates do not count";
}

TEST_F(TableFilterTest, SavedElementMatchesTheGoldenFileAndReadsBack) {
  TableFilter filter;
  filter.BuySell().Set(true, false);
  filter.Volume().Set(100000, 300000);
  // Two ids, since three would stand for the whole list, and out of order, so that reading back
  // also shows the order is kept.
  filter.Instruments().SetIds({3, 1});
  filter.Period().SetFromDate(2009, 1, 5);
  filter.Period().SetToDate(false, 2009, 2, 28);

  testsupport::TempDir dir;
  const fs::path path = dir.path() / "filter.xml";
  ASSERT_NO_FATAL_FAILURE(SaveTo(filter, path));
  const fs::path golden = testsupport::DataDir() / "data" / "table_filter.xml";
  // Whenever the variable is set, even to nothing, the golden file is overwritten with this run's
  // output first, so the comparison after it proves nothing in that run.
  if (std::getenv("CORVANT_WRITE_GOLDEN")) testsupport::WriteFile(golden, testsupport::ReadFile(path));
  EXPECT_EQ(testsupport::ReadFile(path), testsupport::ReadFile(golden));

  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(path));
  ASSERT_TRUE(root);
  // A new filter lets sells through and lists three ids, so the refused sells and the two ids
  // expected below must come from the file.
  TableFilter loaded;
  loaded.Load(*root);
  EXPECT_TRUE(loaded.BuySell().Buy());
  EXPECT_FALSE(loaded.BuySell().Sell());
  EXPECT_EQ(loaded.Volume().From(), 100000);
  EXPECT_EQ(loaded.Volume().To(), 300000);
  EXPECT_EQ(loaded.Instruments().Ids(), (std::vector<int>{3, 1}));
  EXPECT_TRUE(loaded.Period().SamePeriod(filter.Period()));
  EXPECT_FALSE(loaded.Period().IsTillToday());
}

TEST_F(TableFilterTest, LoadIsLenientButReadsMissingFlagsAsZero) {
  TableFilter untouched;
  untouched.Load(*Parse("<TableParams><Other/></TableParams>"));
  EXPECT_TRUE(untouched.BuySell().Sell()) << "no TableFilter element: nothing changes";
  EXPECT_EQ(untouched.Instruments().Ids().size(), 3u);

  // Once the TableFilter element is there, a missing flag and a missing part differ: the absent
  // sell turns sells off, while the absent DatePeriod leaves the default.
  TableFilter partial;
  partial.Load(*Parse("<TableParams><TableFilter><buy>1</buy><instruments><x>2</x><y>3</y></instruments>"
                      "</TableFilter></TableParams>"));
  EXPECT_TRUE(partial.BuySell().Accepts(1));
  EXPECT_FALSE(partial.BuySell().Accepts(0)) << "a missing sell reads 0: sells are refused";
  EXPECT_EQ(partial.Instruments().Ids(), (std::vector<int>{2, 3})) << "children of any name";
  EXPECT_TRUE(partial.Period().IsTillToday()) << "no DatePeriod: the period stays";

  // 30 February does not exist, and Load keeps such a date as an invalid one instead of putting
  // another in its place. The flag is 0 so that GetTo gives the stored to date, not the end of
  // today.
  TableFilter broken;
  broken.Load(*Parse("<TableParams><TableFilter><DatePeriod><isTillToday>0</isTillToday>"
                     "<datefrom Y=\"2009\" M=\"2\" D=\"30\"/></DatePeriod></TableFilter></TableParams>"));
  EXPECT_NE(broken.Period().GetFrom().GetStatus(), OleDateTime::valid);
  EXPECT_NE(broken.Period().GetTo().GetStatus(), OleDateTime::valid) << "missing dateto reads 0";
}

// A filter made while the program knows no instrument list (a start that
// got none) stands for every instrument of the list to come: a screen saved
// meanwhile names no ids, so it reads back as every instrument rather than
// as none, and the filter takes the list once it came. A filter read from a
// file or chosen in the dialog keeps its ids, none included.
TEST_F(TableFilterTest, AFilterMadeWithoutAListAwaitsIt) {
  // Undoes SetUp's list before the first filter is made, because a filter starts waiting only if
  // the list is empty when it is built.
  ClientData::instance().Instruments().Clear();
  TableFilter waiting;
  EXPECT_TRUE(waiting.Instruments().AwaitsList());
  EXPECT_TRUE(waiting.Instruments().Contains(5));
  EXPECT_FALSE(waiting.Instruments().TakeArrivedList()) << "no list yet: still awaited";

  testsupport::TempDir dir;
  const fs::path path = dir.path() / "filter.xml";
  ASSERT_NO_FATAL_FAILURE(SaveTo(waiting, path));
  // Leaving the element out is what tells waiting from none: an empty instruments element would be
  // read as a choice of no instruments.
  EXPECT_EQ(testsupport::ReadFile(path).find("instruments"), std::string::npos);

  // These two also hold no ids while the list is empty, but their ids were set explicitly, which
  // ends the waiting. The loop at the end checks that the arrived list does not fill them.
  TableFilter chosen;
  chosen.Instruments().SetIds({});
  TableFilter readEmpty;
  readEmpty.Load(*Parse("<TableParams><TableFilter><instruments></instruments></TableFilter></TableParams>"));
  TableFilter copied;
  copied.Assign(waiting);
  EXPECT_TRUE(copied.Instruments().AwaitsList());

  std::vector<Npp_Instrument> list;
  for (int id : {1, 2, 3}) list.emplace_back(id);
  ClientData::instance().Instruments().Replace(list);
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseFile(path));
  ASSERT_TRUE(root);
  // Built after the list came, so it already holds 1, 2, 3, and the file has no instruments
  // element to change that.
  TableFilter readBack;
  readBack.Load(*root);
  EXPECT_EQ(readBack.Instruments().Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(readBack.Instruments().AwaitsList());

  EXPECT_TRUE(waiting.Instruments().TakeArrivedList());
  EXPECT_EQ(waiting.Instruments().Ids(), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(waiting.Instruments().AwaitsList());
  EXPECT_FALSE(waiting.Instruments().TakeArrivedList()) << "once";
  for (TableFilter* kept : {&chosen, &readEmpty}) {
    EXPECT_FALSE(kept->Instruments().TakeArrivedList());
    EXPECT_TRUE(kept->Instruments().Ids().empty());
    EXPECT_FALSE(kept->Instruments().Contains(1));
  }
}
