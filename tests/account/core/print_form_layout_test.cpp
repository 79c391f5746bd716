#include "account/core/print_form_layout.h"

#include <gtest/gtest.h>

#include <functional>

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
  EXPECT_FALSE(layout.ParseItem(4));
  EXPECT_FALSE(layout.Load(kPages, "missing"));
  EXPECT_EQ(layout.GetItemCount(), 0);
  EXPECT_FALSE(layout.Load(kPages + ".none", "page 1"));
}

TEST(PrintFormLayout, ShortLinesRepeatTheirLastFieldAndColoursReadAsBgr) {
  const account::FormItem item = account::PrintFormLayout::ParseLine("Static=0,0,10,10,Repeat");
  EXPECT_EQ(item.kind, account::kItemStatic);
  EXPECT_EQ(item.face, "Repeat");
  EXPECT_EQ(item.size, 0);
  EXPECT_EQ(item.transparent, 0);
  EXPECT_EQ(item.color, 0u);
  EXPECT_FALSE(item.bold || item.italic || item.underline);
  EXPECT_EQ(account::PrintFormLayout::ParseColor("FF0000"), 0x0000FFu);
  EXPECT_EQ(account::PrintFormLayout::ParseColor("0000FF"), 0xFF0000u);
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Bogus=1,2,3,4").kind, account::kItemUnknown);
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Frame").kind, account::kItemUnknown);
  const std::string longText(80, 'x');
  EXPECT_EQ(account::PrintFormLayout::ParseLine("Edit=0,0,1,1," + longText).text.size(), 63u);
}

TEST(PrintJob, RowsAreSplitByTheRoomOfTheSubform) {
  struct Case {
    const char* section;
    int rows;
    std::vector<std::pair<int, int>> pages;
  };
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
  EXPECT_FALSE(job.AddPage(kPages, std::string(64, 's'), 1, 0));
  EXPECT_TRUE(job.AddPage(kPages, std::string(63, 's'), 1, 0));
  EXPECT_EQ(job.PageCount(), 1);
  EXPECT_EQ(job.Page(0), nullptr);
  EXPECT_EQ(job.Page(2), nullptr);
  EXPECT_NE(job.Page(1), nullptr);
}

// A job that notes the first data row of every page it prints.
class RowsJob : public account::PrintJob {
 public:
  std::vector<int> firstRows;

 protected:
  void BeginPage(int) override { firstRows.push_back(-1); }
  void PrepareRow(int, int row) override {
    if (!firstRows.empty() && firstRows.back() < 0) firstRows.back() = row;
  }
};

TEST(PrintJob, PrintsTheChosenPageRangeForwardsOrBackwardsWithinItsPages) {
  struct Case {
    int from, to;
    std::vector<int> firstRows;
  };
  for (const Case& c : {Case{1, 3, {0, 10, 20}}, Case{2, 3, {10, 20}}, Case{3, 2, {20, 10}}, Case{2, 2, {10}},
                        Case{1, 65535, {0, 10, 20}}, Case{0, 9, {0, 10, 20}}}) {
    RowsJob job;
    ASSERT_TRUE(job.AddPage(kPages, "page 1", 1, 25));
    platform::print::RecordingPrintDevice device(2100, 2970);
    int told = 0;
    ASSERT_TRUE(job.Run(device, c.from, c.to, [&told](int page, int count) {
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

TEST(PrintJob, AnOutputThatCannotOpenIsAFailedStartAndALaterPageFailureIsNot) {
  struct Case {
    const char* name;
    std::function<void(platform::print::RecordingPrintDevice&)> fail;
    bool startFailed;
  };
  for (const Case& c : {Case{"document", [](auto& d) { d.FailStartDoc(); }, true},
                        Case{"first page", [](auto& d) { d.FailStartPage(1); }, true},
                        Case{"second page", [](auto& d) { d.FailStartPage(2); }, false}}) {
    account::PrintJob job;
    ASSERT_TRUE(job.AddPage(kPages, "page 1", 1, 25));
    platform::print::RecordingPrintDevice device(2100, 2970);
    c.fail(device);
    EXPECT_FALSE(job.Run(device)) << c.name;
    EXPECT_EQ(job.StartFailed(), c.startFailed) << c.name;
    EXPECT_EQ(device.Count(platform::print::PrintCall::Kind::EndDoc), 0) << c.name;
  }
}

}  // namespace
