/*
 * Holds a grid of text cells with fixed header rows and columns, paints it through the Dc layer
 * and prints it. ColumnX and RowY turn the stored sizes and the scroll bars' values into viewport
 * positions, which painting, hit testing and EnsureVisible share. Clicks on cells and the arrow
 * keys go through FocusCell, which keeps the selected rows, the cells' state bits and m_focus in
 * step. A paint gathers the touched cells, draws them into a surface shared between grids and
 * copies the result to the viewport. Cell setters do not repaint, and SetRedraw(false) holds
 * painting back.
 */
#include "platform/grid/grid_ctrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>

#include "platform/gdi/qt/qt_dc.h"
#include "platform/print/print_device.h"
#include "platform/qt/image_list.h"

namespace platform::grid {

namespace {
// A header edge within this many pixels of the pointer is a divider.
constexpr int kDividerSlack = 3;
}  // namespace

namespace {
// a * b / c rounded half away from zero; a without a usable c.
int MulDivRound(int a, long long b, long long c) {
  // b is long long, so the product is formed in 64 bits even though a is an int.
  if (b <= 0 || c <= 0) return a;
  const long long product = a * b;
  // Division truncates towards zero, so half the divisor is added with the sign of the product: -7
  // * 1 / 2 becomes (-7 - 1) / 2 = -4.
  return static_cast<int>((product + (product < 0 ? -c / 2 : c / 2)) / c);
}
}  // namespace

// Scales by the ratio of the measured letter width (in hundredths of a pixel) to the font's
// average character width. With 650 and 6, a width of 80 becomes 52000 / 600, rounded to 87.
int ScaleColumnWidth(int width, int letterWidth100, int aveCharWidth) {
  return MulDivRound(width, letterWidth100, 100LL * aveCharWidth);
}

// The inverse ratio: with 650 and 6, a width of 87 goes back to 52200 / 650, rounded to 80. Both
// directions round, so a round trip need not be exact for every width.
int UnscaleColumnWidth(int width, int letterWidth100, int aveCharWidth) {
  return MulDivRound(width, 100LL * aveCharWidth, letterWidth100);
}

CGridCtrl::CGridCtrl(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  // Move events are needed without a button held, since the pointer's shape changes over a
  // divider.
  viewport()->setMouseTracking(true);
  // Qt then does not clear the viewport before a paint, so paintEvent has to set every pixel of
  // the region it is given.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  gdi::LogFont font;
  font.height = gdi::PointsToHeight(8);
  font.face = "MS Sans Serif";
  SetGridFont(font);
}

CGridCtrl::~CGridCtrl() = default;

// Refreshes the default sizes as well, but rows and columns that exist keep theirs; the new
// defaults reach only those added later.
void CGridCtrl::SetGridFont(const gdi::LogFont& font) {
  m_fontLog = font;
  m_font = gdi::CreateFontIndirect(font);
  MeasureFont();
  Redraw();
}

// Measures on a throwaway one-pixel context, so it needs no window. Text measuring needs the GUI
// application, which is why that is ensured first.
void CGridCtrl::MeasureFont() {
  gdi::EnsureGuiApplication();
  gdi::QImageDc dc(1, 1);
  dc.SelectObject(m_font);
  const gdi::TextMetrics tm = dc.GetTextMetrics();
  static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const int letters = dc.GetTextExtent(kLetters).cx;
  const int count = static_cast<int>(kLetters.size());
  // The mean letter width in hundredths, rounded: 338 pixels for the 52 letters give (33800 + 26)
  // / 52 = 650, that is 6.50 pixels.
  m_letterWidth100 = (letters * 100 + count / 2) / count;
  m_aveCharWidth = tm.aveCharWidth;
  m_defHeight = tm.height + 2 * m_margin;
  m_defWidth = ScaleWidth(tm.aveCharWidth * 10) + 2 * m_margin;
}

// Keeps three things in step: the rows, each with one cell per column, one selection flag per row,
// and m_fixedRows, which may not exceed the row count. A negative count changes nothing.
bool CGridCtrl::SetRowCount(int rows) {
  if (rows < 0) return false;
  // Taken before the resize, so that only the added rows get cells and the default height.
  const int old = GetRowCount();
  m_rows.resize(static_cast<std::size_t>(rows));
  for (int r = old; r < rows; ++r) {
    m_rows[static_cast<std::size_t>(r)].cells.resize(m_widths.size());
    m_rows[static_cast<std::size_t>(r)].height = m_defHeight;
  }
  m_selectedRows.resize(static_cast<std::size_t>(rows), false);
  m_fixedRows = std::min(m_fixedRows, rows);
  // A focus on a removed row is dropped, not moved to the last remaining one.
  if (m_focus.row >= rows) m_focus = {};
  ResetScrollBars();
  Redraw();
  return true;
}

// Every row is resized along with m_widths, because Cell indexes a row's cells by column after
// checking only IsValid. Added columns get the default width.
bool CGridCtrl::SetColumnCount(int cols) {
  if (cols < 0) return false;
  m_widths.resize(static_cast<std::size_t>(cols), m_defWidth);
  for (Row& row : m_rows) row.cells.resize(static_cast<std::size_t>(cols));
  m_fixedCols = std::min(m_fixedCols, cols);
  if (m_focus.col >= cols) m_focus = {};
  // Without its column the sort mark is dropped, so the next header click starts ascending.
  if (m_sortColumn >= cols) m_sortColumn = -1;
  ResetScrollBars();
  Redraw();
  return true;
}

// Grows the grid when it has fewer rows than asked for, so fixed rows always exist. SetRowCount
// comes before the assignment because it limits m_fixedRows to the row count.
bool CGridCtrl::SetFixedRowCount(int rows) {
  if (rows < 0) return false;
  if (rows > GetRowCount()) SetRowCount(rows);
  m_fixedRows = rows;
  ResetScrollBars();
  Redraw();
  return true;
}

bool CGridCtrl::SetFixedColumnCount(int cols) {
  if (cols < 0) return false;
  if (cols > GetColumnCount()) SetColumnCount(cols);
  m_fixedCols = cols;
  ResetScrollBars();
  Redraw();
  return true;
}

// The pointer goes into the row's vector, so resizing the rows or columns can leave it dangling.
GridCell* CGridCtrl::Cell(int row, int col) {
  if (!IsValid(row, col)) return nullptr;
  return &m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

const GridCell* CGridCtrl::GetCell(int row, int col) const {
  if (!IsValid(row, col)) return nullptr;
  return &m_rows[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(col)];
}

// The body shared by the setters below. It relies on their parameters being called row, col and
// value, returns false for a cell outside the grid, and does not repaint, so many cells can be set
// before one Redraw.
#define GRID_SET(field)                   \
  GridCell* cell = Cell(row, col);        \
  if (!cell) return false;                \
  cell->field = value;                    \
  return true

bool CGridCtrl::SetItemText(int row, int col, std::string_view value) { GRID_SET(text); }
bool CGridCtrl::SetItemData(int row, int col, std::uintptr_t value) { GRID_SET(data); }
bool CGridCtrl::SetItemBkColour(int row, int col, COLORREF value) { GRID_SET(bkColour); }
bool CGridCtrl::SetItemFgColour(int row, int col, COLORREF value) { GRID_SET(fgColour); }
bool CGridCtrl::SetItemImage(int row, int col, int value) { GRID_SET(image); }
bool CGridCtrl::SetItemFormat(int row, int col, unsigned value) { GRID_SET(format); }
bool CGridCtrl::SetItemState(int row, int col, unsigned value) { GRID_SET(state); }
#undef GRID_SET

// The view points into the cell's own string: it must not be kept across a change of that text or
// of the grid's size. An empty view can mean an empty cell or one outside the grid.
std::string_view CGridCtrl::GetItemText(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? std::string_view(cell->text) : std::string_view();
}
std::uintptr_t CGridCtrl::GetItemData(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->data : 0;
}
COLORREF CGridCtrl::GetItemBkColour(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->bkColour : CLR_DEFAULT;
}
COLORREF CGridCtrl::GetItemFgColour(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->fgColour : CLR_DEFAULT;
}
int CGridCtrl::GetItemImage(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->image : -1;
}
unsigned CGridCtrl::GetItemFormat(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->format : 0;
}
unsigned CGridCtrl::GetItemState(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell ? cell->state : 0;
}

// Adjusts the scroll ranges but does not ask for a repaint. A zero or negative height is stored as
// given and counts as 0 in the layout, which hides the row.
bool CGridCtrl::SetRowHeight(int row, int height) {
  if (row < 0 || row >= GetRowCount()) return false;
  m_rows[static_cast<std::size_t>(row)].height = height;
  ResetScrollBars();
  return true;
}

int CGridCtrl::GetRowHeight(int row) const {
  return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)].height : 0;
}

// As with row heights, a width of 0 or less hides the column and the caller repaints; the mouse
// handlers call Redraw after it for that reason.
bool CGridCtrl::SetColumnWidth(int col, int width) {
  if (col < 0 || col >= GetColumnCount()) return false;
  m_widths[static_cast<std::size_t>(col)] = width;
  ResetScrollBars();
  return true;
}

int CGridCtrl::GetColumnWidth(int col) const {
  return col >= 0 && col < GetColumnCount() ? m_widths[static_cast<std::size_t>(col)] : 0;
}

// Negative widths count as 0 here just as in ColumnX; if the two differed, the scroll range would
// not match where the columns are drawn.
int CGridCtrl::GetVirtualWidth() const {
  int w = 0;
  for (int width : m_widths) w += std::max(width, 0);
  return w;
}

int CGridCtrl::GetVirtualHeight() const {
  int h = 0;
  for (const Row& row : m_rows) h += std::max(row.height, 0);
  return h;
}

// Sets each column to its widest text over all rows, headers included, plus a margin on both
// sides. It can narrow a column, and a hidden one gets a width again.
void CGridCtrl::AutoSizeColumns() {
  gdi::QImageDc dc(1, 1);
  dc.SelectObject(m_font);
  for (int c = 0; c < GetColumnCount(); ++c) {
    int width = 0;
    // Texts are measured whole, without splitting them at line ends.
    for (int r = 0; r < GetRowCount(); ++r) width = std::max(width, dc.GetTextExtent(GetItemText(r, c)).cx);
    m_widths[static_cast<std::size_t>(c)] = width + 2 * m_margin;
  }
  ResetScrollBars();
  Redraw();
}

// Widens columns so that the given row's texts fit. Unlike AutoSizeColumns it never narrows a
// column, and it leaves hidden columns and those with an empty text in this row alone.
void CGridCtrl::FitColumnsToRow(int row) {
  if (row < 0 || row >= GetRowCount()) return;
  gdi::QImageDc dc(1, 1);
  dc.SelectObject(m_font);
  // The room a picture takes, its margin included; 0 without a usable image list, even when cells
  // name an image.
  const int picture = m_images && m_images->IsValid() ? m_images->Width() + m_margin : 0;
  for (int c = 0; c < GetColumnCount(); ++c) {
    int& width = m_widths[static_cast<std::size_t>(c)];
    const std::string_view text = GetItemText(row, c);
    if (width <= 0 || text.empty()) continue;
    const int image = GetItemImage(row, c) >= 0 ? picture : 0;
    // The text (its widest line when drawn as lines), its margins, its
    // picture and the cell's edge lines.
    int textWidth = 0;
    if (DrawsTextAsLines(row, c)) {
      // Walks the text line by line and keeps the widest. For "a\r\nbb" it measures "a" (the '\r'
      // is dropped) and "bb"; start then becomes 6, past the size of 5, and the loop ends.
      for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        textWidth = std::max(textWidth, dc.GetTextExtent(line).cx);
        start = end + 1;
      }
    } else {
      textWidth = dc.GetTextExtent(text).cx;
    }
    // With a margin of 3, a text of 50 and a picture share of 19 the column needs 50 + 6 + 19 + 3
    // = 78; a column already at 90 stays at 90.
    width = std::max(width, textWidth + 2 * m_margin + image + 3);
  }
  ResetScrollBars();
  Redraw();
}

// Decided by the cell's format alone: without DT_SINGLELINE the text may break at '\n'. A cell
// outside the grid gives false.
bool CGridCtrl::DrawsTextAsLines(int row, int col) const {
  const GridCell* cell = GetCell(row, col);
  return cell && !(cell->format & gdi::DT_SINGLELINE);
}

// Switching drawing back on also refreshes the scroll bars and asks for one repaint, which shows
// everything changed in between. The flag is a plain bool, so nested calls do not count: the first
// true ends the hold.
void CGridCtrl::SetRedraw(bool redraw) {
  m_redraw = redraw;
  if (redraw) {
    ResetScrollBars();
    Redraw();
  }
}

// Only schedules a paint; Qt merges several calls into one paint event, so calling it after each
// change is cheap.
void CGridCtrl::Redraw() {
  if (m_redraw) viewport()->update();
}

// The height of the band at the top that does not scroll. Hidden fixed rows add nothing.
int CGridCtrl::FixedRowsHeight() const {
  int h = 0;
  for (int r = 0; r < m_fixedRows; ++r) h += std::max(GetRowHeight(r), 0);
  return h;
}

int CGridCtrl::FixedColsWidth() const {
  int w = 0;
  for (int c = 0; c < m_fixedCols; ++c) w += std::max(GetColumnWidth(c), 0);
  return w;
}

// The viewport x of a column's left edge. Fixed columns ignore the scroll position, the others
// move with it: with widths 50, 80, 80, one fixed column and a scroll position of 30, column 1 is
// at 20, partly under the fixed one, and column 2 at 100.
int CGridCtrl::ColumnX(int col) const {
  int x = 0;
  for (int c = 0; c < col; ++c) x += std::max(GetColumnWidth(c), 0);
  return col < m_fixedCols ? x : x - horizontalScrollBar()->value();
}

// The same rule for rows. It sums all rows above, so PaintTo calls it once per pass and then adds
// heights itself.
int CGridCtrl::RowY(int row) const {
  int y = 0;
  for (int r = 0; r < row; ++r) y += std::max(GetRowHeight(r), 0);
  return row < m_fixedRows ? y : y - verticalScrollBar()->value();
}

// The rectangle's right and bottom are the last pixels inside the cell, not one past them: a
// column 80 wide at 50 ends at 129. The drawing functions add 1 where they need an open end. A
// hidden column gives a right one less than its left.
bool CGridCtrl::GetCellRect(int row, int col, RECT& rect) const {
  if (!IsValid(row, col)) return false;
  rect.left = ColumnX(col);
  rect.top = RowY(row);
  rect.right = rect.left + std::max(GetColumnWidth(col), 0) - 1;
  rect.bottom = rect.top + std::max(GetRowHeight(row), 0) - 1;
  return true;
}

// The inverse of ColumnX and RowY.
CellID CGridCtrl::GetCellFromPt(QPoint point) const {
  CellID id;
  const int fixedW = FixedColsWidth(), fixedH = FixedRowsHeight();
  // Only points past the fixed band get the scroll position added, so a point on a fixed column
  // finds that column and not the scrolled one beneath it. With 50 fixed pixels and a position of
  // 30, x = 100 becomes 130.
  int x = point.x() < fixedW ? point.x() : point.x() + horizontalScrollBar()->value();
  int y = point.y() < fixedH ? point.y() : point.y() + verticalScrollBar()->value();
  if (x < 0 || y < 0) return id;
  for (int c = 0, left = 0; c < GetColumnCount(); ++c) {
    const int w = std::max(GetColumnWidth(c), 0);
    // The range is half open, so a pixel belongs to one column and a hidden column is never hit.
    if (x >= left && x < left + w) {
      id.col = c;
      break;
    }
    left += w;
  }
  for (int r = 0, top = 0; r < GetRowCount(); ++r) {
    const int h = std::max(GetRowHeight(r), 0);
    if (y >= top && y < top + h) {
      id.row = r;
      break;
    }
    top += h;
  }
  // A point past the last row or column hits on one axis at most; the half-filled id is dropped.
  if (!id.IsValid()) return {};
  return id;
}

// Gives the column whose right edge is near the point, or -1. Only the fixed rows have dividers,
// so a press among the data cells cannot start a resize.
int CGridCtrl::DividerAt(QPoint point) const {
  if (point.y() < 0 || point.y() >= FixedRowsHeight()) return -1;
  for (int c = 0; c < GetColumnCount(); ++c) {
    const int right = ColumnX(c) + std::max(GetColumnWidth(c), 0);
    // An edge at 100 answers for x from 97 to 103. When edges lie close together, as with a hidden
    // column after a shown one, the lowest column wins.
    if (std::abs(point.x() - right) <= kDividerSlack) return c;
  }
  return -1;
}

// Must run after any change to the sizes, the counts or the viewport. Positions are in pixels, and
// the fixed part is taken out of both the content and the view, since it does not scroll.
void CGridCtrl::ResetScrollBars() {
  const QSize view = viewport()->size();
  const int scrollW = GetVirtualWidth() - FixedColsWidth();
  const int scrollH = GetVirtualHeight() - FixedRowsHeight();
  const int viewW = std::max(view.width() - FixedColsWidth(), 0);
  const int viewH = std::max(view.height() - FixedRowsHeight(), 0);
  // The range is what does not fit: 500 of content with 50 fixed in a viewport of 300 leaves 450 -
  // 250 = 200. Qt pulls the current position back into a range that shrinks.
  horizontalScrollBar()->setRange(0, std::max(scrollW - viewW, 0));
  horizontalScrollBar()->setPageStep(std::max(viewW, 1));
  verticalScrollBar()->setRange(0, std::max(scrollH - viewH, 0));
  verticalScrollBar()->setPageStep(std::max(viewH, 1));
  verticalScrollBar()->setSingleStep(std::max(m_defHeight, 1));
}

int CGridCtrl::GetScrollPos32(Qt::Orientation bar) const {
  return (bar == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->value();
}

// QScrollBar limits the position to its range, so callers such as EnsureVisible may ask for one
// outside it.
void CGridCtrl::SetScrollPos32(Qt::Orientation bar, int pos) {
  (bar == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->setValue(pos);
}

// Scrolls by the least distance that brings the cell in, each axis on its own. A fixed row or
// column needs no scrolling on its axis. An invalid cell does nothing.
void CGridCtrl::EnsureVisible(int row, int col) {
  RECT rect;
  if (!GetCellRect(row, col, rect)) return;
  const QSize view = viewport()->size();
  if (row >= m_fixedRows) {
    // The visible part starts below the fixed rows, so a top above that line is covered. At the
    // other end the bottom is inclusive: a bottom of 310 in a view of 300 scrolls by 11 and lands
    // on 299.
    if (rect.top < FixedRowsHeight())
      SetScrollPos32(Qt::Vertical, GetScrollPos32(Qt::Vertical) - (FixedRowsHeight() - rect.top));
    else if (rect.bottom >= view.height())
      SetScrollPos32(Qt::Vertical, GetScrollPos32(Qt::Vertical) + rect.bottom - view.height() + 1);
  }
  if (col >= m_fixedCols) {
    if (rect.left < FixedColsWidth())
      SetScrollPos32(Qt::Horizontal, GetScrollPos32(Qt::Horizontal) - (FixedColsWidth() - rect.left));
    else if (rect.right >= view.width())
      SetScrollPos32(Qt::Horizontal, GetScrollPos32(Qt::Horizontal) + rect.right - view.width() + 1);
  }
}

// Moves the focus mark and repaints, without scrolling or telling the parent. The old cell loses
// its bit before the new one gets it, so at most one cell is marked by this path; an invalid cell,
// such as (-1, -1), just clears the focus.
void CGridCtrl::SetFocusCell(int row, int col) {
  if (GridCell* old = Cell(m_focus.row, m_focus.col)) old->state &= ~GVIS_FOCUSED;
  m_focus = {};
  if (GridCell* cell = Cell(row, col)) {
    cell->state |= GVIS_FOCUSED;
    m_focus = {row, col};
  }
  Redraw();
}

// Selection is kept twice, as a flag per row and as a bit per cell for drawing, so both are
// cleared together. The focus bit stays.
void CGridCtrl::ResetSelectedRange() {
  std::fill(m_selectedRows.begin(), m_selectedRows.end(), false);
  for (Row& row : m_rows)
    for (GridCell& cell : row.cells) cell.state &= ~GVIS_SELECTED;
  Redraw();
}

std::vector<int> CGridCtrl::GetSelectedRows() const {
  std::vector<int> rows;
  for (std::size_t r = 0; r < m_selectedRows.size(); ++r)
    if (m_selectedRows[r]) rows.push_back(static_cast<int>(r));
  return rows;
}

// Moves whole rows, with their cells and heights, and the selection flag that belongs to them.
// m_focus is an index and stays where it is, which is why the sort on a header click clears the
// focus first.
void CGridCtrl::SwapRows(int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= GetRowCount() || b >= GetRowCount()) return;
  std::swap(m_rows[static_cast<std::size_t>(a)], m_rows[static_cast<std::size_t>(b)]);
  const bool sa = m_selectedRows[static_cast<std::size_t>(a)];
  m_selectedRows[static_cast<std::size_t>(a)] = m_selectedRows[static_cast<std::size_t>(b)];
  m_selectedRows[static_cast<std::size_t>(b)] = sa;
}

// Compares bytes, not numbers or letters of a language: "10" comes before "9" and "Z" before "a".
int CGridCtrl::CompareTexts(std::string_view a, std::string_view b) const { return a.compare(b); }

// Sorts the data rows as a whole. Selection and focus are cleared first, since the rows they name
// are about to move.
bool CGridCtrl::SortTextItems(int col, bool ascending) {
  ResetSelectedRange();
  SetFocusCell(-1, -1);
  // The totals row stays last: of 10 rows with one fixed row and a totals row, rows 1 to 8 are
  // sorted.
  const int last = GetRowCount() - 1 - (m_totalsRow ? 1 : 0);
  const bool sorted = SortTextItems(col, ascending, m_fixedRows, last);
  Redraw();
  return sorted;
}

// A quicksort over the rows low to high, both included. Rows with equal texts may change their
// order relative to each other. False means there was nothing to sort: a bad column or fewer than
// two rows.
bool CGridCtrl::SortTextItems(int col, bool ascending, int low, int high) {
  if (col < 0 || col >= GetColumnCount()) return false;
  // -1 stands for the last row.
  if (high == -1) high = GetRowCount() - 1;
  if (high <= low) return false;
  // A copy of the middle row's text, so the value compared against stays the same while rows trade
  // places.
  const std::string pivot(GetItemText((low + high) / 2, col));
  int lo = low, hi = high;
  auto order = [&](int row) {
    const int c = CompareTexts(GetItemText(row, col), pivot);
    return ascending ? c : -c;
  };
  while (lo <= hi) {
    while (lo < high && order(lo) < 0) ++lo;
    while (hi > low && order(hi) > 0) --hi;
    // For "c", "a", "b" the pivot is "a": lo stops at 0 and hi at 1, the swap gives "a", "c", "b",
    // and the pointers cross at lo = 1, hi = 0. Both move even when no swap is needed; otherwise
    // two equal texts would hold the loop forever.
    if (lo <= hi) {
      if (GetItemText(lo, col) != GetItemText(hi, col)) SwapRows(lo, hi);
      ++lo;
      --hi;
    }
  }
  // The parts left and right of the crossing are sorted in turn. A part of one row is skipped by
  // the test.
  if (low < hi) SortTextItems(col, ascending, low, hi);
  if (lo < high) SortTextItems(col, ascending, lo, high);
  return true;
}

// A second click on the same column reverses the order; another column starts ascending.
void CGridCtrl::OnHeaderClick(int col) {
  if (!m_headerSort) return;
  m_sortAscending = col == m_sortColumn ? !m_sortAscending : true;
  m_sortColumn = col;
  SortTextItems(col, m_sortAscending);
}

// ---------------------------------------------------------------------------
// Drawing

bool CGridCtrl::DrawFixedCell(gdi::Dc& dc, int row, int col, RECT rect, bool erase, bool printing) {
  // Returns false without drawing while redraw is held back or when the cell does not exist.
  const GridCell* cell = GetCell(row, col);
  if (!m_redraw || !cell) return false;
  // The rectangle's last pixels are inclusive and FillRect's are not, hence the + 1. On paper the
  // fill is left out, so the header has no grey ground.
  if (!printing) dc.FillRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, gdi::CreateSolidBrush(m_fixedBk));
  auto pen = gdi::CreatePen(gdi::PS_SOLID, 1, gdi::RGB(128, 128, 128));
  dc.SelectObject(pen);
  // The lines run along the cell's last column and last row of pixels, so neighbouring cells do
  // not draw over each other's edges. The end points go one further because a GDI line leaves out
  // its end point.
  dc.MoveTo(rect.right, rect.top);
  dc.LineTo(rect.right, rect.bottom + 1);
  dc.MoveTo(rect.left, rect.bottom);
  dc.LineTo(rect.right + 1, rect.bottom);
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(cell->fgColour == CLR_DEFAULT ? m_fixedFg : cell->fgColour);
  dc.SelectObject(m_font);
  RECT text{rect.left + m_margin, rect.top, rect.right - m_margin, rect.bottom};
  dc.DrawText(cell->text, text, cell->format);
  return true;
}

bool CGridCtrl::DrawCell(gdi::Dc& dc, int row, int col, RECT rect, bool erase, bool printing) {
  const GridCell* cell = GetCell(row, col);
  if (!m_redraw || !cell) return false;
  // Selection is a matter of the screen only; a printed cell keeps its own text colour.
  const bool selected = !printing && (cell->state & GVIS_SELECTED);
  // Colours are chosen in steps: the cell's own, then the grid's, then the window's. Printing
  // replaces the background by white, and selection overrides both colours.
  COLORREF bk = cell->bkColour == CLR_DEFAULT ? m_cellBk : cell->bkColour;
  if (bk == CLR_DEFAULT) bk = kWindowColour;
  COLORREF fg = cell->fgColour == CLR_DEFAULT ? m_cellFg : cell->fgColour;
  if (fg == CLR_DEFAULT) fg = kWindowTextColour;
  if (printing) bk = gdi::RGB(255, 255, 255);
  if (selected) {
    bk = gdi::RGB(10, 36, 106);
    fg = gdi::RGB(255, 255, 255);
  }
  dc.FillRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, gdi::CreateSolidBrush(bk));
  auto pen = gdi::CreatePen(gdi::PS_SOLID, 1, m_lineColour);
  dc.SelectObject(pen);
  dc.MoveTo(rect.right, rect.top);
  dc.LineTo(rect.right, rect.bottom + 1);
  dc.MoveTo(rect.left, rect.bottom);
  dc.LineTo(rect.right + 1, rect.bottom);
  dc.SetBkMode(gdi::TRANSPARENT);
  dc.SetTextColor(fg);
  dc.SelectObject(m_font);
  RECT text{rect.left + m_margin, rect.top, rect.right - m_margin, rect.bottom};
  dc.DrawText(cell->text, text, cell->format);
  if (m_images && cell->image >= 0 && !printing)
    m_images->Draw(dc, rect.left + m_margin, rect.top + (rect.bottom - rect.top - m_images->Height()) / 2,
                   cell->image);
  return true;
}

// True is a promise that drawing the cell sets each of its pixels, which lets PaintTo leave out
// the background fill. The answer here is false, so a visible cell brings the fill.
bool CGridCtrl::PaintsWholeCell(int, int) const { return false; }

void CGridCtrl::PaintTo(gdi::Dc& dc) { PaintTo(dc, dc.width(), dc.height()); }

// Works in two steps: it lists the cells that touch the clip and finds out whether they cover it,
// then fills the background if needed and draws the list. The fill has to come before the first
// cell, so coverage must be known before drawing starts.
void CGridCtrl::PaintTo(gdi::Dc& dc, int width, int height) {
  width = std::min(width, dc.width());
  height = std::min(height, dc.height());
  // A clip on the device (a paint of part of the viewport) limits the cells
  // drawn to those it touches; inside it the pixels are those of a whole
  // paint.
  const RECT area = dc.GetClipBox();
  if (area.empty()) return;
  const int fixedW = FixedColsWidth(), fixedH = FixedRowsHeight();
  // The cells to draw, pass by pass: scrolling cells first, then the fixed
  // ones over them, each pass clipped to its part of the viewport. Rows and
  // columns past the area's bottom or right edge are not visited: a paint of
  // a few changed cells costs those cells.
  struct Pass {
    RECT clip;
    std::size_t end;  // of its cells in m_paintCells
  };
  Pass passes[4];
  // The list is a member whose capacity is kept from paint to paint; it is valid only within this
  // call.
  m_paintCells.clear();
  // Whether the cells drawn set every pixel of the area themselves (then
  // the background below them is not filled first: it would be painted over).
  bool covered = true;
  for (int pass = 0; pass < 4; ++pass) {
    // Pass 0 is the scrolling cells, 1 the fixed columns, 2 the fixed rows and 3 the corner where
    // both are fixed. The corner comes last because it lies over all the others.
    const bool fixedRowPass = pass >= 2, fixedColPass = pass % 2 == 1;
    const int rowFrom = fixedRowPass ? 0 : m_fixedRows, rowTo = fixedRowPass ? m_fixedRows : GetRowCount();
    const int colFrom = fixedColPass ? 0 : m_fixedCols, colTo = fixedColPass ? m_fixedCols : GetColumnCount();
    const RECT clip{fixedColPass ? 0 : fixedW, fixedRowPass ? 0 : fixedH, fixedColPass ? fixedW : width,
                    fixedRowPass ? fixedH : height};
    const RECT part = clip.intersected(area);
    const int rowsEnd = std::min(height, area.bottom), colsEnd = std::min(width, area.right);
    // Rows scrolled off the top give a negative position here; the loop steps over them by adding
    // their heights until one reaches the area.
    const int firstTop = rowFrom < GetRowCount() ? RowY(rowFrom) : 0;
    const int firstLeft = colFrom < GetColumnCount() ? ColumnX(colFrom) : 0;
    int top = firstTop, right = firstLeft;
    int r = rowFrom;
    for (; r < rowTo && top < rowsEnd; ++r) {
      const int h = std::max(GetRowHeight(r), 0);
      if (top + h > 0 && h > 0 && top + h > area.top) {
        int left = firstLeft;
        int c = colFrom;
        for (; c < colTo && left < colsEnd; ++c) {
          const int w = std::max(GetColumnWidth(c), 0);
          const bool inArea = left < area.right && left + w > area.left && top < area.bottom && top + h > area.top;
          if (left + w > 0 && w > 0 && inArea) {
            const RECT rect{left, top, left + w - 1, top + h - 1};
            m_paintCells.push_back({r, c, rect});
            // Tested with open ends, unlike the rectangle stored above. A cell lying wholly under
            // the fixed part does not count, as it shows no pixel of this pass.
            if (covered && !RECT{left, top, left + w, top + h}.intersected(part).empty() && !PaintsWholeCell(r, c))
              covered = false;
          }
          left += w;
        }
        // Remembers how far the columns reached, for the coverage test after the loop.
        right = left;
      }
      top += h;
    }
    // The pass's cells reach from (firstLeft, firstTop) to where the visits
    // stopped: past the area, or at the last row or column.
    if (!part.empty() && (firstLeft > part.left || right < part.right || firstTop > part.top || top < part.bottom))
      covered = false;
    // end counts from the start of the list, not of the pass: with 12 scrolling cells and 3 in the
    // next pass, the ends are 12 and 15.
    passes[pass] = {clip, m_paintCells.size()};
  }
  if (!covered)
    dc.FillRect({0, 0, width, height}, gdi::CreateSolidBrush(m_cellBk == CLR_DEFAULT ? kWindowColour : m_cellBk));
  // Runs on through all passes; each takes the cells up to its own end.
  std::size_t next = 0;
  for (const Pass& pass : passes) {
    const int saved = dc.SaveDC();
    // Keeps a cell that is partly scrolled under the headers from drawing outside its pass's part
    // of the viewport.
    dc.IntersectClipRect(pass.clip.left, pass.clip.top, pass.clip.right, pass.clip.bottom);
    for (; next < pass.end; ++next) {
      const PaintCell& cell = m_paintCells[next];
      // Each cell starts from the same state, so a pen, font or clip set for one does not reach
      // the next.
      const int cellSaved = dc.SaveDC();
      if (cell.row < m_fixedRows || cell.col < m_fixedCols)
        DrawFixedCell(dc, cell.row, cell.col, cell.rect, true, false);
      else
        DrawCell(dc, cell.row, cell.col, cell.rect, true, false);
      dc.RestoreDC(cellSaved);
    }
    dc.RestoreDC(saved);
  }
}

// Paints the viewport as it is scrolled now into an image of its own, apart from the shared
// surface. The size is at least 1 by 1, even for an empty viewport.
QImage CGridCtrl::RenderImage() {
  const QSize size = viewport()->size();
  gdi::QImageDc dc(std::max(size.width(), 1), std::max(size.height(), 1));
  PaintTo(dc);
  return dc.image();
}

void CGridCtrl::paintEvent(QPaintEvent* event) {
  if (!m_redraw) return;
  const QSize size = viewport()->size();
  if (size.isEmpty()) return;
  // The surface shared by the grids, made larger when this viewport does
  // not fit. Its pixels outside what this paint draws are another grid's or
  // an older paint's: only the painted rectangles are copied.
  static std::weak_ptr<PaintSurface> shared;
  // The static pointer is weak and each grid that has painted holds a strong one, so the surface
  // goes away with the last of those grids.
  if (!m_surface) {
    m_surface = shared.lock();
    if (!m_surface) shared = m_surface = std::make_shared<PaintSurface>();
  }
  std::unique_ptr<gdi::Dc>& surface = m_surface->dc;
  // With the device pixels of the screen this grid is on: a grid on a
  // screen of another density makes the surface again.
  const double ratio = viewport()->devicePixelRatioF();
  if (!surface || surface->width() < size.width() || surface->height() < size.height() ||
      surface->DevicePixelRatio() != ratio) {
    // At the same density the surface only grows: grids of 300 by 900 and 800 by 200 settle on 800
    // by 900 instead of making it anew at every turn. At another density the old size is no guide
    // and is ignored.
    const bool same = surface && surface->DevicePixelRatio() == ratio;
    const int w = std::max(size.width(), same ? surface->width() : 0);
    const int h = std::max(size.height(), same ? surface->height() : 0);
    // Released first, so that the old and the new buffer do not take up memory together.
    surface.reset();
    surface = std::make_unique<gdi::QImageDc>(w, h, ratio);
  }
  auto& dc = static_cast<gdi::QImageDc&>(*surface);
  const QRegion region = event->region();
  const QRect viewportRect(QPoint(0, 0), size);
  if (region.boundingRect().contains(viewportRect)) {
    PaintTo(dc, size.width(), size.height());
  } else {
    for (const QRect& part : region) {
      const int saved = dc.SaveDC();
      // QRect's right and bottom are inclusive, the clip's are not. PaintTo reads this clip back
      // and visits only the cells within it.
      dc.IntersectClipRect(part.left(), part.top(), part.right() + 1, part.bottom() + 1);
      PaintTo(dc, size.width(), size.height());
      dc.RestoreDC(saved);
    }
  }
  // The region's rectangles copied one by one, each as a picture of its own
  // over the buffer's rows (no copy), which Qt copies row by row when the
  // painter's clip is that rectangle. Drawn whole through a clip region the
  // picture would go through Qt's span blending, which for more than a few
  // dozen rows hands the work to other threads and waits for them (costing
  // more than the copy).
  QPainter painter(viewport());
  const QImage& picture = dc.image();
  for (const QRect& part : region) {
    const QRect inside = part.intersected(viewportRect);
    if (inside.isEmpty()) continue;
    const QRect device = dc.DeviceRect(inside);
    // The start address is the row's first byte plus four bytes for each pixel to the left, 40 for
    // a left of 10. The row stride stays that of the whole picture. The piece owns no pixels and
    // must not outlive the buffer.
    QImage piece(picture.constScanLine(device.top()) + device.left() * sizeof(QRgb), device.width(), device.height(),
                 picture.bytesPerLine(), picture.format());
    painter.setClipRect(inside);
    if (ratio == 1.0) {
      painter.drawImage(inside.topLeft(), piece);
    } else {
      // Marks the piece as holding several device pixels per logical one, so that it fills the
      // same logical rectangle.
      piece.setDevicePixelRatio(ratio);
      painter.drawImage(QRectF(inside), piece);
    }
  }
}

// The ranges depend on the viewport's size, so they follow each resize.
void CGridCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  ResetScrollBars();
}

// The whole viewport is painted again rather than its pixels moved, since the fixed rows and
// columns must stay in place. The new offset needs no storing: ColumnX and RowY read it from the
// scroll bars.
void CGridCtrl::scrollContentsBy(int, int) { Redraw(); }

// ---------------------------------------------------------------------------
// Mouse and keys

unsigned CGridCtrl::Flags(const QMouseEvent* event) {
  unsigned flags = 0;
  if (event->buttons() & Qt::LeftButton) flags |= MK_LBUTTON;
  if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
  if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
  return flags;
}

// Tries the meanings of a left press in order: divider, header, cell. A press on the focus cell
// does nothing more, not even a notification.
void CGridCtrl::mousePressEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
  setFocus();
  const int divider = DividerAt(point);
  if (divider >= 0) {  // a divider press is the grid's own, not forwarded
    m_resizingCol = divider;
    m_resizeStartX = point.x();
    m_resizeStartWidth = std::max(GetColumnWidth(divider), 0);
    return;
  }
  const CellID cell = GetCellFromPt(point);
  if (!cell.IsValid() || cell == m_focus) return;
  // The parent is told before the focus moves, so during the call the old focus cell is still in
  // place.
  if (m_notify) m_notify(WM_LBUTTONDOWN, Flags(event), point);
  if (cell.row < m_fixedRows) {
    // The sort waits for the release, so a press can be taken back by moving off the header.
    m_pressedHeaderCol = cell.col;
    return;
  }
  FocusCell(cell.row, cell.col);
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (m_resizingCol >= 0) {
    // Reckoned from the width and position at the press, not from the last move, so that clamping
    // does not add up. From 80 pressed at x = 200, x = 150 gives 30 and x = 100 gives 0, which
    // hides the column.
    SetColumnWidth(m_resizingCol, std::max(m_resizeStartWidth + point.x() - m_resizeStartX, 0));
    Redraw();
    return;
  }
  viewport()->setCursor(DividerAt(point) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  // The width was already set during the moves; the release only ends the drag.
  if (m_resizingCol >= 0) {
    m_resizingCol = -1;
    return;
  }
  const int pressed = m_pressedHeaderCol;
  // Cleared before the checks, so a release elsewhere forgets the press too.
  m_pressedHeaderCol = -1;
  if (pressed < 0) return;
  const CellID cell = GetCellFromPt(point);
  if (cell.IsValid() && cell.row < m_fixedRows && cell.col == pressed) OnHeaderClick(pressed);
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The parent hears of every double click first.
  if (m_notify) m_notify(WM_LBUTTONDBLCLK, Flags(event), event->position().toPoint());
  if (event->button() != Qt::LeftButton) return;
  const CellID cell = GetCellFromPt(event->position().toPoint());
  if (cell.IsValid()) emit cellDoubleClicked(cell.row, cell.col);
  const int divider = DividerAt(event->position().toPoint());
  if (divider >= 0) {
    // A double click on a divider fits its column to the widest text of all rows, as
    // AutoSizeColumns does for every column.
    gdi::QImageDc dc(1, 1);
    dc.SelectObject(m_font);
    int width = 0;
    for (int r = 0; r < GetRowCount(); ++r) width = std::max(width, dc.GetTextExtent(GetItemText(r, divider)).cx);
    SetColumnWidth(divider, width + 2 * m_margin);
    Redraw();
  }
}

// The next column with a width in the given direction, never a fixed one. If there is none it
// returns from itself, so an arrow key stays put. With one fixed column and widths 50, 0, 80,
// going right from 0 gives 2.
int CGridCtrl::ShownColumn(int from, int step) const {
  for (int c = from + step; c >= m_fixedCols && c < GetColumnCount(); c += step)
    if (GetColumnWidth(c) > 0) return c;
  return from;
}

// The one way by which clicks and keys move the focus: the old selection goes first, then in list
// mode the whole row is selected in both records, then the focus is set. An invalid cell leaves
// everything as it was.
void CGridCtrl::FocusCell(int row, int col) {
  if (!IsValid(row, col)) return;
  ResetSelectedRange();
  if (m_listMode) {
    m_selectedRows[static_cast<std::size_t>(row)] = true;
    for (GridCell& c : m_rows[static_cast<std::size_t>(row)].cells) c.state |= GVIS_SELECTED;
  }
  SetFocusCell(row, col);
}

// Acts out a double click at a point of the focus cell, because the parent receives a position and
// not a cell. Returns false when no such point exists; a focus on a fixed cell is refused as well.
bool CGridCtrl::ActivateFocusCell() {
  const CellID cell = m_focus;
  if (!IsValid(cell.row, cell.col) || cell.row < m_fixedRows || cell.col < m_fixedCols) return false;
  EnsureVisible(cell.row, cell.col);
  RECT rect;
  if (!GetCellRect(cell.row, cell.col, rect)) return false;
  // A point of the cell that the viewport shows, past the fixed rows and
  // columns that lie over the scrolled ones (a cell wider than the viewport
  // shows only a part).
  const QRect shown = QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom))
                          .intersected(viewport()->rect().adjusted(FixedColsWidth(), FixedRowsHeight(), 0, 0));
  if (shown.isEmpty()) return false;
  const QPoint point = shown.center();
  // A last check that the parent, looking up the point, will find this very cell.
  if (GetCellFromPt(point) != cell) return false;
  // The parent's handler may delete the grid. The guarded pointer then becomes null, and neither
  // the signal nor any member is touched afterwards.
  QPointer<CGridCtrl> self(this);
  if (m_notify) m_notify(WM_LBUTTONDBLCLK, 0, point);
  if (self) emit cellDoubleClicked(cell.row, cell.col);
  return true;
}

void CGridCtrl::keyPressEvent(QKeyEvent* event) {
  // Enter on the number pad carries the keypad modifier, which would otherwise fail the test for
  // no modifiers.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Enter acts on the focus cell as a double click on it does; without
    // one it first shows the cell the next Enter acts on.
    if (modifiers == Qt::NoModifier && !m_focus.IsValid() && FocusFirstDataCell()) return;
    if (modifiers == Qt::NoModifier && ActivateFocusCell()) return;
    return QAbstractScrollArea::keyPressEvent(event);
  }
  int row = m_focus.row, col = m_focus.col;
  switch (event->key()) {
    // Up stops at the first data row, Down at the last row; neither wraps round.
    case Qt::Key_Up: row = std::max(row - 1, m_fixedRows); break;
    case Qt::Key_Down: row = std::min(row + 1, GetRowCount() - 1); break;
    // Columns of no width (hidden ones) are passed over.
    case Qt::Key_Left: col = ShownColumn(col, -1); break;
    case Qt::Key_Right: col = ShownColumn(col, +1); break;
    case Qt::Key_Home: row = m_fixedRows; break;
    case Qt::Key_End: row = GetRowCount() - 1; break;
    default: return QAbstractScrollArea::keyPressEvent(event);
  }
  // Without a focus cell the first move puts it on the first data cell that
  // shows (Home and End on their rows); from a fixed cell (a click put it
  // there) the keys go on among the data cells.
  if (!m_focus.IsValid() && event->key() != Qt::Key_Home && event->key() != Qt::Key_End) row = m_fixedRows;
  // The search starts one before the first data column, so that column itself is tried first.
  if (col < m_fixedCols) col = ShownColumn(m_fixedCols - 1, +1);
  // Catches a grid without data rows or with all data columns hidden, where the steps above found
  // no cell.
  if (!IsValid(row, col) || row < m_fixedRows || col < m_fixedCols) return;
  FocusCell(row, col);
  EnsureVisible(row, col);
}

// Returns false when there is no data row or no column that shows; Enter then goes on to the next
// step of keyPressEvent.
bool CGridCtrl::FocusFirstDataCell() {
  const int col = ShownColumn(m_fixedCols - 1, +1);
  if (!IsValid(m_fixedRows, col) || col < m_fixedCols) return false;
  FocusCell(m_fixedRows, col);
  EnsureVisible(m_fixedRows, col);
  return true;
}

// ---------------------------------------------------------------------------
// Printing

bool CGridCtrl::Print(platform::print::PrintDevice& device, const std::string& title) {
  // Fits the columns to the page width and repeats the fixed rows on each page. A grid without
  // columns counts as printed, and no document is started.
  const int cols = GetColumnCount();
  if (cols == 0) return true;
  const int pageW = device.PrintableWidth(), pageH = device.PrintableHeight();
  // A page 4000 wide for columns of 800 gives a scale of 5; a default height of 20 then makes
  // lines of 100 and a font of 70. All rows get that height, whatever their own.
  const double scale = GetVirtualWidth() > 0 ? static_cast<double>(pageW) / GetVirtualWidth() : 1.0;
  platform::print::FontSpec font{m_fontLog.face, std::max(1, static_cast<int>(m_defHeight * scale * 0.7)), 0,
                                 m_fontLog.weight, m_fontLog.italic};
  const int lineH = static_cast<int>(m_defHeight * scale);
  // Column edges, one more than columns. Each width is cut to a whole pixel before it is added, so
  // rounding cannot push the last edge past the page.
  std::vector<int> xs(static_cast<std::size_t>(cols) + 1, 0);
  for (int c = 0; c < cols; ++c)
    xs[static_cast<std::size_t>(c) + 1] =
        xs[static_cast<std::size_t>(c)] + static_cast<int>(std::max(GetColumnWidth(c), 0) * scale);
  if (!device.StartDoc(title)) return false;
  // A row is the band [y, y + lineH): its texts first, each on its white
  // background within the band, then its line on the band's last pixel row,
  // where no text of the next row reaches.
  auto printRow = [&](int r, int y) {
    for (int c = 0; c < cols; ++c) {
      const int left = xs[static_cast<std::size_t>(c)], right = xs[static_cast<std::size_t>(c) + 1];
      // Hidden columns, and those too narrow for one pixel, are left out.
      if (right <= left) continue;
      const bool alignRight = (GetItemFormat(r, c) & gdi::DT_RIGHT) != 0;
      const std::string text(GetItemText(r, c));
      // Centres the text in its band: (100 - 70) / 2 = 15 from the top.
      const int top = y + (lineH - font.height) / 2;
      if (alignRight)
        device.TextOut(right - static_cast<int>(m_margin * scale), top, text, platform::print::TextAlign::Right);
      else
        device.TextOut(left + static_cast<int>(m_margin * scale), top, text);
    }
    device.Line(0, y + lineH - 1, xs.back(), y + lineH - 1);
  };
  int r = m_fixedRows;
  bool ok = true;
  // The second test lets a grid without data rows through once, so that its headers are printed. r
  // runs on from page to page.
  while (ok && (r < GetRowCount() || r == m_fixedRows)) {
    ok = device.StartPage();
    if (!ok) break;
    device.SelectFont(font);
    int y = 0;
    for (int h = 0; h < m_fixedRows; ++h, y += lineH) printRow(h, y);
    // Only whole rows are placed: a page 3000 high with lines of 100 and one header takes 29 data
    // rows.
    for (; r < GetRowCount() && y + lineH <= pageH; ++r, y += lineH) printRow(r, y);
    ok = device.EndPage();
    if (r == m_fixedRows) break;  // no data rows: one page of headers
  }
  // A failed page drops the whole document; otherwise the result is that of EndDoc.
  if (!ok) {
    device.AbortDoc();
    return false;
  }
  return device.EndDoc();
}

}  // namespace platform::grid
