/*
 * Fits the wrap column and the row heights to the width of the viewport, again at each resize,
 * measuring the texts on a one-pixel image in the grid's own font.
 */
#include "shell/ui/word_wrap_grid.h"

#include <QResizeEvent>
#include <algorithm>

#include "platform/gdi/qt/qt_dc.h"

namespace gdi = platform::gdi;

void WordWrapGrid::Relayout(int width) {
  if (GetColumnCount() == 0) return;
  const int w = width - GetOtherColumnsWidth();
  if (w <= 10) return;
  const int col = GetWrapColumn();
  SetColumnWidth(col, w);
  gdi::QImageDc dc(1, 1);
  dc.SelectObject(GetGridHFont());
  for (int row = 1; row < GetRowCount(); ++row) {
    // Lines are the text width divided by the column width, rounded up: 250 pixels in a column of
    // 100 give (250 + 99) / 100 = 3. Row 0 is left out of the loop and keeps its height.
    const int textWidth = dc.GetTextExtent(GetItemText(row, col)).cx;
    // An empty text still keeps one line: a row of height 0 would vanish.
    const int lines = std::max(1, (textWidth + w - 1) / w);
    SetRowHeight(row, GetDefCellHeight() * lines);
    SetItemFormat(row, col, lines >= 2 ? gdi::DT_WORDBREAK : 0);
  }
  ResetScrollBars();
  Redraw();
}

void WordWrapGrid::resizeEvent(QResizeEvent* event) {
  CGridCtrl::resizeEvent(event);
  Relayout(viewport()->width());
}
