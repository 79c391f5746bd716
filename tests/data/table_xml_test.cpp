// The cache files of the six account tables: golden files written byte for
// byte (also under a Russian locale), loaded and written again unchanged,
// and the loader's leniency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/record_fields.h"
#include "foundation/xml/writer.h"
#include "tests/data/sample_records.h"
#include "tests/support/test_support.h"

namespace {

using namespace QueryResponse;
namespace fs = std::filesystem;
using testsupport::ReadFile;

// Set CORVANT_WRITE_GOLDEN=1 to write the golden files anew (then review
// the difference before committing it).
bool WriteGolden() { return std::getenv("CORVANT_WRITE_GOLDEN") != nullptr; }

// The kind is the file's name without its extension, so the names given in ExpectAllGolden must
// match the files in the test data folder.
fs::path Golden(const char* kind) { return testsupport::DataDir() / "data" / (std::string(kind) + ".xml"); }

// The two records are made from different seeds, so a loader that mixed up or repeated rows would
// not reproduce the file.
template <class T>
Npp_Table<T> MakeTable() {
  Npp_Table<T> table;
  table.pushBack(datatest::SampleRecord<T>(1));
  table.pushBack(datatest::SampleRecord<T>(2));
  return table;
}

// Returns void because the ASSERT macros need it. A failure ends this helper alone and the caller
// goes on, so a missing file shows up again in the caller's checks.
template <class T>
void Save(const Npp_Table<T>& table, const fs::path& path) {
  XML_Parser::Writer writer;
  ASSERT_TRUE(writer.Open(path));
  table.saveXml(writer);
  ASSERT_TRUE(writer.Close());
}

// Compares a freshly written table with the golden file, then loads the golden file and writes it
// again. The second half finds fields that are written but not read back: they would return as
// defaults and change the bytes.
template <class T>
void ExpectGolden(const char* kind, const fs::path& dir) {
  SCOPED_TRACE(kind);
  const fs::path golden = Golden(kind);
  const fs::path first = dir / "first.xml";
  const fs::path again = dir / "again.xml";
  // In write mode the table goes straight into the golden file and the comparison is left out,
  // since it would compare the file with itself. The load and second save below still run.
  Save(MakeTable<T>(), WriteGolden() ? golden : first);
  if (!WriteGolden()) {
    EXPECT_EQ(ReadFile(first), ReadFile(golden));
  }

  Npp_Table<T> loaded;
  ASSERT_TRUE(loaded.loadXml(golden));
  ASSERT_EQ(loaded.size(), 2u);
  Save(loaded, again);
  EXPECT_EQ(ReadFile(again), ReadFile(golden));
}

// Shared by the plain test and the one under a Russian locale, so both are held to the same bytes.
// A fatal failure in one kind does not keep the next from running.
void ExpectAllGolden(const fs::path& dir) {
  ExpectGolden<TRADES>("TRADES", dir);
  ExpectGolden<SETTLED>("SETTLED", dir);
  ExpectGolden<GTC>("GTC", dir);
  ExpectGolden<ACCOUNT_STATE>("ACCOUNT_STATE", dir);
  ExpectGolden<HISTORY>("HISTORY", dir);
  ExpectGolden<POSITION_REVIEW>("POSITION_REVIEW", dir);
}

TEST(TableCacheFiles, GoldenFilesSavedLoadedAndSavedAgain) {
  testsupport::TempDir dir;
  ExpectAllGolden(dir.path());
}

TEST(TableCacheFiles, TheUsersLocaleChangesNothing) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale on this machine";
  ASSERT_EQ(platform::text::FormatC("%.1f", 1.5), "1.5");
  // Proves that the locale really uses a decimal comma. Without this check the golden comparison
  // could pass simply because the locale had no effect.
  char native[16];
  std::snprintf(native, sizeof native, "%.1f", 1.5);
  ASSERT_STREQ(native, "1,5") << "the locale is not in force";
  testsupport::TempDir dir;
  ExpectAllGolden(dir.path());
}

TEST(TableCacheFiles, TheFileLayout) {
  const std::string golden = ReadFile(Golden("GTC"));
  // Searching backwards from position 0 can match at the start alone, so a result of 0 means the
  // file begins with this text.
  EXPECT_EQ(golden.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<TABLE records=\"2\">\r\n"
                         "\t<RECORD n=\"0\">\r\n\t\t<ID>101</ID>\r\n",
                         0),
            0u);
  EXPECT_NE(golden.find("\t\t<TIME Y=\"2009\" M=\"2\" D=\"26\" H=\"13\" N=\"49\" S=\"43\"/>\r\n"), std::string::npos);
  EXPECT_NE(golden.find("\t\t<PRICE>15.142857</PRICE>\r\n"), std::string::npos) << "six decimals";
  // The file is in windows-1251, so the expected text is converted before the search. In element
  // text &, < and > are escaped while double quotes stay as they are.
  EXPECT_NE(golden.find(platform::text::ToCp1251("<STATUS>Счёт «111» &amp; &lt;Ко&gt; \"A\"</STATUS>")),
            std::string::npos);
  EXPECT_NE(golden.find("<ACCOUNT>line1\r\nline2 102</ACCOUNT>"), std::string::npos);
  // The expected ending is 22 characters long, and no line break follows the closing tag.
  EXPECT_EQ(golden.substr(golden.size() - 22), "\r\n\t</RECORD>\r\n</TABLE>");

  testsupport::TempDir dir;
  Save(Npp_Table<GTC>(), dir.path() / "empty.xml");
  EXPECT_EQ(ReadFile(dir.path() / "empty.xml"),
            "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<TABLE records=\"0\">\r\n</TABLE>");
}

TEST(TableCacheFiles, ValuesSurviveAWriteAndARead) {
  testsupport::TempDir dir;
  Npp_Table<GTC> table;
  GTC order = datatest::SampleRecord<GTC>(3);
  // More digits than the file keeps: six decimals make it 1.234568 when read back.
  order.PRICE = 1.23456789;
  // Dates count in days, so 0.4 / 86400 is 0.4 seconds. The file stores whole seconds and the
  // fraction is gone after loading.
  order.TIME = OleDateTime(OleDateTime(2009, 1, 5, 14, 3, 7).GetDays() + 0.4 / 86400);  // 0.4 s past
  order.REASON = "a & b < c > d \"e\" 'f'";
  table.pushBack(order);
  Save(table, dir.path() / "t.xml");

  Npp_Table<GTC> back;
  ASSERT_TRUE(back.loadXml(dir.path() / "t.xml"));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].REASON, order.REASON);
  EXPECT_EQ(back[0].ACCOUNT, order.ACCOUNT);
  EXPECT_DOUBLE_EQ(back[0].PRICE, 1.234568);
  EXPECT_EQ(back[0].TIME.GetDays(), OleDateTime(2009, 1, 5, 14, 3, 7).GetDays());
  // Puts the values the file can hold into the original, so that the dump can compare the
  // remaining fields exactly.
  order.PRICE = 1.234568;
  order.TIME = OleDateTime(2009, 1, 5, 14, 3, 7);
  EXPECT_EQ(detail::DumpFields<GTC>(back[0], GTC::fields()), detail::DumpFields<GTC>(order, GTC::fields()));
}

TEST(TableCacheFiles, TheLoaderTakesEveryChildOfTheRoot) {
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "odd.xml";
  // The root and two of the rows have unusual names, and the count of 5 is wrong. The loader goes
  // by the children it finds and returns three records.
  testsupport::WriteFile(path,
                         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ROWS records=\"5\">\r\n"
                         "\t<ROW>\r\n\t\t<ID>1</ID>\r\n\t\t<PL>2.5</PL>\r\n\t</ROW>\r\n"
                         "\t<X>\r\n\t\t<EXPIRE Y=\"2010\" M=\"3\" D=\"4\" H=\"5\" N=\"6\" S=\"7\"/>\r\n\t\t<ID>x</ID>\r\n\t</X>\r\n"
                         "\t<RECORD/>\r\n</ROWS>");
  // Taken on both sides of the load, because a missing date becomes the current time and cannot be
  // compared with a fixed value.
  const OleDateTime before = OleDateTime::GetCurrentTime();
  Npp_Table<TRADES> table;
  ASSERT_TRUE(table.loadXml(path));
  const OleDateTime after = OleDateTime::GetCurrentTime();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].ID, 1);
  EXPECT_EQ(table[0].PL, 2.5);
  // A missing date is the time of loading; a missing number 0.
  EXPECT_GE(table[0].EXPIRE.GetDays(), before.GetDays());
  EXPECT_LE(table[0].EXPIRE.GetDays(), after.GetDays());
  EXPECT_EQ(table[1].EXPIRE.GetYear(), 2010);
  // The text "x" is no number and reads as 0, like a missing one; the row itself is kept.
  EXPECT_EQ(table[1].ID, 0);
  EXPECT_EQ(table[1].PL, 0.0);
  EXPECT_EQ(table[2].ACCOUNT, "");

  Npp_Table<TRADES> missing;
  EXPECT_FALSE(missing.loadXml(dir.path() / "ORDERS.xml"));
  EXPECT_TRUE(missing.empty());
  // A file that ends inside an open element fails as a whole: the record begun in it does not
  // reach the table.
  testsupport::WriteFile(dir.path() / "broken.xml", "<TABLE records=\"1\"><RECORD>");
  EXPECT_FALSE(missing.loadXml(dir.path() / "broken.xml"));
  EXPECT_TRUE(missing.empty());
}

}  // namespace
