/*
 * Drives the template reader and the print job that uses its templates, from single text lines to
 * recorded drawing calls. PrintFormLayout loads one section and turns its lines into items.
 * PrintJob splits data rows over pages in AddPage, then Run prints a range of them and asks a
 * callback after each page whether to go on. A RecordingPrintDevice takes the printer's place, so
 * the tests can count pages, fonts and texts and make a chosen start fail.
 */
#include "account/core/print_form_layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account/core/print_job.h"
#include "platform/print/recording_print_device.h"
#include "tests/support/test_support.h"

namespace {

const std::string kPages = std::string(CORVANT_TEST_DATA_DIR) + "/account/pages.prx";

TEST(PrintFormLayout, ASectionIsFoundWhateverTheCaseAndEndsAtTheEmptyLine) {
  account::PrintFormLayout layout;
  ASSERT_TRUE(layout.Load(kPages, "page 1"));  // written "[Page 1]"
  EXPECT_EQ(layout.Origin(), (account::FormRect{100, 200, 2000, 2900}));
  EXPECT_EQ(layout.GetItemCount(), 4);
  // Items are numbered from 0, so with four of them index 4 is already past the end.
  EXPECT_FALSE(layout.ParseItem(4));
  EXPECT_FALSE(layout.Load(kPages, "missing"));
  // A failed load also drops the items of the section loaded before it.
  EXPECT_EQ(layout.GetItemCount(), 0);
  EXPECT_FALSE(layout.Load(kPages + ".none", "page 1"));
}

// A template is read only as a regular file, and only its first megabytes:
// a FIFO in its place does not hold up the print, a sparse file of 3 GiB
// (one line of zeros without an end) is not read into memory. A template
// whose section lies in what is read still loads.
TEST(PrintFormLayout, OnlyARegularFileIsReadAndOnlyItsFirstMegabytes) {
  testsupport::TempDir dir;
  const std::filesystem::path file = dir.path() / "order.prx";
  const std::string page = testsupport::ReadFile(kPages);
  const struct {
    const char* what;
    std::function<void()> make;
    const char* loaded;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "refused"},
      {"a line without an end of 3 GiB",
       [&] {
         testsupport::WriteFile(file, "");
         // Growing the file this way leaves a hole that reads as zeros, so the 3 GiB take next to
         // no disk space. The file has to exist already, hence the empty write before it.
         ASSERT_EQ(::truncate(file.c_str(), off_t{3} << 30), 0);
       },
       "refused"},
      {"its section followed by a hole of 3 GiB",
       [&] {
         testsupport::WriteFile(file, page);
         ASSERT_EQ(::truncate(file.c_str(), off_t{3} << 30), 0);
       },
       "loaded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    c.make();
    // The load runs under a bound, and an empty result means it did not finish within it. The
    // verdict comes back as a string, which the check below compares with the expected word.
    const std::optional<std::string> loaded = testsupport::RunBounded([&] {
      account::PrintFormLayout layout;
      return std::string(layout.Load(file, "page 1") ? "loaded" : "refused");
    });
    ASSERT_TRUE(loaded) << "the load waited or grew without bound";
    EXPECT_EQ(*loaded, c.loaded);
  }
}

TEST(PrintFormLayout, ShortLinesRepeatTheirLastFieldAndColoursReadAsBgr) {
  const account::FormItem item = account::PrintFormLayout::ParseLine("Static=0,0,10,10,Repeat");
  EXPECT_EQ(item.kind, account::kItemStatic);
  // The line ends at its fifth value, so Repeat also stands for every later one: as a face it is
  // taken as it is, as a number or a colour it reads as 0.
  EXPECT_EQ(item.face, "Repeat");
  EXPECT_EQ(item.size, 0);
  EXPECT_EQ(item.transparent, 0);
  EXPECT_EQ(item.color, 0u);
  EXPECT_FALSE(item.bold || item.italic || item.underline);
  // The template writes red first, the result holds it in the lowest byte: FF0000 becomes
  // 0x0000FF.
  EXPECT_EQ(account::PrintFormLayout::ParseColor("FF0000"), 0x0000FFu);
  EXPECT_EQ(account::PrintFormLayout::ParseColor("0000FF"), 0xFF0000u);
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Bogus=1,2,3,4").kind, account::kItemUnknown);
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Frame").kind, account::kItemUnknown);
  const std::string longText(80, 'x');
  // Texts are cut to 63 characters, not refused.
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Edit=0,0,1,1," + longText).text.size(), 63u);
}

// Template numbers far past any page (or past an int) are held to the
// layout's bound, so that positions, stacked rows and font heights computed
// from them stay sound.
TEST(PrintFormLayout, NumbersFarPastAnyPageAreHeldToTheBound) {
  constexpr int kMax = account::kMaxFormMeasure;
  struct Case {
    std::string line;
    account::FormRect rect;
    int size, width;
  };
  // 4294967297 is 2^32 + 1, which would wrap to 1 in a 32-bit int; it has to end at the bound
  // instead. The Edit line stops after its size, so the repeated -9000000 is its width too.
  for (const Case& c : {
           Case{"Static=1,2,3,4,x,,,,,,Arial,9000000,1,FFFFFF,000000,000000,0,0,99999999999,16", {1, 2, 3, 4}, kMax, kMax},
           Case{"Edit=-99999999999,4294967297,100000,-100001,f,,,,,,Arial,-9000000", {-kMax, kMax, kMax, -kMax}, -kMax,
                -kMax},
           Case{"Line=99999999999999999999999,0,0,0", {kMax, 0, 0, 0}, 0, 0},
       }) {
    const account::FormItem item = account::PrintFormLayout::ParseLine(c.line);
    EXPECT_EQ(item.rect, c.rect) << c.line;
    EXPECT_EQ(item.size, c.size) << c.line;
    EXPECT_EQ(item.width, c.width) << c.line;
  }

  // A page of such numbers, and rows so tall that stacking them all would
  // pass an int, prints with sound fonts and rows.
  testsupport::TempDir dir;
  const auto file = dir.path() / "far.prx";
  testsupport::WriteFile(file,
                         "[page]\r\nrect=99999999999,-99999999999,99999999999,99999999999\r\n"
                         "Static=99999999999,0,99999999999,99999999999,Far,,,,,,Arial,9000000,1\r\n"
                         "Subform=0,0,10,10,rows\r\n\r\n"
                         "[rows]\r\nrow=0,-99999999999,10,99999999999\r\nStatic=0,0,10,10,Row,,,,,,Arial,9000000,1\r\n");
  account::PrintJob job;
  // The row count is as extreme as the template's numbers, so stacking every row would overflow.
  ASSERT_TRUE(job.AddPage(file.string(), "page", 1, 100000));
  platform::print::RecordingPrintDevice device(2100, 2970);
  ASSERT_TRUE(job.Run(device));
  int fonts = 0, rows = 0;
  for (const auto& call : device.Calls()) {
    if (call.kind == platform::print::PrintCall::Kind::SelectFont) {
      ++fonts;
      EXPECT_GT(call.font.height, 0);
      // 254/72 turns points into tenths of a millimetre, and the 36 rounds to the nearest: 12
      // points give 3084 / 72 = 42.
      EXPECT_LE(call.font.height, ((kMax + 6) * 254 + 36) / 72);
    }
    if (call.kind == platform::print::PrintCall::Kind::TextRect && call.text == "Row") {
      ++rows;
      // Device y falls down the page, so the top edge y is the larger one and the difference is
      // the height from the template's 0 to 10.
      EXPECT_EQ(call.y - call.y2, 10) << "a row's element keeps its height";
    }
  }
  EXPECT_GT(fonts, 1);
  EXPECT_GT(rows, 1);
  EXPECT_LT(rows, 100000) << "rows stacked kilometres off the page are not drawn";
}

TEST(PrintJob, RowsAreSplitByTheRoomOfTheSubform) {
  struct Case {
    const char* section;
    int rows;
    std::vector<std::pair<int, int>> pages;
  };
  // A page of this section has room for ten rows, and endRow is one past the last: 25 rows give
  // 0-10, 10-20 and 20-25. No rows still give one page, and the flat section keeps all 25 on a
  // single page.
  for (const Case& c : {Case{"page 1", 25, {{0, 10}, {10, 20}, {20, 25}}}, Case{"page 1", 5, {{0, 5}}},
                        Case{"page 1", 0, {{0, 0}}}, Case{"flat", 25, {{0, 25}}}}) {
    account::PrintJob job;
    ASSERT_TRUE(job.AddPage(kPages, c.section, 7, c.rows));
    std::vector<std::pair<int, int>> got;
    for (const auto& p : job.Pages()) {
      got.emplace_back(p.firstRow, p.endRow);
      EXPECT_EQ(p.pageId, 7);
      EXPECT_EQ(p.section, c.section);
    }
    EXPECT_EQ(got, c.pages) << c.section << " " << c.rows;
  }
}

TEST(PrintJob, NamesThatDoNotFitAPageAreRefused) {
  account::PrintJob job;
  // The longest section name accepted has 63 characters.
  EXPECT_FALSE(job.AddPage(kPages, std::string(64, 's'), 1, 0));
  EXPECT_TRUE(job.AddPage(kPages, std::string(63, 's'), 1, 0));
  EXPECT_EQ(job.PageCount(), 1);
  // Pages are numbered from 1, so both 0 and one past the count give null.
  EXPECT_EQ(job.Page(0), nullptr);
  EXPECT_EQ(job.Page(2), nullptr);
  EXPECT_NE(job.Page(1), nullptr);
}

// A job that notes the first data row of every page it prints.
class RowsJob : public account::PrintJob {
 public:
  // One entry per page begun, in printing order; -1 stands until the page's first row is prepared.
  std::vector<int> firstRows;

 protected:
  void BeginPage(int) override { firstRows.push_back(-1); }
  void PrepareRow(int, int row) override {
    // Only the -1 is replaced, so later rows of the page leave its first row in place. Rows
    // prepared before any page has begun are ignored.
    if (!firstRows.empty() && firstRows.back() < 0) firstRows.back() = row;
  }
};

TEST(PrintJob, PrintsTheChosenPageRangeForwardsOrBackwardsWithinItsPages) {
  struct Case {
    int from, to;
    std::vector<int> firstRows;
  };
  // A range whose start lies past its end prints backwards, so 3 to 2 gives the pages starting at
  // rows 20 and 10. Ends outside the job's three pages are held to them: 0 to 9 prints all three.
  for (const Case& c : {Case{1, 3, {0, 10, 20}}, Case{2, 3, {10, 20}}, Case{3, 2, {20, 10}}, Case{2, 2, {10}},
                        Case{1, 65535, {0, 10, 20}}, Case{0, 9, {0, 10, 20}}}) {
    RowsJob job;
    ASSERT_TRUE(job.AddPage(kPages, "page 1", 1, 25));
    platform::print::RecordingPrintDevice device(2100, 2970);
    int told = 0;
    ASSERT_TRUE(job.Run(device, c.from, c.to, [&told](int page, int count) {
      // The callback gets the number of pages done so far, not the page's own number: it counts 1,
      // 2 even when pages 3 and 2 are printed.
      EXPECT_EQ(page, ++told);
      EXPECT_LE(page, count);
      return true;
    }));
    EXPECT_EQ(job.firstRows, c.firstRows) << c.from << ".." << c.to;
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::StartPage), static_cast<int>(c.firstRows.size()));
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::EndDoc), 1);
    EXPECT_FALSE(job.StartFailed());
  }
}

// The abort procedure is asked once each page has ended: a "no" after any
// page, the last one too, drops the whole document.
TEST(PrintJob, AnAbortAfterAPageDropsTheDocument) {
  for (int abortAfter : {1, 2, 3}) {
    SCOPED_TRACE(abortAfter);
    account::PrintJob job;
    ASSERT_TRUE(job.AddPage(kPages, "page 1", 1, 25));
    platform::print::RecordingPrintDevice device(2100, 2970);
    std::vector<int> asked;
    EXPECT_FALSE(job.Run(device, [&](int done, int count) {
      EXPECT_EQ(count, 3);
      asked.push_back(done);
      // With abortAfter 2 the answer is yes after page 1 and no after page 2, so the callback is
      // asked exactly twice.
      return done < abortAfter;
    }));
    std::vector<int> expected;
    for (int i = 1; i <= abortAfter; ++i) expected.push_back(i);
    EXPECT_EQ(asked, expected);
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::StartPage), abortAfter);
    // The page after which the job was refused has been ended properly; only the document is
    // aborted.
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::EndPage), abortAfter);
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::AbortDoc), 1);
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::EndDoc), 0);
    EXPECT_FALSE(job.StartFailed());
  }
}

TEST(PrintJob, AnOutputThatCannotOpenIsAFailedStartAndALaterPageFailureIsNot) {
  struct Case {
    const char* name;
    std::function<void(platform::print::RecordingPrintDevice&)> fail;
    bool startFailed;
  };
  // A failure counts as a failed start up to and including the first page. Once that page has
  // begun, Run still returns false but StartFailed stays false.
  for (const Case& c : {Case{"document", [](auto& d) { d.FailStartDoc(); }, true},
                        Case{"first page", [](auto& d) { d.FailStartPage(1); }, true},
                        Case{"second page", [](auto& d) { d.FailStartPage(2); }, false}}) {
    account::PrintJob job;
    ASSERT_TRUE(job.AddPage(kPages, "page 1", 1, 25));
    platform::print::RecordingPrintDevice device(2100, 2970);
    // The fault has to be set before Run, which starts the document itself.
    c.fail(device);
    EXPECT_FALSE(job.Run(device)) << c.name;
    EXPECT_EQ(job.StartFailed(), c.startFailed) << c.name;
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::EndDoc), 0) << c.name;
  }
}

}  // namespace
