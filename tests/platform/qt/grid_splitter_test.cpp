#include "platform/qt/grid_splitter.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <vector>

using platform::qt::GridSplitter;

namespace {
int RowSize(const GridSplitter& s, int row) {
  int current = 0, minimum = 0;
  s.GetRowInfo(row, current, minimum);
  return current;
}
int ColumnSize(const GridSplitter& s, int col) {
  int current = 0, minimum = 0;
  s.GetColumnInfo(col, current, minimum);
  return current;
}
// A bar dragged with the mouse from x = FROM to x = TO, half way down.
void DragAcross(GridSplitter& s, int from, int to) {
  QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(from, 50));
  QMouseEvent move(QEvent::MouseMove, QPointF(to, 50), QPointF(s.mapToGlobal(QPoint(to, 50))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&s, &move);
  QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(to, 50));
}
}  // namespace

TEST(GridSplitter, SizesGoInOrderAndTheLastTakesTheRestNeverBelowZero) {
  GridSplitter s(3, 1, {5, 2, 5, 2});
  s.SetRowInfo(0, 100, 10);
  s.SetRowInfo(1, 40, 50);  // ideal below its minimum: no room
  s.SetRowInfo(2, 999, 0);
  s.resize(200, 300);
  s.RecalcLayout();
  EXPECT_EQ(RowSize(s, 0), 100);
  EXPECT_EQ(RowSize(s, 1), 0);
  EXPECT_EQ(RowSize(s, 2), 300 - 100 - 5 - 0 - 5);
  EXPECT_EQ(s.PaneRect(2, 0).top(), 110);

  s.resize(200, 90);  // smaller than the ideal of the first row
  s.RecalcLayout();
  EXPECT_EQ(RowSize(s, 0), 90);
  EXPECT_EQ(RowSize(s, 2), 0);

  GridSplitter big(40, 40, {});  // at most 16 x 16
  EXPECT_EQ(big.GetRowCount(), 16);
  EXPECT_EQ(big.GetColumnCount(), 16);
}

TEST(GridSplitter, PanesArePutFoundAndTakenOut) {
  GridSplitter s(1, 2, {});
  s.resize(300, 100);
  auto* left = new QWidget;
  auto* right = new QWidget;
  EXPECT_TRUE(s.SetPane(0, 0, left));
  EXPECT_TRUE(s.SetPane(0, 1, right));
  EXPECT_FALSE(s.SetPane(1, 0, new QWidget(&s)));
  int row = -1, col = -1;
  EXPECT_TRUE(s.FindPane(right, row, col));
  EXPECT_EQ(col, 1);
  QWidget stranger;
  EXPECT_FALSE(s.FindPane(&stranger, row, col));
  QWidget* taken = s.TakePane(0, 0);
  EXPECT_EQ(taken, left);
  EXPECT_EQ(s.GetPane(0, 0), nullptr);
  EXPECT_EQ(taken->parentWidget(), nullptr);
  delete taken;
}

TEST(GridSplitter, DraggingABarResizesThePaneBeforeItUnlessInert) {
  GridSplitter s(1, 2, {5, 2, 5, 2});
  s.SetColumnInfo(0, 100, 0);
  s.resize(300, 100);
  s.show();
  s.RecalcLayout();
  const auto drag = [&s](int from, int to) { DragAcross(s, from, to); };
  drag(102, 142);
  EXPECT_EQ(ColumnSize(s, 0), 140);
  EXPECT_EQ(ColumnSize(s, 1), 300 - 140 - 5);
  s.SetBarsInert(true);
  drag(142, 60);
  EXPECT_EQ(ColumnSize(s, 0), 140);
}

// With a pane floor a window too small for the layout squeezes every pane
// in proportion instead of hiding the later ones, none below the floor
// while the room allows; the sizes to keep stay those of the layout, which
// comes back whole when the window grows. An ideal below the floor (a
// layout saved squeezed by an older run) still gets the floor.
TEST(GridSplitter, APaneFloorSharesATooSmallWindowAndKeepsTheLayout) {
  constexpr int kFloor = 48;
  struct Case {
    const char* what;
    std::vector<int> ideals;  // the last is the ideal the last row was given
    int height;
    std::vector<int> sizes;
    std::vector<int> kept;
  } cases[] = {
      {"room enough", {330, 180, 137}, 700, {330, 180, 700 - 330 - 180 - 10}, {330, 180, 180}},
      // 290 of room: the floors take 144, the other 146 go by 282 : 132.
      {"a small window",
       {330, 180, 137},
       300,
       {48 + 146 * 282 / 414, 48 + 146 * 132 / 414, 300 - 10 - (48 + 146 * 282 / 414) - (48 + 146 * 132 / 414)},
       {330, 180, 137}},
      {"floors only", {330, 180, 137}, 154, {48, 48, 48}, {330, 180, 137}},
      {"below the floors", {330, 180, 137}, 70, {20, 20, 20}, {330, 180, 137}},
      {"saved at nothing", {500, 0, 0}, 700, {500, 48, 700 - 500 - 48 - 10}, {500, 48, 142}},
      {"one row", {90}, 30, {30}, {30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GridSplitter s(static_cast<int>(c.ideals.size()), 1, {5, 2, 5, 2, kFloor});
    for (std::size_t r = 0; r < c.ideals.size(); ++r) s.SetRowInfo(static_cast<int>(r), c.ideals[r], 0);
    s.resize(200, c.height);
    s.RecalcLayout();
    std::vector<int> sizes, kept;
    for (int r = 0; r < s.GetRowCount(); ++r) {
      sizes.push_back(RowSize(s, r));
      kept.push_back(s.KeptRowSize(r));
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(kept, c.kept);
    // Grown back, the layout is the one it was given.
    s.resize(200, 700);
    s.RecalcLayout();
    EXPECT_EQ(RowSize(s, 0), c.ideals.size() > 1 ? std::max(c.ideals[0], kFloor) : 700);
  }
}

// Dragging a bar of a splitter with a pane floor stops where the last pane
// would go below the floor, and no pane is dragged below it.
TEST(GridSplitter, ADraggedBarLeavesEveryPaneItsFloor) {
  GridSplitter s(1, 3, {5, 2, 5, 2, 48});
  s.SetColumnInfo(0, 100, 0);
  s.SetColumnInfo(1, 100, 0);
  s.resize(400, 100);
  s.show();
  s.RecalcLayout();
  const auto drag = [&s](int from, int to) { DragAcross(s, from, to); };
  drag(102, 390);
  EXPECT_EQ(ColumnSize(s, 0), 400 - 100 - 48 - 10);
  EXPECT_EQ(ColumnSize(s, 2), 48);
  drag(ColumnSize(s, 0) + 2, 3);
  EXPECT_EQ(ColumnSize(s, 0), 48);
}
