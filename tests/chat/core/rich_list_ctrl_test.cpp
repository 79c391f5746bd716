// The rich list's layout, scrolling, hit tests and drawing, measured with
// the recording backend's fixed metrics (a character 6 pixels wide and 12
// high under the font used here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "chat/core/animated_gif.h"
#include "chat/core/rich_list_ctrl.h"
#include "chat/core/smiley_table.h"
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

TEST_F(RichListTest, AWordWiderThanItsCellGoesOnOverLinesAndTheRunsAfterItFollow) {
  list.addColumn(30);
  list.addRow();
  Text("toolongword", 0);  // 66 > 30
  Text("x", 0);
  Text("ab", 1, 20);
  list.addRow();
  Text("ab", 0);
  Text("wordtoolong", 0);  // does not fit after "ab" nor on a line of its own
  Text("z", 0);
  list.resize(dc, 200, 200);
  for (int row : {0, 1})
    for (const auto& run : list.row(row).cells[0]->runs) EXPECT_TRUE(run->placed) << row << " " << run->text;
  // Three lines of 12 with a gap of 1 between them: the cell is 38 high, the
  // row one more.
  EXPECT_EQ(list.row(0).cells[0]->rect.bottom, 38);
  EXPECT_EQ(list.row(0).height, 39);
  EXPECT_EQ(list.row(1).height, 13 + 39);

  dc.clear();
  list.paint(dc);
  const std::vector<std::string>& lines = dc.lines();
  const auto has = [&](const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  for (const char* drawn : {"TextOut 0 0 \"toolo\"", "TextOut 0 13 \"ngwor\"", "TextOut 0 26 \"d\"",
                            "TextOut 7 26 \"x\"", "TextOut 0 39 \"ab\"", "TextOut 0 52 \"wordt\"",
                            "TextOut 0 65 \"oolon\"", "TextOut 0 78 \"g\"", "TextOut 7 78 \"z\""})
    EXPECT_TRUE(has(drawn)) << drawn << "\n" << dc.text();
  // A click on any piece of the broken word finds it.
  const RichListRun* run = list.hitRun(3, 20);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->text, "toolongword");
  EXPECT_EQ(list.cellText(0, 0), "toolongword x");
}

// The number of characters of a UTF-8 text.
int Characters(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A chat row (time, nick, message) whose message starts with a word wider
// than the message column and holds a picture: at every width the whole
// message and the picture are laid out inside the column, never a character
// cut or lost, and the row is as high as its lines.
TEST_F(RichListTest, EveryRowShowsItsWholeMessageAtAnyWidth) {
  SmileyTable::Global().loadPictures();
  AnimatedGif smile;  // 20 x 20
  smile.copyFrom(SmileyTable::Global().slot(1));
  smile.prepare(dc);
  const std::vector<std::string> words = {"EUR/USD-пробил-1.0900", "и", "выше"};
  const struct {
    int column;  // the message column's width
    const char* note;
  } cases[] = {
      {800, "all on one line"},   {126, "the word exactly"},     {125, "one pixel short of the word"},
      {60, "a few lines"},        {20, "as wide as the picture"}, {15, "narrower than the picture"},
      {6, "one character wide"},  {3, "narrower than a character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    RichListCtrl chat{&owner, 0xFFFFFF, 0xFFF2F2};
    chat.setFont(12, 6, platform::gdi::FW_NORMAL, "Verdana");
    chat.addColumn(60);
    chat.addColumn(90);
    chat.addRow();
    ASSERT_TRUE(chat.addTextRun("10:00:00", 48, 12, -1, 0, 0));
    ASSERT_TRUE(chat.addTextRun("bob:", 24, 12, -1, 1, 0));
    ASSERT_TRUE(chat.addTextRun(words[0], 6 * Characters(words[0]), 12, -1, 2, 0));
    ASSERT_TRUE(chat.addTextRun(words[1], 6, 12, -1, 2, 0));
    ASSERT_TRUE(chat.addPictureRun(&smile, -1, 2, ":-)"));
    ASSERT_TRUE(chat.addTextRun(words[2], 24, 12, -1, 2, 0));
    chat.resize(dc, 150 + c.column, 2000);
    const RichListCell& cell = *chat.row(0).cells[2];
    for (const auto& run : cell.runs) EXPECT_TRUE(run->placed) << run->text;

    dc.clear();
    chat.paint(dc);
    std::string shown;
    int pictures = 0, lowest = 0;
    for (const std::string& line : dc.lines()) {
      int x = 0, y = 0, w = 0, h = 0;
      if (std::sscanf(line.c_str(), "TextOut %d %d", &x, &y) == 2 && x >= 150) {
        const std::string text = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
        shown += text;
        // Inside the column (a column narrower than a character has one per line).
        EXPECT_TRUE(c.column < 6 || x + 6 * Characters(text) <= 150 + c.column) << line;
        lowest = std::max(lowest, y + 12);
      } else if (std::sscanf(line.c_str(), "BitBlt %d %d %d %d", &x, &y, &w, &h) == 4 && w == 20 && h == 20) {
        ++pictures;
        // Inside the column, or at its left on a line of its own when wider.
        EXPECT_TRUE(c.column >= 20 ? x >= 150 && x + 20 <= 150 + c.column : x == 150) << line;
        lowest = std::max(lowest, y + 20);
      }
    }
    EXPECT_EQ(shown, words[0] + words[1] + words[2]);
    EXPECT_EQ(pictures, 1);
    EXPECT_LE(lowest, chat.row(0).height);
  }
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
