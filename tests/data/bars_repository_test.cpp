// The bar repository: the pair of files per instrument and period, archive
// import (by name or by spec), retrieve, commits, empty ranges, files that
// cannot be used, and the background retrieve.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "data/bars_repository.h"
#include "data/bars_retrieve_thread.h"
#include "data/client_data.h"
#include "platform/paths/paths.h"
#include "platform/ui/dialogs.h"
#include "tests/data/bar_cache_support.h"

namespace {

using bartest::Bars;
using bartest::Bytes;
using bartest::Times;

// Hourly bar lines of a month range, as the web folder's archives hold them.
std::string HourlyLines(int year, int firstMonth, int endMonth, double price = 1.5) {
  // One line for each six hours of days 1 to 28: 0000, 0600, 1200 and 1800. That makes 4 * 28 =
  // 112 lines a month, February included, and the expected counts and line numbers below are built
  // from it. endMonth is left out, so (2008, 1, 4) gives January to March, 336 lines.
  std::string text;
  for (int month = firstMonth; month < endMonth; ++month)
    for (int day = 1; day <= 28; ++day)
      for (int hour = 0; hour < 24; hour += 6)
        text += std::to_string(month) + "/" + std::to_string(day) + "/" + std::to_string(year) + "," +
                (hour < 10 ? "0" : "") + std::to_string(hour) + "00," + std::to_string(price) + ",1.6,1.4,1.55,10\r\n";
  return text;
}

OleDateTime Date(int y, int m, int d) { return OleDateTime(y, m, d, 0, 0, 0); }

// Gives a test its own home folder, a repository working in it, a known instrument list and a
// dialog handler that records notices in place of showing them. The instrument list and the
// handler are shared by the whole process, so TearDown has to undo both.
class BarsRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Archive names are resolved against this list. "EUR/USD mini" stands beside "EUR/USD" so that
    // a lookup of EURUSD has a near match to get wrong; the tests expect 5, not 9. Pairs that are
    // absent, such as USD/JPY, must be refused.
    ClientData::instance().Instruments().Replace(
        {Instrument(3, "GBP/USD"), Instrument(5, "EUR/USD"), Instrument(9, "EUR/USD mini")});
    m_dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    m_previous = platform::ui::SetDialogHandler(m_dialogs);
  }
  void TearDown() override {
    // Puts back the handler found in SetUp, whichever one is installed by now, so a test may
    // install its own and leave it. This runs before the members are destroyed, so no handler of a
    // test is called with a repository that is gone.
    platform::ui::SetDialogHandler(m_previous);
    ClientData::instance().Instruments().Clear();
  }
  static Npp_Instrument Instrument(int id, const char* name) {
    Npp_Instrument i(id);
    i.m_currency = name;
    return i;
  }
  // Writes a zip of the given text under HISTORY, replacing an earlier one of the same name. The
  // check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
  std::filesystem::path Archive(const std::string& name, const std::string& text) {
    const auto path = m_home.path() / "HISTORY" / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(WriteRatesArchive(path, "bars.txt", text));
    return path;
  }
  std::filesystem::path Db(const std::string& name) const { return platform::paths::DbFolder() / name; }

  // Members are built in this order and destroyed in reverse: the home must exist before the
  // repository opens files in it, and must outlive it.
  testsupport::ScopedHome m_home;
  Npp_BarsRepository m_repository;  // files in the DB folder of the home above
  std::shared_ptr<platform::ui::ScriptedDialogs> m_dialogs;
  std::shared_ptr<platform::ui::DialogHandler> m_previous;
};

TEST_F(BarsRepositoryTest, ThePairOfAnInstrumentAndPeriod) {
  // The numbers are padded to at least three digits and never cut: 5 becomes 005, while 1440 keeps
  // its four.
  EXPECT_EQ(Npp_BarsRepository::keyName(5, 60), "BARS_005_060");
  EXPECT_EQ(Npp_BarsRepository::keyName(12, 1440), "BARS_012_1440");
  Npp_BarsRepositoryPair* pair = m_repository.getFile(5, 60);
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->main().path(), m_home.path() / "DB" / "BARS_005_060.qvb");
  EXPECT_EQ(pair->second().path(), m_home.path() / "DB" / "BARS_005_060.qva");
  // Asking for a pair is enough to create its files, and a new file is just the eight header
  // bytes. Other tests compare with this header to show that nothing was stored.
  EXPECT_EQ(Bytes(pair->main().path()), bartest::FileHeader());
  // The same object comes back for a key, which is why tests may hold a reference to main() or
  // second() across later calls.
  EXPECT_EQ(m_repository.getFile(5, 60), pair);
}

// The number after the year counts units that depend on the period: months for 1M, quarters for
// 15M and 1H, whole years for 4H and 1D. The end is the first month after the range, so quarter 4
// of 2008 runs from 2008-10 to 2009-01 and December ends in January of the next year.
TEST_F(BarsRepositoryTest, SpecsFromArchiveNames) {
  const struct {
    const char* name;
    int instrument, period, firstYear, firstMonth, endYear, endMonth;
  } cases[] = {
      {"/x/2008_2-EURUSD-1H.txt.zip", 5, 60, 2008, 4, 2008, 7},
      {"/x/2008_4-EURUSD-1H.txt.zip", 5, 60, 2008, 10, 2009, 1},
      {"/x/2008_1-EURUSD-1D.txt.zip", 5, 1440, 2008, 1, 2009, 1},
      {"/x/2008_1-EURUSD-15M.txt.zip", 5, 15, 2008, 1, 2008, 4},
      {"/x/2008_12-GBPUSD-1M.txt.zip", 3, 1, 2008, 12, 2009, 1},
      {"C:\\x\\2007_1-EURUSD-4H.txt.zip", 5, 240, 2007, 1, 2008, 1},
  };
  for (const auto& c : cases) {
    ArchiveSpec spec;
    std::string reason;
    ASSERT_TRUE(Npp_BarsRepository::specFromName(c.name, spec, reason)) << c.name << ": " << reason;
    EXPECT_EQ(spec.m_instrument, c.instrument) << c.name;
    EXPECT_EQ(spec.m_period, c.period) << c.name;
    EXPECT_EQ(spec.m_firstYear, c.firstYear) << c.name;
    EXPECT_EQ(spec.m_firstMonth, c.firstMonth) << c.name;
    EXPECT_EQ(spec.m_endYear, c.endYear) << c.name;
    EXPECT_EQ(spec.m_endMonth, c.endMonth) << c.name;
  }
  // Each name breaks one rule: the year, the period, the unit's number, the instrument or the
  // missing folder part. The last one has a number whose quarters, at three months each, would
  // pass the range of a 32-bit int; it must be refused, not wrapped into a month that looks valid.
  const char* refused[] = {
      "/x/1899_1-EURUSD-1M.txt.zip", "/x/2008_1-EURUSD-2H.txt.zip", "/x/2008_1-EURUSD-1X.txt.zip",
      "/x/2008_5-EURUSD-1H.txt.zip", "/x/2008_0-EURUSD-1H.txt.zip", "/x/2008_1-USDJPY-1H.txt.zip",
      "2008_1-EURUSD-1H.txt.zip",    "/x/2099_1-EURUSD-1D.txt.zip", "/x/2008_999999999-EURUSD-1H.txt.zip"};
  for (const char* name : refused) {
    ArchiveSpec spec;
    std::string reason;
    EXPECT_FALSE(Npp_BarsRepository::specFromName(name, spec, reason)) << name;
    EXPECT_FALSE(reason.empty());
  }
}

// A monthly archive becomes one imported segment over its months; the same
// archive again changes nothing.
TEST_F(BarsRepositoryTest, ImportingAnArchiveTwice) {
  const auto path = Archive("2008_1-EURUSD-1M.txt.zip", HourlyLines(2008, 1, 2));
  ArchiveImportError error;
  ASSERT_TRUE(m_repository.importArchive(path, nullptr, &error)) << error.m_message;
  Npp_BarsRepositoryFile& main = m_repository.getFile(5, 1)->main();
  const auto segments = main.segments();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].header.first, 1199145600);  // 2008-01-01
  // The segment covers the month asked for, not the span of its bars: the last bar is at 18:00 on
  // January 28, yet the range ends on February 1. Otherwise the days after the last bar would
  // count as a gap to be fetched again.
  EXPECT_EQ(segments[0].header.last, 1201824000);   // 2008-02-01
  EXPECT_EQ(segments[0].header.count, 28 * 4);
  EXPECT_EQ(segments[0].header.flags, Npp_BarsRepositoryFile::kImported);
  // Imports go to the main file; the second one is for commits and stays empty here.
  EXPECT_EQ(Bytes(m_repository.getFile(5, 1)->second().path()), bartest::FileHeader());
  const std::string before = Bytes(Db("BARS_005_001.qvb"));
  // Repeating an import counts as success although nothing is written, hence the comparison of
  // bytes and not just of the result.
  ASSERT_TRUE(m_repository.importArchive(path));
  EXPECT_EQ(Bytes(Db("BARS_005_001.qvb")), before);

  const auto store = m_repository.retrieve({5, 1, Date(2008, 1, 1), Date(2008, 2, 1), false}, true);
  // The request matches the segment's range exactly, so there is no gap block before or after it.
  ASSERT_EQ(store->blockCount(), 1);
  EXPECT_EQ(store->block(0)->size(), 28 * 4);
  EXPECT_EQ(store->block(0)->at(0).time, 1199145600);
  EXPECT_FALSE(store->block(0)->m_closesOpen);
}

// One valid line repeated a million times (a few hundred kilobytes zipped)
// is refused at its second line, and the import never holds more than the
// archive's range can fill.
TEST_F(BarsRepositoryTest, ARepeatedLineArchiveIsRefusedInBoundedMemory) {
  std::filesystem::path path;
  {
    // The inner block releases the text, 34 bytes times a million lines, before the sampler below
    // starts, so that it does not blur what the import itself uses.
    const std::string line = "1/2/2008,0100,1.5,1.6,1.4,1.55,10\n";
    std::string text;
    text.reserve(line.size() * 1'000'000);
    for (int i = 0; i < 1'000'000; ++i) text += line;
    path = Archive("2008_1-EURUSD-1H.txt.zip", text);
  }
  testsupport::RssSampler rss;
  ArchiveImportError error;
  EXPECT_FALSE(m_repository.importArchive(path, nullptr, &error));
  EXPECT_EQ(error.m_kind, ArchiveImportError::Malformed);
  // Lines are counted from 1. The first is a valid bar, and the second fails because its time does
  // not come after the one above.
  EXPECT_EQ(error.m_line, 2);
  EXPECT_NE(error.m_message.find("line 2"), std::string::npos) << error.m_message;
  EXPECT_LT(rss.PeakUse(), 100u << 20);
  // The import had already opened the pair, so the file exists, but no bar of the valid first line
  // reached it.
  EXPECT_EQ(Bytes(Db("BARS_005_060.qvb")), bartest::FileHeader());
}

// A disk that takes no more (here a file size limit, which fails writes the
// way a full disk does): the import fails with the system's reason, the
// bar cache file reads as before and the archive stays for another try.
TEST_F(BarsRepositoryTest, AnImportOnAFullDiskGivesTheSystemsReason) {
  // The archive and the pair are made before the limit is set, because the limit holds for every
  // file this process writes. Having the pair open already makes this the case of an existing
  // cache file.
  const auto path = Archive("2008_1-EURUSD-1H.txt.zip", HourlyLines(2008, 1, 4));
  Npp_BarsRepositoryFile& main = m_repository.getFile(5, 60)->main();
  const std::string before = Bytes(main.path());
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, a write past the limit fails
  // with EFBIG instead, whose text is "File too large".
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // Only the soft limit is lowered. The hard one keeps its value, so the old limit can be restored
  // without privileges. The 336 bars of the archive do not fit in 4096 bytes.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  ArchiveImportError error;
  const bool imported = m_repository.importArchive(path, nullptr, &error);
  // Limit and signal handler are restored before anything is checked, so that neither a failing
  // check nor the test's own output runs under them.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(imported);
  EXPECT_NE(error.m_message.find("cannot be written: File too large"), std::string::npos) << error.m_message;
  // The archive is sound and the disk is at fault, so the error must not mark the archive as
  // broken; a broken one would have no use for another try.
  EXPECT_FALSE(error.fileIsBroken());
  EXPECT_EQ(Bytes(main.path()), before);
  EXPECT_TRUE(std::filesystem::exists(path));
}

// The same disk when the bar cache files are new: the reason is the
// system's, and no empty file is left behind to be taken for a cache later.
TEST_F(BarsRepositoryTest, NewCacheFilesOnAFullDiskGiveTheReasonAndLeaveNothing) {
  const auto path = Archive("2008_1-EURUSD-1H.txt.zip", HourlyLines(2008, 1, 4));
  // getFile is deliberately not called here: the import itself has to create the pair, and so
  // meets the limit while writing the first header.
  std::filesystem::create_directories(platform::paths::DbFolder());
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit none = previous;
  none.rlim_cur = 4;  // not even a header
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
  ArchiveImportError error;
  const bool imported = m_repository.importArchive(path, nullptr, &error);
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(imported);
  EXPECT_NE(error.m_message.find("File too large"), std::string::npos) << error.m_message;
  EXPECT_FALSE(std::filesystem::exists(Db("BARS_005_060.qvb")));
  EXPECT_FALSE(std::filesystem::exists(Db("BARS_005_060.qva")));
  EXPECT_TRUE(std::filesystem::exists(path));
}

// An archive replaces what overlaps its range; a spec given by the download
// skips the name.
TEST_F(BarsRepositoryTest, AnImportReplacesOverlappingSegments) {
  ArchiveSpec spec(5, 60);
  ASSERT_TRUE(spec.setFirst(2008, 4));
  // The end month is not part of the range: this is April to June, the second quarter.
  ASSERT_TRUE(spec.setEnd(2008, 7));
  Npp_BarsRepositoryFile& main = m_repository.getFile(5, 60)->main();
  const std::int32_t may = Gpp_DateToTime(Date(2008, 5, 1));
  // Lies inside the quarter, so the import has to retire it. Its range is a full day although its
  // three bars end after two hours.
  ASSERT_TRUE(main.appendSegment(Bars(may, may + 7200, 3600), may, may + 86400, 0));
  // Starts exactly where the imported range ends. Sharing an edge is not an overlap.
  ASSERT_TRUE(main.appendSegment(Bars(spec.toTime(), spec.toTime() + 3600, 3600), spec.toTime(),
                                 spec.toTime() + 3600, 0));  // touching: stays
  // The name holds no year, pair or period, so the import can succeed only through the spec passed
  // in. The price 2.5 marks the bars as coming from this archive.
  const auto path = Archive("any-name.zip", HourlyLines(2008, 4, 7, 2.5));
  ArchiveImportError error;
  ASSERT_TRUE(m_repository.importArchive(path, &spec, &error)) << error.m_message;
  // A new object on the same path reads the segments from disk, which shows that the change was
  // written and is not just held in memory.
  const auto segments = Npp_BarsRepositoryFile(main.path()).segments();
  ASSERT_EQ(segments.size(), 3u);
  // A replaced segment stays in its place with the deleted flag and the import is appended behind,
  // which gives three segments where one might expect two.
  EXPECT_EQ(segments[0].header.flags, Npp_BarsRepositoryFile::kDeleted);
  EXPECT_EQ(segments[1].header.flags, 0u);
  EXPECT_EQ(segments[2].header.flags, Npp_BarsRepositoryFile::kImported);
  EXPECT_EQ(segments[2].header.first, spec.fromTime());
  EXPECT_EQ(segments[2].header.last, spec.toTime());
  const auto store = main.planAndLoad(60, spec.fromTime(), spec.toTime(), true);
  // The deleted segment takes no part in planning, so the quarter is one block of 3 * 112 = 336
  // bars.
  ASSERT_EQ(store->blockCount(), 1);
  EXPECT_EQ(store->block(0)->size(), 3 * 28 * 4);
  EXPECT_EQ(store->block(0)->at(0).open, 2.5);
  // The last segment is the last in the file, not the latest in time: the touching one covers
  // later hours but was appended earlier.
  EXPECT_EQ(main.lastSegment()->m_first, spec.fromTime());
}

// Nothing changes for an import that is refused or whose archive fails.
TEST_F(BarsRepositoryTest, AFailedImportChangesNoFile) {
  ArchiveSpec spec(5, 60);
  ASSERT_TRUE(spec.setFirst(2008, 1));
  ASSERT_TRUE(spec.setEnd(2008, 4));
  Npp_BarsRepositoryFile& main = m_repository.getFile(5, 60)->main();
  // Overlaps the ranges of the hourly cases below, so an import that retired old segments before
  // it had read the whole archive would change these bytes.
  ASSERT_TRUE(main.appendSegment(Bars(spec.fromTime(), spec.fromTime() + 3600, 3600), spec.fromTime(),
                                 spec.fromTime() + 7200, 0));
  const std::string before = Bytes(main.path());
  const struct {
    const char* what;
    std::string name;
    std::string text;
    const ArchiveSpec* spec;
    ArchiveImportError::Kind kind;
    int line;
  } cases[] = {
      {"malformed line", "2008_1-EURUSD-1H.txt.zip", HourlyLines(2008, 1, 2) + "1/1/2008,xx00,1,1,1,1,1\n", nullptr,
       ArchiveImportError::Malformed, 28 * 4 + 1},
      {"column titles", "a.zip", "Date,Time,Open,High,Low,Close,Volume\n" + HourlyLines(2008, 1, 2), &spec,
       ArchiveImportError::Malformed, 1},
      {"repeated line", "2008_1-EURUSD-1H.txt.zip", "1/1/2008,0000,1.5,1.6,1.4,1.55,10\r\n" + HourlyLines(2008, 1, 2),
       nullptr, ArchiveImportError::Malformed, 2},
      {"line of the next quarter", "2008_1-EURUSD-1H.txt.zip", HourlyLines(2008, 1, 2) + HourlyLines(2008, 4, 5),
       nullptr, ArchiveImportError::Malformed, 28 * 4 + 1},
      {"line before the one above", "2008_1-EURUSD-1H.txt.zip", HourlyLines(2008, 2, 3) + HourlyLines(2008, 1, 2),
       nullptr, ArchiveImportError::Malformed, 28 * 4 + 1},
      {"more bars than the year has days", "2008_1-EURUSD-1D.txt.zip", HourlyLines(2008, 1, 5), nullptr,
       ArchiveImportError::Malformed, 367},
      {"unknown period", "2008_1-EURUSD-2H.txt.zip", HourlyLines(2008, 1, 2), nullptr, ArchiveImportError::Refused, 0},
      {"unknown instrument", "2008_1-USDCHF-1H.txt.zip", HourlyLines(2008, 1, 2), nullptr,
       ArchiveImportError::Refused, 0},
  };
  for (const auto& c : cases) {
    ArchiveImportError error;
    EXPECT_FALSE(m_repository.importArchive(Archive(c.name, c.text), c.spec, &error)) << c.what;
    EXPECT_EQ(error.m_kind, c.kind) << c.what;
    EXPECT_EQ(error.m_line, c.line) << c.what;
    EXPECT_EQ(Bytes(main.path()), before) << c.what;
  }
  // The name is valid and the content begins with a zip signature, so the failure comes from
  // unpacking. This time the archive itself is to blame and is reported as broken.
  const auto notZip = m_home.path() / "HISTORY" / "2008_1-EURUSD-1H.txt.zip";
  testsupport::WriteFile(notZip, "PK\x03\x04 cut off");
  ArchiveImportError error;
  EXPECT_FALSE(m_repository.importArchive(notZip, nullptr, &error));
  EXPECT_TRUE(error.fileIsBroken());
  EXPECT_EQ(Bytes(main.path()), before);
}

// The main file's trailing gap is filled from the second file; earlier gaps
// are not looked up there.
TEST_F(BarsRepositoryTest, RetrieveFillsTheTrailingGapFromTheSecondFile) {
  Npp_BarsRepositoryPair* pair = m_repository.getFile(5, 60);
  // The layout in days from January 1: the main file holds day 1 to day 2, the second file the
  // first two hours of day 3 and, before the main file's data, the first hour of day 0.
  const std::int32_t day = 86400, start = Gpp_DateToTime(Date(2008, 1, 1));
  ASSERT_TRUE(pair->main().appendSegment(Bars(start + day, start + 2 * day, 3600), start + day, start + 2 * day,
                                         Npp_BarsRepositoryFile::kImported));
  m_repository.commit(5, 60, bartest::Table(Bars(start + 3 * day, start + 3 * day + 7200, 3600)));
  m_repository.commit(5, 60, bartest::Table(Bars(start, start + 3600, 3600)));  // before: not looked up
  const auto store = m_repository.retrieve({5, 60, Date(2008, 1, 1), OleDateTime(), true}, true);
  ASSERT_NE(store, nullptr);
  // For a gap, bars is 0; a to of 0 means that the range has no end.
  struct Expected {
    bool stored;
    std::int32_t from, to;
    int bars;
  };
  // Gaps and stored blocks alternate and share their edges. The main file alone would leave one
  // open gap from day 2; the second file splits it into a gap, three bars and a new open gap. The
  // first gap stays whole although the second file has bars in it. A day of hourly bars counts 25,
  // as both midnights are included.
  const Expected expected[] = {{false, start, start + day, 0},
                               {true, start + day, start + 2 * day, 25},
                               {false, start + 2 * day, start + 3 * day, 0},
                               {true, start + 3 * day, start + 3 * day + 7200, 3},
                               {false, start + 3 * day + 7200, 0, 0}};
  ASSERT_EQ(store->blockCount(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < store->blockCount(); ++i) {
    const Gpp_BarBlock& b = *store->block(i);
    EXPECT_EQ(b.hasData(), expected[i].stored) << i;
    EXPECT_EQ(b.m_from, expected[i].from) << i;
    EXPECT_EQ(b.m_to, expected[i].to) << i;
    EXPECT_EQ(b.size(), expected[i].bars) << i;
  }
  // Without loading, the blocks are planned only.
  const auto planned = m_repository.retrieve({5, 60, Date(2008, 1, 1), OleDateTime(), true}, false);
  // The same block held 25 bars when loaded.
  EXPECT_EQ(planned->block(1)->size(), 0);
  // A range that ends stored is the main file's alone.
  const auto closed = m_repository.retrieve({5, 60, Date(2008, 1, 2), Date(2008, 1, 3), false}, true);
  ASSERT_EQ(closed->blockCount(), 1);
  EXPECT_TRUE(closed->isComplete());
}

TEST_F(BarsRepositoryTest, CommitsAppendExtendOrKeepOut) {
  // Instrument 7 is not in the instrument list. Pairs are found by number alone; the list matters
  // for archive names.
  Npp_BarsRepositoryFile& second = m_repository.getFile(7, 5)->second();
  m_repository.commit(7, 5, bartest::Table(Bars(600, 600, 300)));  // one record: nothing
  EXPECT_EQ(Bytes(second.path()), bartest::FileHeader());
  m_repository.commit(7, 5, bartest::Table(Bars(600, 1500, 300)));
  // The next reply begins with the last bar of the previous one: extended.
  m_repository.commit(7, 5, bartest::Table(Bars(1500, 2400, 300)));
  // Four bars, 600 to 1500, and four more, 1500 to 2400, share one bar: 4 + 4 - 1 = 7 in a single
  // segment.
  ASSERT_EQ(second.segments().size(), 1u);
  EXPECT_EQ(second.segments()[0].header.count, 7);
  EXPECT_EQ(second.segments()[0].header.last, 2400);
  // A reply overlapping what is stored is not stored again.
  const std::string before = Bytes(second.path());
  // Starts at 2100, inside the stored range, so the whole reply is dropped, including 2700 and
  // 3000, which are new. A commit extends a segment only when it begins exactly at that segment's
  // last bar.
  m_repository.commit(7, 5, bartest::Table(Bars(2100, 3000, 300)));
  EXPECT_EQ(Bytes(second.path()), before);
  // Fresh bars of a chart (ascending) are committed the same way.
  const auto fresh = Bars(2400, 3300, 300);
  m_repository.commitFresh(7, 5, fresh);
  m_repository.commitFresh(7, 5, std::span(fresh).first(1));
  // Does not begin at the stored end of 3300, so it becomes a segment of its own and the gap
  // between stays visible as a gap.
  m_repository.commitFresh(7, 5, Bars(5000, 5600, 300));
  const auto segments = second.segments();
  ASSERT_EQ(segments.size(), 2u);
  // Seven bars plus 2400 to 3300 without the shared 2400: 7 + 4 - 1 = 10.
  EXPECT_EQ(segments[0].header.count, 10);
  EXPECT_EQ(segments[1].header.first, 5000);
  // From 0 with an open end. Block 0 is the gap before 600, so the joined bars are block 1. Their
  // times must ascend without repeats, although chart replies arrive with the newest record first.
  const auto store = second.planAndLoad(5, 0, 0, true);
  EXPECT_EQ(Times(std::vector<Gpp_Bar>(store->block(1)->begin(), store->block(1)->end())),
            Times(Bars(600, 3300, 300)));
}

TEST_F(BarsRepositoryTest, EmptyMarksCoverOnlyWholeGaps) {
  ArchiveSpec spec(5, 1440);
  ASSERT_TRUE(spec.setFirst(2005, 1));
  ASSERT_TRUE(spec.setEnd(2006, 1));
  EXPECT_TRUE(m_repository.markEmpty(spec));
  EXPECT_FALSE(m_repository.markEmpty(spec));  // already stored
  const auto segments = m_repository.getFile(5, 1440)->main().segments();
  ASSERT_EQ(segments.size(), 1u);
  // A segment without bars records that the range was asked for and holds nothing. It counts as
  // stored, which is why the retrieve below is complete and has no gap to fetch.
  EXPECT_EQ(segments[0].header.count, 0);
  EXPECT_EQ(segments[0].header.flags, Npp_BarsRepositoryFile::kImported);
  const auto store = m_repository.retrieve({5, 1440, Date(2005, 1, 1), Date(2006, 1, 1), false}, true);
  ASSERT_EQ(store->blockCount(), 1);
  EXPECT_TRUE(store->isComplete());
  // The second year is still free, but a mark is neither trimmed to the free part nor laid over
  // what is stored.
  ArchiveSpec wider = spec;
  ASSERT_TRUE(wider.setEnd(2007, 1));
  EXPECT_FALSE(m_repository.markEmpty(wider));  // part of it is stored
}

// A file with overlapping live segments: the user is told once and the key
// has no pair for the rest of the run.
TEST_F(BarsRepositoryTest, OverlappingSegmentsMakeTheKeyUnusable) {
  std::filesystem::create_directories(Db(""));
  // Both segments have flags 0, so both are live, and they share the times 200 to 300. The file is
  // written before the first getFile because the check is made when the pair is opened. A fault in
  // the second file alone is enough to lose the whole pair.
  testsupport::WriteFile(Db("BARS_008_060.qva"), bartest::FileHeader() +
                                                     bartest::SegmentBytes(100, 300, 0, Bars(100, 300, 100)) +
                                                     bartest::SegmentBytes(200, 400, 0, Bars(200, 400, 100)));
  const std::string before = Bytes(Db("BARS_008_060.qva"));
  EXPECT_EQ(m_repository.getFile(8, 60), nullptr);
  EXPECT_EQ(m_repository.retrieve({8, 60, Date(2008, 1, 1), OleDateTime(), true}, true), nullptr);
  // Without a pair, a commit does nothing and raises no notice of its own.
  m_repository.commit(8, 60, bartest::Table(Bars(1000, 2000, 100)));
  ArchiveSpec spec(8, 60);
  ASSERT_TRUE(spec.setFirst(2008, 1));
  ASSERT_TRUE(spec.setEnd(2008, 4));
  EXPECT_FALSE(m_repository.markEmpty(spec));
  ArchiveImportError error;
  EXPECT_FALSE(m_repository.importArchive(Archive("a.zip", HourlyLines(2008, 1, 2)), &spec, &error));
  // Archive and spec are both in order, so the error has a kind of its own, apart from a refused
  // or malformed archive.
  EXPECT_EQ(error.m_kind, ArchiveImportError::NoBarFile);
  // Unlike a file that cannot be read as a cache, this one is neither set aside nor changed.
  EXPECT_EQ(Bytes(Db("BARS_008_060.qva")), before);
  const auto records = m_dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "BARS_008_060 - KeyCollision");
  EXPECT_EQ(records[0].caption, "Corvant Pro Error");
  EXPECT_EQ(records[0].kind, platform::ui::NoticeKind::Error);
}

TEST_F(BarsRepositoryTest, ADamagedFileIsReportedAfterTheLockIsReleased) {
  std::filesystem::create_directories(Db(""));
  testsupport::WriteFile(Db("BARS_005_060.qvb"), "not a bar cache file");
  // A handler that takes the repository again while it shows the box:
  // this would deadlock if the box were shown under the lock.
  struct Reentrant : platform::ui::ScriptedDialogs {
    Npp_BarsRepository* repository = nullptr;
    void ShowNotice(const std::string& caption, const std::string& text, platform::ui::NoticeKind kind) override {
      // Asks for the same key while its damage is being reported. The file must have been dealt
      // with by then, or this call would report it again and recurse.
      repository->getFile(5, 60);
      ScriptedDialogs::ShowNotice(caption, text, kind);
    }
  };
  auto dialogs = std::make_shared<Reentrant>();
  dialogs->repository = &m_repository;
  platform::ui::SetDialogHandler(dialogs);
  // After the damaged file is set aside the key is usable again, in contrast to a key with
  // overlapping segments.
  ASSERT_NE(m_repository.getFile(5, 60), nullptr);
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_NE(records[0].text.find("BARS_005_060.qvb"), std::string::npos);
  EXPECT_EQ(Bytes(Db("BARS_005_060.qvb.damaged")), "not a bar cache file");
}

TEST_F(BarsRepositoryTest, BackgroundRetrieveFillsTheResult) {
  const std::int32_t start = Gpp_DateToTime(Date(2008, 1, 1));
  m_repository.commit(5, 60, bartest::Table(Bars(start, start + 7200, 3600)));
  auto result = std::make_shared<BarsRetrieveResult>();
  EXPECT_FALSE(result->isDone());
  // Taking early does not wait; it gives null until the retrieve has finished.
  EXPECT_EQ(result->take(), nullptr);
  // The thread works on the fixture's repository, so the test has to wait for the result before it
  // may end.
  BarsRetrieveThread::Launch(result, {5, 60, Date(2008, 1, 1), OleDateTime(), true}, m_repository);
  ASSERT_TRUE(result->wait(10000));
  EXPECT_TRUE(result->isDone());
  auto store = result->take();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->cursor(), -1);
  // The request starts at the first committed bar, so there is no gap in front.
  ASSERT_EQ(store->blockCount(), 2);  // the committed bars, the open end
  EXPECT_EQ(store->block(0)->size(), 3);
  EXPECT_TRUE(m_dialogs->Records().empty());
}

// A retrieve that fails (another program left overlapping segments in the
// file meanwhile) shows its box and still ends the wait.
TEST_F(BarsRepositoryTest, AFailedBackgroundRetrieveReportsAndEnds) {
  // Opening the pair while its files are still good is essential: overlaps present at this point
  // would leave the key without a pair, and the retrieve would return null without reaching the
  // failure meant here.
  Npp_BarsRepositoryPair* pair = m_repository.getFile(6, 60);
  ASSERT_NE(pair, nullptr);
  testsupport::WriteFile(pair->main().path(), bartest::FileHeader() +
                                                  bartest::SegmentBytes(100, 300, 0, Bars(100, 300, 100)) +
                                                  bartest::SegmentBytes(200, 400, 0, Bars(200, 400, 100)));
  auto result = std::make_shared<BarsRetrieveResult>();
  BarsRetrieveThread::Launch(result, {6, 60, Date(2008, 1, 1), OleDateTime(), true}, m_repository);
  ASSERT_TRUE(result->wait(10000));
  EXPECT_EQ(result->take(), nullptr);
  // Read straight after the wait, so the box must be shown before the result is marked as done.
  const auto records = m_dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "BARS_REPOSITORY.retrieve");
  EXPECT_EQ(records[0].caption, "Corvant Pro Error");
}

}  // namespace
