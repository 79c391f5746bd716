/*
 * Lays child widgets out in a grid whose rows and columns are separated by draggable bars. Each
 * row and column keeps an ideal size and a minimum, which callers or a drag set, and a current
 * size and position, which the layout derives from them and the widget's own size. Rows and
 * columns are computed independently by the same code, then every pane gets its cell's rectangle.
 * A drag changes only the ideal of the row or column before the bar and lays out again, so a
 * squeezed window leaves the ideals intact.
 */
#include "platform/qt/grid_splitter.h"

#include <QMouseEvent>
#include <algorithm>
#include <limits>

namespace platform::qt {

// Both counts are held to at least 1 because the layout subtracts one from them and gives the last
// entry the rest. Mouse tracking delivers moves with no button down, which the bar cursors need.
GridSplitter::GridSplitter(int rows, int cols, SplitterMetrics metrics, QWidget* parent)
    : QWidget(parent), m_metrics(metrics) {
  m_rows.resize(static_cast<std::size_t>(std::clamp(rows, 1, kMaxPanes)));
  m_cols.resize(static_cast<std::size_t>(std::clamp(cols, 1, kMaxPanes)));
  m_panes.resize(m_rows.size() * m_cols.size());
  setMouseTracking(true);
}

// Stores the sizes only; they show after the next RecalcLayout, such as one from a resize or
// SetPane.
void GridSplitter::SetRowInfo(int row, int ideal, int minimum) {
  if (row < 0 || row >= GetRowCount()) return;
  m_rows[static_cast<std::size_t>(row)].ideal = std::max(ideal, 0);
  m_rows[static_cast<std::size_t>(row)].minimum = std::max(minimum, 0);
}

void GridSplitter::SetColumnInfo(int col, int ideal, int minimum) {
  if (col < 0 || col >= GetColumnCount()) return;
  m_cols[static_cast<std::size_t>(col)].ideal = std::max(ideal, 0);
  m_cols[static_cast<std::size_t>(col)].minimum = std::max(minimum, 0);
}

// Reports the size on screen, not the ideal; on a bad index the outputs stay untouched.
bool GridSplitter::GetRowInfo(int row, int& current, int& minimum) const {
  if (row < 0 || row >= GetRowCount()) return false;
  current = m_rows[static_cast<std::size_t>(row)].current;
  minimum = m_rows[static_cast<std::size_t>(row)].minimum;
  return true;
}

bool GridSplitter::GetColumnInfo(int col, int& current, int& minimum) const {
  if (col < 0 || col >= GetColumnCount()) return false;
  current = m_cols[static_cast<std::size_t>(col)].current;
  minimum = m_cols[static_cast<std::size_t>(col)].minimum;
  return true;
}

// The splitter becomes the pane's parent and deletes at once a different pane already in the cell;
// null empties the cell.
bool GridSplitter::SetPane(int row, int col, QWidget* pane) {
  if (!Valid(row, col)) return false;
  QPointer<QWidget>& slot = m_panes[static_cast<std::size_t>(Index(row, col))];
  if (slot && slot != pane) delete slot.data();
  slot = pane;
  if (pane) {
    pane->setParent(this);
    // Changing the parent hides a widget, so it must be shown again.
    pane->show();
  }
  RecalcLayout();
  return true;
}

// Hands the pane back hidden and without a parent: the caller owns it from here. The cell stays
// empty and the other panes do not move.
QWidget* GridSplitter::TakePane(int row, int col) {
  if (!Valid(row, col)) return nullptr;
  QPointer<QWidget>& slot = m_panes[static_cast<std::size_t>(Index(row, col))];
  QWidget* pane = slot;
  slot = nullptr;
  if (pane) {
    pane->hide();
    pane->setParent(nullptr);
  }
  return pane;
}

QWidget* GridSplitter::GetPane(int row, int col) const {
  return Valid(row, col) ? m_panes[static_cast<std::size_t>(Index(row, col))].data() : nullptr;
}

bool GridSplitter::FindPane(const QWidget* window, int& row, int& col) const {
  // An empty cell also reads as null, so a null window would match it.
  if (!window) return false;
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (GetPane(r, c) == window) {
        row = r;
        col = c;
        return true;
      }
  return false;
}

QRect GridSplitter::PaneRect(int row, int col) const {
  if (!Valid(row, col)) return {};
  const Info& r = m_rows[static_cast<std::size_t>(row)];
  const Info& c = m_cols[static_cast<std::size_t>(col)];
  return QRect(c.pos, r.pos, c.current, r.current);
}

namespace {

// The room a row or column wants: none for one hidden by its minimum (the
// last takes the rest, whatever its ideal), else its ideal, at least the
// floor.
template <class Info>
int Wanted(const std::vector<Info>& infos, std::size_t i, const SplitterMetrics& m) {
  const Info& info = infos[i];
  // An ideal equal to the minimum still shows. With a floor of 50, ideal 20 and minimum 10 want
  // 50, while ideal 20 and minimum 30 want 0.
  if (i + 1 < infos.size() && info.ideal < info.minimum) return 0;
  return std::max(info.ideal, m.paneFloor);
}

}  // namespace

// Fills in current sizes and positions and tells whether the wanted sizes had to shrink. With
// total 360, gap 5, floor 50 and ideals 300 and 200 before the last, room is 350, spare 200 and
// above 400: the sizes become 175, 125 and 50.
bool GridSplitter::Layout(std::vector<Info>& infos, int total, const SplitterMetrics& m) {
  const std::size_t n = infos.size();
  // A hidden pane keeps its gap, so its bar can still be dragged to bring it back.
  const int gaps = static_cast<int>(n - 1) * m.gap;
  const int room = std::max(total - gaps, 0);
  long long wantedBeforeLast = 0;
  int shown = 1;  // the last always takes room
  for (std::size_t i = 0; i + 1 < n; ++i) {
    wantedBeforeLast += Wanted(infos, i, m);
    if (Wanted(infos, i, m) > 0) ++shown;
  }
  const bool squeezed = m.paneFloor > 0 && n > 1 && wantedBeforeLast + m.paneFloor > room;
  // Squeezed: each shown pane gets the floor and the others share what is
  // left over in proportion to what they want above it; below the floors
  // the room is shared equally.
  const long long floors = static_cast<long long>(shown) * m.paneFloor;
  const long long spare = room - floors;
  const long long above = wantedBeforeLast - static_cast<long long>(shown - 1) * m.paneFloor;
  int pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Info& info = infos[i];
    // Never negative, so panes pushed past the edge get size 0.
    const int left = std::max(total - pos, 0);
    const int wanted = Wanted(infos, i, m);
    if (i + 1 == n) {
      info.current = left;  // the last takes the rest
    } else if (!squeezed) {
      info.current = m.paneFloor > 0 ? std::min(wanted, left)
                                     : (info.ideal < info.minimum ? 0 : std::min(info.ideal, left));
    } else if (wanted == 0) {
      info.current = 0;
    } else if (spare < 0) {
      // Room 100 for three shown panes gives 33 each, and the last picks up the odd pixel.
      info.current = std::min(room / shown, left);
    } else {
      const long long share = above > 0 ? spare * (wanted - m.paneFloor) / above : 0;
      info.current = std::min(static_cast<int>(m.paneFloor + share), left);
    }
    info.pos = pos;
    pos += info.current + (i + 1 < n ? m.gap : 0);
  }
  return squeezed;
}

// While squeezed this gives the wanted size instead of the shrunken one, so a small window does
// not pass for a chosen size.
int GridSplitter::Kept(const std::vector<Info>& infos, int index, bool squeezed, const SplitterMetrics& m) {
  if (index < 0 || index >= static_cast<int>(infos.size())) return 0;
  const auto i = static_cast<std::size_t>(index);
  if (!squeezed) return infos[i].current;
  return i + 1 == infos.size() ? std::max(infos[i].ideal, m.paneFloor) : Wanted(infos, i, m);
}

int GridSplitter::KeptRowSize(int row) const { return Kept(m_rows, row, m_rowsSqueezed, m_metrics); }
int GridSplitter::KeptColumnSize(int col) const { return Kept(m_cols, col, m_colsSqueezed, m_metrics); }

// The largest size a drag may give without squeezing the others. With total 360, gap 5, floor 50
// and another column wanting 200, that is 360 - 260 = 100. Without a floor there is no limit here,
// and Layout cuts the size to the room left.
int GridSplitter::DragLimit(const std::vector<Info>& infos, int index, int total) const {
  if (m_metrics.paneFloor <= 0) return std::numeric_limits<int>::max();
  int others = m_metrics.paneFloor + static_cast<int>(infos.size() - 1) * m_metrics.gap;
  for (std::size_t i = 0; i + 1 < infos.size(); ++i)
    if (static_cast<int>(i) != index) others += Wanted(infos, i, m_metrics);
  return std::max(total - others, m_metrics.paneFloor);
}

void GridSplitter::RecalcLayout() {
  m_rowsSqueezed = Layout(m_rows, height(), m_metrics);
  m_colsSqueezed = Layout(m_cols, width(), m_metrics);
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c)
      if (QWidget* pane = GetPane(r, c)) pane->setGeometry(PaneRect(r, c));
}

void GridSplitter::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  RecalcLayout();
}

// Finds the bar after an entry, or -1. The last entry has none, so a drag never changes its ideal.
int GridSplitter::BarAt(const std::vector<Info>& infos, int coordinate) const {
  for (std::size_t i = 0; i + 1 < infos.size(); ++i) {
    const int start = infos[i].pos + infos[i].current;
    if (coordinate >= start && coordinate < start + m_metrics.gap) return static_cast<int>(i);
  }
  return -1;
}

void GridSplitter::mousePressEvent(QMouseEvent* event) {
  if (m_inert || event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  m_dragRow = BarAt(m_rows, p.y());
  // Where two bars cross, the row bar wins, so at most one drag index is set.
  m_dragCol = m_dragRow >= 0 ? -1 : BarAt(m_cols, p.x());
  m_dragStart = p;
  if (m_dragRow >= 0) m_dragStartSize = m_rows[static_cast<std::size_t>(m_dragRow)].current;
  if (m_dragCol >= 0) m_dragStartSize = m_cols[static_cast<std::size_t>(m_dragCol)].current;
}

void GridSplitter::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (m_inert) return;
  if (m_dragRow < 0 && m_dragCol < 0) {
    setCursor(BarAt(m_rows, p.y()) >= 0   ? Qt::SplitVCursor
              : BarAt(m_cols, p.x()) >= 0 ? Qt::SplitHCursor
                                          : Qt::ArrowCursor);
    return;
  }
  if (m_dragRow >= 0) {
    Info& info = m_rows[static_cast<std::size_t>(m_dragRow)];
    // Measured from the press point, not the previous move, so overshooting a limit and coming
    // back leaves the bar under the pointer. Dragging below the minimum hides the pane, unless it
    // is the last.
    info.ideal = std::clamp(m_dragStartSize + p.y() - m_dragStart.y(), 0,
                            std::max(DragLimit(m_rows, m_dragRow, height()), 0));
  } else {
    Info& info = m_cols[static_cast<std::size_t>(m_dragCol)];
    info.ideal = std::clamp(m_dragStartSize + p.x() - m_dragStart.x(), 0,
                            std::max(DragLimit(m_cols, m_dragCol, width()), 0));
  }
  RecalcLayout();
}

void GridSplitter::mouseReleaseEvent(QMouseEvent*) {
  m_dragRow = m_dragCol = -1;
}

void GridSplitter::mouseDoubleClickEvent(QMouseEvent* event) {
  // The base class handles a double click as another press, so a drag can start from it.
  if (!m_inert) QWidget::mouseDoubleClickEvent(event);
}

}  // namespace platform::qt
