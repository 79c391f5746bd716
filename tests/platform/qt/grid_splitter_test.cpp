#include "platform/qt/grid_splitter.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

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
  auto drag = [&](int from, int to) {
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(from, 50));
    QMouseEvent move(QEvent::MouseMove, QPointF(to, 50), QPointF(s.mapToGlobal(QPoint(to, 50))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&s, &move);
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(to, 50));
  };
  drag(102, 142);
  EXPECT_EQ(ColumnSize(s, 0), 140);
  EXPECT_EQ(ColumnSize(s, 1), 300 - 140 - 5);
  s.SetBarsInert(true);
  drag(142, 60);
  EXPECT_EQ(ColumnSize(s, 0), 140);
}
