// The rich list's layout, scrolling, hit tests and drawing, measured with
// the recording backend's fixed metrics (a character 6 pixels wide and 12
// high under the font used here).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chat/core/rich_list_ctrl.h"
#include "platform/gdi/recording_dc.h"

namespace {

using platform::gdi::RECT;
using platform::gdi::RecordingDc;

struct Invalidations : RichListOwner {
  void invalidateRect(const RECT& rect, bool) override { rects.push_back(rect); }
  std::vector<RECT> rects;
};

class RichListTest : public ::testing::Test {
 protected:
  void SetUp() override { list.setFont(12, 6, platform::gdi::FW_NORMAL, "Verdana"); }
  // A text run of the characters' fixed size.
  void Text(const std::string& text, int column, int height = 12) {
    ASSERT_TRUE(list.addTextRun(text, 6 * static_cast<int>(text.size()), height, -1, column, 0));
  }
  const RichListRun& Run(int row, int column, int i) { return *list.row(row).cells[static_cast<std::size_t>(column)]->runs[static_cast<std::size_t>(i)]; }

  RecordingDc dc;
  Invalidations owner;
  RichListCtrl list{&owner, 0xFFFFFF, 0xFFF2F2};
};

TEST_F(RichListTest, RunsWrapAndStandOnTheirLinesBottom) {
  list.addColumn(60);
  list.addRow();
  Text("aaaa", 0);            // 24 wide
  Text("bb", 0, 20);          // 12 wide, taller
  Text("cccccc", 0);          // 36: wraps
  list.resize(dc, 200, 100);
  EXPECT_TRUE(Run(0, 0, 2).placed);
  // Line one: bottom 20, both runs on it; line two starts 1 below it.
  EXPECT_EQ(Run(0, 0, 0).y, 8);
  EXPECT_EQ(Run(0, 0, 1).y, 0);
  EXPECT_EQ(Run(0, 0, 1).x, 24 + 1);
  EXPECT_EQ(Run(0, 0, 2).x, 0);
  EXPECT_EQ(Run(0, 0, 2).y, 21);
  EXPECT_EQ(list.row(0).height, 33 + 1);

  list.setGridMode(true);
  list.layoutRows();
  EXPECT_EQ(Run(0, 0, 0).y, 0);  // top-aligned
  EXPECT_EQ(Run(0, 0, 1).y, 0);
}

TEST_F(RichListTest, AWordWiderThanItsCellEndsTheCell) {
  list.addColumn(30);
  list.addRow();
  Text("toolongword", 0);  // 66 > 30
  Text("x", 0);
  Text("ab", 1, 20);
  list.addRow();
  Text("ab", 0);
  Text("wordtoolong", 0);  // does not fit after a wrap either
  Text("z", 0);
  list.resize(dc, 200, 100);
  EXPECT_FALSE(Run(0, 0, 0).placed);
  EXPECT_FALSE(Run(0, 0, 1).placed);
  EXPECT_EQ(list.row(0).cells[0]->rect.bottom, 0);
  EXPECT_EQ(list.row(0).height, 20 + 1);  // the other cell's height
  EXPECT_TRUE(Run(1, 0, 0).placed);
  EXPECT_FALSE(Run(1, 0, 1).placed);
  EXPECT_FALSE(Run(1, 0, 2).placed);

  // Drawn: the first word clipped to the cell at the row's top; nothing of
  // the runs after it.
  dc.clear();
  list.paint(dc);
  const std::vector<std::string>& lines = dc.lines();
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("ExtTextOut 0 0 6 0 0 30 12 \"toolongword\""));
  EXPECT_FALSE(has("\"x\""));
  EXPECT_FALSE(has("\"wordtoolong\""));
  EXPECT_FALSE(has("\"z\""));
  EXPECT_TRUE(has("TextOut 0 21 \"ab\""));
}

TEST_F(RichListTest, ColumnsAndRowsRefuseWhatDoesNotExist) {
  for (int i = 0; i < 26; ++i) list.addColumn(10);
  EXPECT_EQ(list.columnCount(), 25);
  EXPECT_FALSE(list.addTextRun("a", 6, 12, -1, 0, 0));  // no row yet
  list.addRow();
  EXPECT_TRUE(list.addTextRun("a", 6, 12, 0, 25, 0));   // the last column
  EXPECT_FALSE(list.addTextRun("a", 6, 12, 0, 26, 0));
  EXPECT_FALSE(list.addTextRun("a", 6, 12, 1, 0, 0));
}

TEST_F(RichListTest, ScrollingStopsAtTheEnds) {
  for (int i = 0; i < 10; ++i) {
    list.addRow();
    Text("r" + std::to_string(i), 0, 19);  // rows of 20
  }
  list.resize(dc, 100, 50);
  EXPECT_EQ(list.lastShownRow(), 2);
  EXPECT_FALSE(list.scrollBy(-1));
  EXPECT_EQ(list.topRow(), 0);
  EXPECT_TRUE(list.scrollToShow(9));
  EXPECT_EQ(list.topRow(), 8);  // row 9 the last fully shown
  ASSERT_TRUE(list.setTopRow(9));
  EXPECT_FALSE(list.scrollBy(1));
  EXPECT_EQ(list.topRow(), 9);
  EXPECT_TRUE(list.scrollBy(-100));
  EXPECT_EQ(list.topRow(), 0);
  list.pageDown();
  EXPECT_EQ(list.topRow(), 2);
  list.pageUp();  // row 2 becomes the last fully shown
  EXPECT_EQ(list.topRow(), 1);
  EXPECT_FALSE(list.setTopRow(10));

  RichListCtrl few(nullptr, 0, 0);
  few.addRow();
  few.resize(dc, 100, 50);
  few.scrollToEnd();
  EXPECT_FALSE(few.scrollToShow(0));
  EXPECT_EQ(few.topRow(), 0);
  RichListCtrl none(nullptr, 0, 0);
  none.resize(dc, 100, 50);
  none.scrollToEnd();
  EXPECT_EQ(none.topRow(), 0);
  EXPECT_EQ(none.lastShownRow(), -1);
}

TEST_F(RichListTest, HitsCountTheTopMargin) {
  list.setMargins(0, 5);
  list.addColumn(60);
  for (int i = 0; i < 3; ++i) {
    list.addRow();
    Text("row" + std::to_string(i), 0, 19);
    Text("more", 1);
  }
  list.resize(dc, 200, 100);
  // Row 1 is shown from window y 25 (20 + the margin): its first pixel row.
  auto hit = list.hitCell(10, 26);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->row, 1);
  EXPECT_EQ(hit->column, 0);
  hit = list.hitCell(100, 25);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->row, 0);
  EXPECT_EQ(hit->column, 1);
  EXPECT_FALSE(list.hitCell(10, 3));

  list.select(1, 1);
  ASSERT_EQ(owner.rects.size(), 1u);
  EXPECT_EQ(owner.rects[0], (RECT{60, 25, 200, 45}));
  EXPECT_EQ(list.selectedText(), "more");
  const RichListRun* run = list.hitRun(65, 30);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->text, "more");
  EXPECT_FALSE(list.hitRun(65, 40));  // below the text
}

TEST_F(RichListTest, CellTextJoinsRunsWithBlanks) {
  list.addRow();
  Text("", 0);
  Text("a", 0);
  Text("", 0);
  Text("b", 0);
  EXPECT_EQ(list.cellText(0, 0), "a  b");
  EXPECT_EQ(list.cellText(0, 3), "");
  EXPECT_EQ(list.cellText(5, 0), "");
}

}  // namespace
