/*
 * Checks the list of instruments from its input to its readers: which pip sizes it accepts, how
 * look-ups answer for unknown ids, and how it is written to and read from an XML file. Replace and
 * LoadXml change the content as a whole, while a reader works on the snapshot that Current gave
 * it. The last test connects a list to the pip size look-up that QueryResponse offers, which
 * follows the list's later changes and ends with its life.
 */
#include "data/instrument_list.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "data/records_market.h"
#include "foundation/log.h"
#include "tests/support/test_support.h"

namespace {

// The label is derived from the name as in real use, so tests can look an instrument up by label
// without setting it themselves.
Npp_Instrument Make(int id, const char* name, double pips = 0.0001) {
  Npp_Instrument i(id);
  i.m_currency = name;
  i.m_label = Npp_Instrument::MakeLabel(name);
  i.m_pips = pips;
  i.m_imm = 10000;
  return i;
}

}  // namespace

TEST(Instrument, LabelsAndDigits) {
  EXPECT_EQ(Npp_Instrument::MakeLabel("EUR/USD"), "EUR|USD");
  EXPECT_EQ(Npp_Instrument::MakeLabel("GOLD SPOT"), "GOLDSPOT");
  // The result is a whole number of decimals: 0.00025 gives 4, although its negative logarithm is
  // about 3.6. The smallest size, 1e-320, would need 320 digits and is held at 10.
  struct Case {
    double pips;
    int digits;
  } cases[] = {{0.0001, 4}, {0.01, 2}, {0.00025, 4}, {1, 0}, {0, 0}, {1e-10, 10},
               // Sizes no list keeps still give digits within 0..10.
               {100, 0}, {1e-320, 10}, {INFINITY, 0}, {NAN, 0}, {-0.01, 0}};
  for (const auto& c : cases) EXPECT_EQ(Make(1, "X", c.pips).digits(), c.digits) << c.pips;
}

// An instrument whose pip size is infinite, vanishing, negative, 0, empty
// or no number is refused with a log line; the others of the list are kept.
TEST(InstrumentList, InstrumentsWithUnusablePipSizesAreRefused) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "ii.xml";
  std::string xml = "<?xml version=\"1.0\"?><INSTRUMENTS>";
  // The lower limit lies between ids 7 and 8: 1e-10 is kept and 1e-11 is refused.
  const struct {
    int id;
    const char* pips;
    bool kept;
  } cases[] = {{1, "0.0001", true}, {2, "inf", false}, {3, "1e-320", false}, {4, "-0.01", false},
               {5, "nan", false},   {6, "0", false},    {7, "1e-10", true},   {8, "1e-11", false},
               {9, "", false},      {10, "abc", false}, {11, "1", true}};
  for (const auto& c : cases)
    xml += "<INSTRUMENT><id>" + std::to_string(c.id) + "</id><currency>X" + std::to_string(c.id) +
           "</currency><pips>" + c.pips + "</pips></INSTRUMENT>";
  testsupport::WriteFile(path, xml + "</INSTRUMENTS>");
  const auto logPath = dir.path() / "diagnostic.log";
  SetLogPath(logPath);
  InstrumentList list;
  const bool loaded = list.LoadXml(path);
  // The log path is reset before the assertion, because a failing ASSERT leaves the test at once
  // and would keep the log pointed into the temporary folder.
  SetLogPath({});
  // Loading succeeds although eight of the eleven instruments are refused: a bad entry does not
  // fail the file.
  ASSERT_TRUE(loaded);
  const std::string log = testsupport::ReadFile(logPath);
  for (const auto& c : cases) {
    EXPECT_EQ(list.GetById(c.id).has_value(), c.kept) << c.pips;
    if (!c.kept) {
      EXPECT_NE(log.find("instrument " + std::to_string(c.id) + " \"X"), std::string::npos) << log;
    }
  }
}

TEST(InstrumentList, LookupsNeverInsertAndUnknownIdsFindNothing) {
  InstrumentList list;
  EXPECT_FALSE(list.GetById(5));
  EXPECT_FALSE(list.GetAt(0));
  list.Replace({Make(5, "EUR/USD"), Make(3, "GBP/USD")});
  EXPECT_EQ(list.GetById(3)->m_currency, "GBP/USD");
  EXPECT_FALSE(list.GetById(99));
  EXPECT_EQ(list.GetCount(), 2);  // the failed look-up added nothing
  EXPECT_FALSE(list.GetAt(2));
  EXPECT_FALSE(list.GetAt(-1));
  EXPECT_EQ(list.IdByLabel("GBP|USD"), 3);
  // The ids come in the order given to Replace, not sorted.
  EXPECT_EQ(list.Ids(), (std::vector<std::int32_t>{5, 3}));
}

TEST(InstrumentList, ReadersKeepTheSnapshotTheyTook) {
  InstrumentList list;
  list.Replace({Make(1, "A/B")});
  const auto before = list.Current();
  list.Replace({Make(2, "C/D"), Make(3, "E/F")});
  EXPECT_EQ(before->instruments.size(), 1u);
  EXPECT_EQ(list.GetCount(), 2);

  // Readers on other threads see whole lists only.
  std::atomic<bool> stop{false}, torn{false};
  std::thread reader([&] {
    while (!stop) {
      const auto s = list.Current();
      // Each list put in holds two different ids, so both sizes must be 2. A difference would mean
      // that the reader saw a list half replaced.
      if (s->instruments.size() != s->byId.size()) torn = true;
    }
  });
  for (int n = 0; n < 2000; ++n) list.Replace({Make(n, "X/Y"), Make(n + 1, "Y/Z")});
  stop = true;
  reader.join();
  EXPECT_FALSE(torn);
}

TEST(InstrumentList, CacheFileRoundTripAndMissingFile) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "ii.xml";
  InstrumentList list;
  // The name holds characters that XML reserves, so it comes back intact only if saving escapes
  // them and loading undoes it.
  Npp_Instrument odd = Make(7, "R&D <\"X\"> / Y");
  odd.m_idPL = 5;
  odd.m_shouldInvPL = true;
  odd.m_margin = 1000.5;
  list.Replace({Make(5, "EUR/USD"), odd});
  ASSERT_TRUE(list.SaveXml(path));
  const std::string bytes = testsupport::ReadFile(path);
  // A backward search from position 0 can match only there, so this tests how the file begins.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<INSTRUMENTS>\r\n\t<INSTRUMENT>\r\n\t\t<id>5</id>", 0), 0u);
  EXPECT_NE(bytes.find("<pips>0.000100</pips>"), std::string::npos);

  InstrumentList loaded;
  EXPECT_TRUE(loaded.LoadXml(path));
  ASSERT_EQ(loaded.GetCount(), 2);
  const auto back = *loaded.GetById(7);
  EXPECT_EQ(back.m_currency, odd.m_currency);
  EXPECT_EQ(back.m_label, odd.m_label);
  EXPECT_TRUE(back.m_shouldInvPL);
  EXPECT_EQ(back.m_idPL, 5);
  EXPECT_DOUBLE_EQ(back.m_margin, 1000.5);

  // Saving again gives the same bytes.
  ASSERT_TRUE(loaded.SaveXml(dir.path() / "again.xml"));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "again.xml"), bytes);

  // An empty list writes nothing: the old file stays.
  InstrumentList().SaveXml(path);
  EXPECT_EQ(testsupport::ReadFile(path), bytes);

  // A missing or damaged file gives an empty list.
  EXPECT_FALSE(loaded.LoadXml(dir.path() / "none.xml"));
  // The list held two instruments before, so a failed load empties it instead of keeping the old
  // content.
  EXPECT_EQ(loaded.GetCount(), 0);
  testsupport::WriteFile(dir.path() / "bad.xml", "<?xml version=\"1.0\"?><INSTR");
  EXPECT_FALSE(loaded.LoadXml(dir.path() / "bad.xml"));
  EXPECT_EQ(loaded.GetCount(), 0);
}

TEST(InstrumentList, ServesTheRatesReadersPipSizesWhileItLives) {
  {
    InstrumentList list;
    list.Replace({Make(2, "USD/JPY", 0.01)});
    list.ServeTickPips();
    EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(2), 0.01);
    EXPECT_EQ(QueryResponse::PipSizeOf(3), 0) << "not in the list";
    // ServeTickPips is not called again: the look-up must ask the list at each call, not a copy
    // taken when it was set up.
    list.Replace({Make(2, "USD/JPY", 0.001)});
    EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(2), 0.001) << "the list as it is now";
  }
  EXPECT_EQ(QueryResponse::PipSizeOf(2), 0) << "a destroyed list serves nothing";
  // Clears the look-up so that it does not carry over into later tests of the same process.
  QueryResponse::SetPipSizeLookup(nullptr);
}
