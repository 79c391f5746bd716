// Rates archives: file names, archive parts, reading the bar lines of the
// zip member, and what a damaged or malformed archive reports.
#include <gtest/gtest.h>

#include "data/archive_spec.h"
#include "data/rates_archive.h"
#include "tests/support/test_support.h"

namespace {

// Checks the rates archive code from the name on disk down to the bars inside. The first tests
// call the pure parts directly: parsing a path into fields, turning number and letter into a
// period, and stepping or limiting ranges of months. The fixture tests then pack text into a real
// zip in a temporary folder and read it back from the same path, looking at either the bars or the
// reported error. For damage, the bytes of that file are replaced between writing and reading.
TEST(ArchiveName, FieldsOfGoodNames) {
  const struct {
    const char* path;
    int year, part;
    const char* code;
    int number;
    char letter;
  } cases[] = {
      {"/home/u/HISTORY/2008_2-EURUSD-1H.txt.zip", 2008, 2, "EURUSD", 1, 'H'},
      {"C:\\HISTORY\\2008_1-EURUSD-15M.txt.zip", 2008, 1, "EURUSD", 15, 'M'},
      {"./1899_12-GOLD SPOT-1D", 1899, 12, "GOLD SPOT", 1, 'D'},
      {"a\\b/2007_4-X-4H.txt.zip", 2007, 4, "X", 4, 'H'},
  };
  for (const auto& c : cases) {
    const auto name = ParseArchiveName(c.path);
    // An ASSERT, because the lines below dereference the result; going on with an empty one would
    // be undefined.
    ASSERT_TRUE(name) << c.path;
    EXPECT_EQ(name->m_year, c.year) << c.path;
    EXPECT_EQ(name->m_part, c.part) << c.path;
    EXPECT_EQ(name->m_code, c.code) << c.path;
    EXPECT_EQ(name->m_periodNumber, c.number) << c.path;
    EXPECT_EQ(name->m_periodLetter, c.letter) << c.path;
  }
}

// Every field is bounded: no name, however long or odd, is read past its
// end or into a fixed buffer.
TEST(ArchiveName, BadNamesAreRefused) {
  // One character over the limit for the code. The last line of this test is its partner: 64
  // characters are still accepted.
  const std::string longCode(65, 'E');
  const std::string cases[] = {
      "2008_2-EURUSD-1H.txt.zip",  // no folder
      "/h/2008-EURUSD-1H.txt.zip",
      "/h/2008_2-EURUSD-H.txt.zip",
      "/h/2008_2-EURUSD-1",  // no period letter
      "/h/2008_2--1H.txt.zip",
      "/h/2008_2-EURUSD.txt.zip",
      "/h/-2008_2-EURUSD-1H",
      "/h/9999999999_2-EURUSD-1H",
      "/h/2008_2-" + longCode + "-1H.txt.zip",
      "/h/",
      "",
  };
  for (const auto& path : cases) EXPECT_FALSE(ParseArchiveName(path)) << path;
  // This name has no extension either, so a missing ".txt.zip" is not what gets a name refused.
  EXPECT_TRUE(ParseArchiveName("/h/2008_2-" + std::string(64, 'E') + "-1H"));
}

// Periods are in minutes, and 0 means the pair is not a known period. It is no plain
// multiplication: 4 and H give 240, but 2 and H give 0, and an hour is known as 1 and H, not as 60
// and M.
TEST(ArchiveName, PeriodsOfNumberAndLetter) {
  const struct {
    int number;
    char letter;
    int period;
  } cases[] = {{1, 'D', 1440}, {1, 'H', 60}, {1, 'M', 1}, {1, 'X', 0}, {4, 'H', 240}, {5, 'M', 5},
               {15, 'M', 15},  {30, 'Z', 30}, {2, 'H', 0}, {60, 'M', 0}, {0, 'M', 0}};
  for (const auto& c : cases) EXPECT_EQ(ArchiveNamePeriod(c.number, c.letter), c.period) << c.number << c.letter;
}

TEST(ArchivePart, MonthsPartsAndStepping) {
  EXPECT_EQ(MonthsPerArchive(1), 1);
  EXPECT_EQ(MonthsPerArchive(5), 3);
  EXPECT_EQ(MonthsPerArchive(60), 3);
  EXPECT_EQ(MonthsPerArchive(240), 12);
  EXPECT_EQ(MonthsPerArchive(1440), 12);
  // With three months to a part, November falls in part (11 - 1) / 3 + 1 = 4, which starts at
  // month (4 - 1) * 3 + 1 = 10.
  ArchivePart p = ArchivePart::ofMonth(3, 2008, 11);
  EXPECT_EQ(p.m_part, 4);
  EXPECT_EQ(p.firstMonth(), 10);
  // Part 4 is the last of a year of quarters, so the step must carry into the next year, and the
  // step back must undo exactly that.
  p.next();
  EXPECT_EQ(p, ArchivePart(3, 2009, 1));
  p.previous();
  EXPECT_EQ(p, ArchivePart(3, 2008, 4));
  // The year counts before the part: part 4 of 2008 is earlier than part 1 of 2009.
  EXPECT_LT(ArchivePart(3, 2008, 4), ArchivePart(3, 2009, 1));
  // A twelve-month archive has a single part, so one step changes the year and leaves the part at
  // 1.
  ArchivePart year(12, 2008, 1);
  year.next();
  EXPECT_EQ(year, ArchivePart(12, 2009, 1));
  ArchivePart month(1, 2008, 1);
  month.previous();
  EXPECT_EQ(month, ArchivePart(1, 2007, 12));
}

TEST(ArchiveSpec, SettersAcceptOnlyRealMonthsOfThisCentury) {
  ArchiveSpec spec(5, 60);
  EXPECT_TRUE(spec.isKeyed());
  EXPECT_FALSE(ArchiveSpec(0, 60).isKeyed());
  EXPECT_TRUE(spec.setFirst(2008, 4));
  // Each row has one bad field beside a good one, so a refusal can be put down to either the year
  // or the month.
  const struct {
    int year, month;
  } refused[] = {{1900, 1}, {2100, 1}, {2008, 0}, {2008, 13}, {1899, 5}};
  for (const auto& r : refused) {
    EXPECT_FALSE(spec.setFirst(r.year, r.month)) << r.year << "/" << r.month;
    EXPECT_FALSE(spec.setEnd(r.year, r.month));
  }
  // A refused setter must leave the earlier value alone: 2008/4 survives all five failed calls.
  EXPECT_EQ(spec.m_firstYear, 2008);
  EXPECT_EQ(spec.m_firstMonth, 4);
  EXPECT_TRUE(spec.setEnd(2008, 7));
  // Both ends are the first second of their month. April to June is 91 days, and 91 * 86400 =
  // 7862400 is the difference between the two numbers.
  EXPECT_EQ(spec.fromTime(), 1207008000);  // 2008-04-01 00:00 UTC
  EXPECT_EQ(spec.toTime(), 1214870400);    // 2008-07-01
}

class RatesArchive : public ::testing::Test {
 protected:
  // The write is only EXPECTed, so the returned value speaks for the reader alone.
  bool Read(const std::string& text, std::vector<Gpp_Bar>& bars, ArchiveImportError& error) {
    EXPECT_TRUE(WriteRatesArchive(m_path, "EURUSD.txt", text));
    return ReadRatesArchive(m_path, bars, &error);
  }
  testsupport::TempDir m_dir;
  // Built from m_dir, so it has to stay declared after it: members are initialised in the order of
  // declaration.
  std::filesystem::path m_path = m_dir.path() / "2008_1-EURUSD-1H.txt.zip";
};

TEST_F(RatesArchive, LinesBecomeBars) {
  std::vector<Gpp_Bar> bars;
  ArchiveImportError error;
  ASSERT_TRUE(Read("1/15/2008,1030,1.4700,1.4710,1.4690,1.4705,120\r\n"
                   "1/15/2008,1130, 1.5,1.6,1.4,1.55,0\r\n"
                   "\r\n"  // a blank line inside is skipped, not the end
                   "12/31/2008,2359,2,3,1,2.5,7 trailing text\n"
                   "2/29/2008,0000,1e0,1,1,1,1",  // no line end after the last line
                   bars, error))
      << error.m_message;
  // Bars keep the order of the lines and are not sorted by time: 29 February comes after 31
  // December here.
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_EQ(bars[0].time, 1200393000);  // 15 January 2008 10:30
  // Exact comparison on purpose: a parsed price must be the same double as the literal.
  EXPECT_EQ(bars[0].open, 1.47);
  EXPECT_EQ(bars[0].high, 1.471);
  EXPECT_EQ(bars[0].low, 1.469);
  EXPECT_EQ(bars[0].close, 1.4705);
  EXPECT_EQ(bars[0].volume, 120);
  EXPECT_EQ(bars[1].time - bars[0].time, 3600);
  EXPECT_EQ(bars[2].time, 1230767940);
  // Midnight of a leap day, so "0000" is a valid time and 2008 has its 29 February.
  EXPECT_EQ(bars[3].time, 1204243200);
}

TEST_F(RatesArchive, AnEmptyMemberHasNoBars) {
  // Starts with one bar, to show that reading empties the vector instead of adding to it.
  std::vector<Gpp_Bar> bars{Gpp_Bar{}};
  ArchiveImportError error;
  EXPECT_TRUE(Read("", bars, error));
  EXPECT_TRUE(bars.empty());
}

// The first line that is not a bar line fails the archive and is named.
TEST_F(RatesArchive, MalformedLinesAreNamedByNumber) {
  // Put before a bad line to move it down, so the reported number must really be counted.
  const std::string good = "1/15/2008,1030,1.47,1.471,1.469,1.4705,120\n";
  const struct {
    const char* what;
    std::string text;
    // Counted from 1, with blank lines included: in "not a number" the bad line follows a good and
    // an empty one and is number 3. An empty line is skipped, but one holding only blanks is an
    // error.
    int line;
  } cases[] = {
      {"column titles", "Date,Time,Open,High,Low,Close,Volume\n" + good, 1},
      {"no volume", good + "1/15/2008,1130,1,1,1,1\n", 2},
      {"three-digit time", good + good + "1/15/2008,930,1,1,1,1,1\n", 3},
      {"hour 24", good + "1/15/2008,2400,1,1,1,1,1\n", 2},
      {"30 February", good + "2/30/2008,1000,1,1,1,1,1\n", 2},
      {"month 13", "13/1/2008,1000,1,1,1,1,1\n", 1},
      {"not a number", good + "\n" + "1/15/2008,1130,1.x,1,1,1,1\n", 3},
      {"infinite price", "1/15/2008,1130,inf,1,1,1,1\n", 1},
      {"volume too big", "1/15/2008,1130,1,1,1,1,99999999999\n", 1},
      {"blanks only", good + "   \n", 2},
      {"line too long", good + "1/15/2008,1130,1,1,1,1,1 " + std::string(1000, 'x') + "\n", 2},
  };
  for (const auto& c : cases) {
    std::vector<Gpp_Bar> bars;
    ArchiveImportError error;
    EXPECT_FALSE(Read(c.text, bars, error)) << c.what;
    EXPECT_EQ(error.m_kind, ArchiveImportError::Malformed) << c.what;
    EXPECT_EQ(error.m_line, c.line) << c.what;
    EXPECT_NE(error.m_message.find("line " + std::to_string(c.line)), std::string::npos) << error.m_message;
    EXPECT_TRUE(error.fileIsBroken());
  }
  // The longest line the format allows is 1023 characters.
  std::string longest = "1/15/2008,1130,1,1,1,1,1";
  // Blanks after the volume are allowed, so 999 of them bring the 24 characters up to the limit.
  longest += std::string(1023 - longest.size(), ' ');
  std::vector<Gpp_Bar> bars;
  ArchiveImportError error;
  // The first copy ends in CR LF and the second in nothing; both pass, so the line end does not
  // count towards the 1023.
  EXPECT_TRUE(Read(longest + "\r\n" + longest, bars, error)) << error.m_message;
  EXPECT_EQ(bars.size(), 2u);
}

// A half-written download or a damaged file never passes as an archive.
TEST_F(RatesArchive, DamagedFilesFail) {
  // 28 days of 24 hours give 672 valid lines, enough for the middle byte of the zip to lie in the
  // packed data.
  std::string text;
  for (int day = 1; day <= 28; ++day)
    for (int hour = 0; hour < 24; ++hour) text += "2/" + std::to_string(day) + "/2008," + (hour < 10 ? "0" : "") +
                                                  std::to_string(hour) + "00,1.5,1.6,1.4,1.55,10\n";
  ASSERT_TRUE(WriteRatesArchive(m_path, "EURUSD.txt", text));
  const std::string zip = testsupport::ReadFile(m_path);
  std::string flipped = zip;
  // Changes bits but not the length, so the zip's directory at the end of the file stays intact
  // and the archive can still be opened.
  flipped[zip.size() / 2] ^= 0x55;  // inside the compressed member
  // A zip is found through the directory at its end, so its first half alone cannot be opened as
  // one.
  const struct {
    const char* what;
    std::string bytes;
    ArchiveImportError::Kind kind;
  } cases[] = {
      {"cut in half", zip.substr(0, zip.size() / 2), ArchiveImportError::NotZip},
      {"html page", "<!DOCTYPE html><html>Not Found</html>", ArchiveImportError::NotZip},
      {"empty file", "", ArchiveImportError::NotZip},
  };
  for (const auto& c : cases) {
    testsupport::WriteFile(m_path, c.bytes);
    std::vector<Gpp_Bar> bars;
    ArchiveImportError error;
    EXPECT_FALSE(ReadRatesArchive(m_path, bars, &error)) << c.what;
    EXPECT_EQ(error.m_kind, c.kind) << c.what;
    EXPECT_TRUE(error.fileIsBroken());
  }
  testsupport::WriteFile(m_path, flipped);
  std::vector<Gpp_Bar> bars;
  ArchiveImportError error;
  EXPECT_FALSE(ReadRatesArchive(m_path, bars, &error));
  // Either kind will do: the damage may show as a failure to unpack or first as a garbled line.
  EXPECT_TRUE(error.m_kind == ArchiveImportError::Damaged || error.m_kind == ArchiveImportError::Malformed)
      << error.m_message;
  // A missing file reports the same kind as one that is not a zip.
  EXPECT_FALSE(ReadRatesArchive(m_dir.path() / "missing.zip", bars, &error));
  EXPECT_EQ(error.m_kind, ArchiveImportError::NotZip);
}

}  // namespace
