#include "shell/ui/marlo_grid_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "platform/gdi/qt/qt_dc.h"
#include "shell/ui/word_wrap_grid.h"

namespace gdi = platform::gdi;

namespace {

void Fill(platform::grid::CGridCtrl& grid, const std::vector<std::vector<std::string>>& rows) {
  grid.SetColumnCount(static_cast<int>(rows.front().size()));
  grid.SetRowCount(static_cast<int>(rows.size()));
  grid.SetFixedRowCount(1);
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < rows[r].size(); ++c) grid.SetItemText(static_cast<int>(r), static_cast<int>(c), rows[r][c]);
}

std::vector<std::string> Column(const platform::grid::CGridCtrl& grid, int col) {
  std::vector<std::string> texts;
  for (int r = 0; r < grid.GetRowCount(); ++r) texts.emplace_back(grid.GetItemText(r, col));
  return texts;
}

}  // namespace

TEST(CMarloGridCtrl, KeypadPlusAndMinusStepTheSizeAndRescaleTheColumns) {
  CMarloGridCtrl grid;
  Fill(grid, {{"A", "B"}, {"1", "2"}, {"3", "4"}});
  grid.SetColumnWidth(0, 100);
  grid.SetColumnWidth(1, 37);
  grid.SetHeaderHeightFactor(2);
  const int boldHeight = grid.GetBoldFont().height;
  grid.show();
  int index = grid.GetFontSizeIndex();
  ASSERT_EQ(index, 2);
  for (int press = 0; press < 5; ++press) {
    const int w0 = grid.GetDefCellWidth();
    const int widths[] = {grid.GetColumnWidth(0), grid.GetColumnWidth(1)};
    QTest::keyClick(&grid, Qt::Key_Plus, Qt::KeypadModifier);
    index = std::min(index + 1, 5);
    EXPECT_EQ(grid.GetFontSizeIndex(), index);
    const int w1 = grid.GetDefCellWidth();
    for (int c = 0; c < 2; ++c) EXPECT_EQ(grid.GetColumnWidth(c), widths[c] * w1 / w0) << "press " << press;
    EXPECT_EQ(grid.GetRowHeight(0), 2 * grid.GetDefCellHeight());
    EXPECT_EQ(grid.GetRowHeight(2), grid.GetDefCellHeight());
  }
  EXPECT_EQ(grid.GetGridFont().face, "Arial");
  EXPECT_EQ(grid.GetGridFont().height, -35);
  for (int press = 0; press < 8; ++press) QTest::keyClick(&grid, Qt::Key_Minus, Qt::KeypadModifier);
  EXPECT_EQ(grid.GetFontSizeIndex(), 0);
  EXPECT_EQ(grid.GetGridFont().face, "MS Serif");
  // The bold font is made once and keeps its size.
  EXPECT_EQ(grid.GetBoldFont().height, boldHeight);
  EXPECT_EQ(grid.GetBoldFont().weight, gdi::FW_BOLD);
  // The main keyboard's plus is not the keypad's.
  QTest::keyClick(&grid, Qt::Key_Plus);
  EXPECT_EQ(grid.GetFontSizeIndex(), 0);
}

namespace {

// A canvas that notes every text whose ink a clip cuts: each text is drawn
// again, unclipped, on a canvas of its own, and its ink must lie inside the
// clip it was given.
class CutTextsDc : public gdi::QImageDc {
 public:
  CutTextsDc(int width, int height, double ratio) : QImageDc(width, height, ratio) {}
  std::vector<std::string> cut;

 protected:
  void PaintText(int left, int top, std::string_view text, const gdi::RECT& clip) override {
    QImageDc::PaintText(left, top, text, clip);
    if (m_free) return;
    CutTextsDc free(width(), height() * 3, DevicePixelRatio());
    free.m_free = true;
    free.FillRect({0, 0, width(), height() * 3}, gdi::CreateSolidBrush(0xFFFFFF));
    free.SelectObject(GetCurrentFont());
    free.SetTextColor(0);
    free.QImageDc::PaintText(left, top + height(), text, {0, 0, width(), height() * 3});
    const QImage& ink = free.image();
    const QRect allowed = DeviceRect(QRect(clip.left, clip.top + height(), clip.width(), clip.height()));
    for (int y = 0; y < ink.height(); ++y)
      for (int x = 0; x < ink.width(); ++x)
        if (ink.pixel(x, y) != qRgb(255, 255, 255) && (y < allowed.top() || y > allowed.bottom())) {
          cut.push_back(std::string(text) + (y > allowed.bottom() ? " (bottom)" : " (top)"));
          return;
        }
  }

 private:
  bool m_free = false;
};

}  // namespace

// At every font size the header row has room for its text as drawn below
// the header's lines, on a screen of plain pixels and on one of 1.5 device
// pixels a pixel: no descender ("р", "у", brackets) is cut at the bottom,
// in a one-line header or a two-line one.
TEST(CMarloGridCtrl, AHeaderShowsItsTextWholeAtEveryFontSizeAndScreenScale) {
  for (int factor : {1, 2})
    for (int size = 0; size <= 5; ++size)
      for (double ratio : {1.0, 1.5}) {
        SCOPED_TRACE("header factor " + std::to_string(factor) + ", font size " + std::to_string(size) + ", ratio " +
                     std::to_string(ratio));
        CMarloGridCtrl grid;
        Fill(grid, {{"Сторона", factor == 2 ? "Прибыль|убыток\n(откр. сделки)" : "Цена (рублей)"}, {"1", "2"}});
        grid.SetHeaderHeightFactor(factor);
        grid.ApplyFontSize(size);
        for (int c = 0; c < 2; ++c) grid.SetColumnWidth(c, 400);
        CutTextsDc dc(820, 3 * grid.GetRowHeight(0) + 2 * grid.GetRowHeight(1), ratio);
        grid.PaintTo(dc);
        EXPECT_EQ(dc.cut, std::vector<std::string>{});
      }
}

TEST(CMarloGridCtrl, ADoubleClickReachesTheParentBeforeTheGrid) {
  CMarloGridCtrl grid;
  grid.setFrameShape(QFrame::NoFrame);
  Fill(grid, {{"A", "B"}, {"1", "2"}, {"3", "4"}});
  grid.resize(200, 100);
  grid.show();
  std::vector<std::string> order;
  grid.SetParentNotify([&](unsigned message, unsigned, QPoint point) {
    if (message == platform::grid::WM_LBUTTONDBLCLK) order.push_back("parent " + std::to_string(point.y()));
  });
  QObject::connect(&grid, &platform::grid::CGridCtrl::cellDoubleClicked,
                   [&](int row, int col) { order.push_back("grid " + std::to_string(row)); });
  gdi::RECT cell;
  ASSERT_TRUE(grid.GetCellRect(2, 0, cell));
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left + 3, cell.top + 3));
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "parent " + std::to_string(cell.top + 3));
  EXPECT_EQ(order[1], "grid 2");
  // Off the cells the parent still hears of it; the grid has nothing to do.
  order.clear();
  QTest::mouseDClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(190, 90));
  EXPECT_EQ(order, std::vector<std::string>{"parent 90"});
}

TEST(CMarloGridCtrl, TheArrowsMoveTheFocusCellAndEnterIsADoubleClickOnIt) {
  // Three columns, the middle one hidden, a fixed first column, and more
  // rows than the grid shows.
  CMarloGridCtrl grid;
  grid.setFrameShape(QFrame::NoFrame);
  std::vector<std::vector<std::string>> rows{{"Id", "Hidden", "Price"}};
  for (int r = 1; r <= 40; ++r) rows.push_back({std::to_string(r), "x", std::to_string(r * 10)});
  Fill(grid, rows);
  grid.SetFixedColumnCount(1);
  grid.SetColumnWidth(1, 0);
  grid.SetListMode(true);
  grid.resize(200, 100);
  grid.show();
  using Cell = platform::grid::CellID;
  struct Step {
    Qt::Key key;
    Cell focus;
  };
  // The first key puts the focus on the first data cell that shows; Left
  // stops at the fixed column, hidden columns are passed over.
  for (const Step& step : {Step{Qt::Key_Down, {1, 2}}, Step{Qt::Key_Down, {2, 2}}, Step{Qt::Key_Left, {2, 2}},
                           Step{Qt::Key_Up, {1, 2}}, Step{Qt::Key_Up, {1, 2}}, Step{Qt::Key_End, {40, 2}}}) {
    QTest::keyClick(&grid, step.key);
    EXPECT_EQ(grid.GetFocusCell(), step.focus) << QKeySequence(step.key).toString().toStdString();
    EXPECT_EQ(grid.GetSelectedRows(), std::vector<int>{step.focus.row});
  }
  // Enter on a focus cell scrolled out of sight: the parent hears of a
  // double click on that cell, then the grid's signal.
  grid.SetScrollPos32(Qt::Vertical, 0);
  std::vector<std::string> order;
  grid.SetParentNotify([&](unsigned message, unsigned, QPoint point) {
    const Cell at = grid.GetCellFromPt(point);
    if (message == platform::grid::WM_LBUTTONDBLCLK)
      order.push_back("parent " + std::to_string(at.row) + "," + std::to_string(at.col));
  });
  QObject::connect(&grid, &platform::grid::CGridCtrl::cellDoubleClicked, [&](int row, int col) {
    order.push_back("grid " + std::to_string(row) + "," + std::to_string(col));
  });
  QTest::keyClick(&grid, Qt::Key_Return);
  QTest::keyClick(&grid, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(order, (std::vector<std::string>{"parent 40,2", "grid 40,2", "parent 40,2", "grid 40,2"}));
  // Without a focus cell (a sort clears it) Enter acts on nothing: it shows
  // the first data cell, which the next Enter acts on.
  grid.SortTextItems(0, true);
  order.clear();
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(grid.GetFocusCell(), (Cell{1, 2}));
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(order, (std::vector<std::string>{"parent 1,2", "grid 1,2"}));
}

TEST(CMarloGridCtrl, SortingKeepsTheTotalsRowAndUsesTheTypedOrder) {
  CMarloGridCtrl grid;
  Fill(grid, {{"Amount"}, {"1,200"}, {"900"}, {"-5"}, {"25,000"}, {"TOTAL"}});
  grid.SetTotalsRow(true);
  grid.SortTextItems(0, true);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"Amount", "-5", "900", "1,200", "25,000", "TOTAL"}));
  grid.SortTextItems(0, false);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"Amount", "25,000", "1,200", "900", "-5", "TOTAL"}));

  CMarloGridCtrl small;  // header, one row and the totals row: nothing moves
  Fill(small, {{"Name"}, {"zeta"}, {"alpha"}});
  small.SetTotalsRow(true);
  small.SortTextItems(0, true);
  EXPECT_EQ(Column(small, 0), (std::vector<std::string>{"Name", "zeta", "alpha"}));
}

TEST(CGridCtrl, HeaderClicksSortAscendingThenFlipOnTheSameColumn) {
  CMarloGridCtrl grid;
  grid.setFrameShape(QFrame::NoFrame);
  Fill(grid, {{"A", "B"}, {"2", "y"}, {"10", "x"}, {"1", "z"}});
  grid.resize(200, 100);
  grid.show();
  gdi::RECT header0, header1;
  grid.GetCellRect(0, 0, header0);
  grid.GetCellRect(0, 1, header1);
  auto click = [&](const gdi::RECT& r) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 10, r.top + 3));
  };
  click(header0);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "1", "2", "10"}));
  click(header0);
  EXPECT_EQ(Column(grid, 0), (std::vector<std::string>{"A", "10", "2", "1"}));
  click(header1);  // a new column starts ascending
  EXPECT_EQ(Column(grid, 1), (std::vector<std::string>{"B", "x", "y", "z"}));
  EXPECT_TRUE(grid.GetSortAscending());
  EXPECT_EQ(grid.GetSortColumn(), 1);
}

// A paint of part of the viewport (the changed cells a board asks for)
// sets inside that part exactly the pixels a whole paint sets, whatever the
// picture held before, and nothing outside it: with and without a cell
// background (cells filled whole need no background under them), stripes,
// a bold column, a focused cell, scrolled, and parts that reach past the
// last row and column or cut cells.
TEST(CMarloGridCtrl, APaintOfPartSetsThePixelsOfAWholePaintThere) {
  struct Look {
    bool background, stripes, scrolled;
  };
  struct Part {
    const char* name;
    gdi::RECT area;
  };
  for (const Look& look : {Look{true, true, false}, Look{true, false, true}, Look{false, true, false}}) {
    CMarloGridCtrl grid;
    Fill(grid, {{"Currency", "Time", "Bid", "Ask"},
                {"EUR|USD", "10:00:01", "1.2345", "1.2348"},
                {"USD|JPY", "10:00:02", "135.20", "135.25"},
                {"Привет", "10:00:03", "0.0001", ""},
                {"GBP|USD", "10:00:04", "1.5000", "1.5003"},
                {"AUD|USD", "10:00:05", "0.7000", "0.7002"}});
    grid.SetFixedColumnCount(1);
    if (look.background) grid.SetTextBkColor(0xE2F6FB);
    if (look.stripes) grid.SetStripeColor(0xF0F0F0);
    grid.SetRowLinePen(0xB4C3C6);
    grid.SetColumnLinePen(0x9AA9AC);
    grid.SetBoldColumn(2);
    grid.SetItemBkColour(2, 2, 0xBAD6DF);
    grid.SetItemFgColour(2, 2, 0x333399);
    grid.SetFocusCell(4, 3);
    grid.resize(420, 200);
    grid.show();
    QApplication::processEvents();
    if (look.scrolled) {
      grid.resize(200, 90);
      QApplication::processEvents();
      grid.SetScrollPos32(Qt::Vertical, 7);
      grid.SetScrollPos32(Qt::Horizontal, 11);
    }
    const int w = grid.viewport()->width(), h = grid.viewport()->height();
    gdi::QImageDc whole(w, h);
    grid.PaintTo(whole);
    gdi::RECT bid, ask, last;
    ASSERT_TRUE(grid.GetCellRect(1, 2, bid));
    ASSERT_TRUE(grid.GetCellRect(1, 3, ask));
    ASSERT_TRUE(grid.GetCellRect(5, 3, last));
    const Part parts[] = {
        {"one cell", {bid.left, bid.top, bid.right + 1, bid.bottom + 1}},
        {"two cells", {bid.left, bid.top, ask.right + 1, ask.bottom + 1}},
        {"cells cut", {bid.left + 3, bid.top + 2, ask.right - 4, bid.bottom + 9}},
        {"past the last row and column", {last.left, last.top, w, h}},
        {"a header and a label", {0, 0, bid.left + 5, bid.bottom + 1}},
        {"everything", {0, 0, w, h}},
    };
    for (const Part& part : parts) {
      SCOPED_TRACE(std::string(part.name) + (look.background ? ", background" : "") +
                   (look.stripes ? ", stripes" : "") + (look.scrolled ? ", scrolled" : ""));
      gdi::QImageDc painted(w, h);
      constexpr gdi::COLORREF kBefore = gdi::RGB(255, 0, 255);
      painted.FillRect({0, 0, w, h}, gdi::CreateSolidBrush(kBefore));
      const int saved = painted.SaveDC();
      painted.IntersectClipRect(part.area.left, part.area.top, part.area.right, part.area.bottom);
      grid.PaintTo(painted);
      painted.RestoreDC(saved);
      int wrong = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool inside = part.area.contains(x, y);
          wrong += painted.GetPixel(x, y) != (inside ? whole.GetPixel(x, y) : kBefore);
        }
      EXPECT_EQ(wrong, 0);
    }
  }
}

TEST(CGridCtrl, ANegativeWidthIsKeptAndDrawnAsNothing) {
  platform::grid::CGridCtrl grid;
  Fill(grid, {{"A", "B", "C"}, {"1", "2", "3"}});
  grid.SetColumnWidth(1, -20);
  EXPECT_EQ(grid.GetColumnWidth(1), -20);
  gdi::RECT a, c;
  grid.GetCellRect(1, 0, a);
  grid.GetCellRect(1, 2, c);
  EXPECT_EQ(c.left, a.right + 1);  // column 1 takes no room
  EXPECT_EQ(grid.GetVirtualWidth(), grid.GetColumnWidth(0) + grid.GetColumnWidth(2));
}

namespace {

class NewsGrid : public WordWrapGrid {
 public:
  int GetWrapColumn() const override { return 1; }
  int GetOtherColumnsWidth() const override { return GetColumnWidth(0); }
};

}  // namespace

TEST(CGridCtrl, GivenWidthsScaleByTheLettersAgainstTheDeclaredAverageAndBack) {
  // width, letter mean (1/100 px), declared average, scaled.
  const struct {
    int width, letters, average, scaled;
  } cases[] = {
      {100, 556, 5, 111}, {54, 556, 5, 60},  {-150, 556, 5, -167}, {0, 556, 5, 0},
      {80, 679, 6, 91},   {100, 500, 5, 100}, {100, 0, 5, 100},     {100, 556, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.letters) + " " + std::to_string(c.average));
    EXPECT_EQ(platform::grid::ScaleColumnWidth(c.width, c.letters, c.average), c.scaled);
    EXPECT_EQ(platform::grid::UnscaleColumnWidth(c.scaled, c.letters, c.average), c.width);
  }
  // Every width read and written back stays as it was.
  for (int w = -300; w <= 300; ++w)
    ASSERT_EQ(platform::grid::UnscaleColumnWidth(platform::grid::ScaleColumnWidth(w, 556, 5), 556, 5), w) << w;
}

TEST(CGridCtrl, ColumnsFitARowsTextsButNeverNarrowOrShowAHiddenOne) {
  platform::grid::CGridCtrl grid;
  grid.SetColumnCount(4);
  grid.SetRowCount(1);
  grid.SetFixedRowCount(1);
  Fill(grid, {{"Цена открытия позиции", "A", "Скрытая колонка", ""}});
  grid.SetColumnWidth(1, 90);
  grid.SetColumnWidth(2, 0);
  const int before[] = {grid.GetColumnWidth(0), 90, 0, grid.GetColumnWidth(3)};
  grid.FitColumnsToRow(0);
  platform::gdi::QImageDc dc(1, 1);
  dc.SelectObject(grid.GetGridHFont());
  EXPECT_EQ(grid.GetColumnWidth(0), dc.GetTextExtent("Цена открытия позиции").cx + 2 * grid.GetDefCellMargin() + 3);
  EXPECT_GT(grid.GetColumnWidth(0), before[0]);
  EXPECT_EQ(grid.GetColumnWidth(1), 90);
  EXPECT_EQ(grid.GetColumnWidth(2), 0);
  EXPECT_EQ(grid.GetColumnWidth(3), before[3]);
  grid.FitColumnsToRow(5);  // no such row: nothing
  EXPECT_EQ(grid.GetColumnWidth(1), 90);
}

// The rows of a header cell's picture that hold ink: the first and last.
std::pair<int, int> InkRows(CMarloGridCtrl& grid, int col, int width, int height) {
  gdi::QImageDc dc(width, height);
  grid.DrawFixedCell(dc, 0, col, {0, 0, width - 1, height - 1}, true, false);
  const QImage& image = dc.image();
  int first = -1, last = -1;
  // The title's colour is 0x676767: ink is far darker than the header's
  // background; the cell's edge lines are left out.
  for (int y = 2; y < height - 3; ++y)
    for (int x = 3; x < width - 3; ++x)
      if (qGray(image.pixel(x, y)) < 150) {
        if (first < 0) first = y;
        last = y;
      }
  return {first, last};
}

TEST(CMarloGridCtrl, ATwoLineHeaderShowsATitlesLineBreakAndFitsItsWiderLine) {
  CMarloGridCtrl grid;
  Fill(grid, {{"Начальный\r\nбаланс", "Депозит"}, {"1", "2"}});
  grid.SetColumnWidth(0, 10);
  grid.SetColumnWidth(1, 10);
  gdi::QImageDc measure(1, 1);
  measure.SelectObject(grid.GetGridHFont());
  const int first = measure.GetTextExtent("Начальный").cx, joined = measure.GetTextExtent("Начальный\r\nбаланс").cx;

  // One header line: the title stays on one line, as wide as all of it.
  const auto oneLine = InkRows(grid, 0, 200, 33);
  ASSERT_GE(oneLine.first, 0);
  grid.FitColumnsToRow(0);
  EXPECT_GE(grid.GetColumnWidth(0), joined + 2 * grid.GetDefCellMargin());

  // Two header lines: "баланс" under "Начальный"; the column fits the wider
  // line, not the joined text; a title without a break stays centred.
  CMarloGridCtrl tall;
  Fill(tall, {{"Начальный\r\nбаланс", "Депозит"}, {"1", "2"}});
  tall.SetColumnWidth(0, 10);
  tall.SetHeaderHeightFactor(2);
  const auto twoLines = InkRows(tall, 0, 200, 33);
  const auto plain = InkRows(tall, 1, 200, 33);
  EXPECT_GT(twoLines.second - twoLines.first, (oneLine.second - oneLine.first) + 6);
  EXPECT_LT(twoLines.first, plain.first);
  EXPECT_EQ(plain.second - plain.first, oneLine.second - oneLine.first);
  tall.FitColumnsToRow(0);
  EXPECT_GE(tall.GetColumnWidth(0), first + 2 * tall.GetDefCellMargin());
  EXPECT_LT(tall.GetColumnWidth(0), joined);
}

TEST(WordWrapGrid, RowsGrowByTheLinesTheWrapColumnNeeds) {
  NewsGrid grid;
  const std::string headline = "Ставка ЦБ осталась прежней";
  Fill(grid, {{"Time", "Headline"}, {"10:00", headline}, {"10:05", ""}});
  grid.SetColumnWidth(0, 40);
  gdi::QImageDc dc(1, 1);
  dc.SelectObject(grid.GetGridHFont());
  const int textWidth = dc.GetTextExtent(headline).cx;
  const int h = grid.GetDefCellHeight();

  grid.SetColumnWidth(1, 77);
  grid.Relayout(40 + 10);  // a wrap column of 10 pixels: nothing changes
  EXPECT_EQ(grid.GetColumnWidth(1), 77);
  EXPECT_EQ(grid.GetRowHeight(1), h);

  grid.Relayout(40 + textWidth);  // exactly as wide: one line
  EXPECT_EQ(grid.GetColumnWidth(1), textWidth);
  EXPECT_EQ(grid.GetRowHeight(1), h);
  EXPECT_EQ(grid.GetItemFormat(1, 1), 0u);

  grid.Relayout(40 + textWidth - 1);  // one pixel short: two lines, word-wrapped
  EXPECT_EQ(grid.GetRowHeight(1), 2 * h);
  EXPECT_EQ(grid.GetItemFormat(1, 1), gdi::DT_WORDBREAK);
  EXPECT_EQ(grid.GetRowHeight(2), h);  // an empty text keeps its one line
}
