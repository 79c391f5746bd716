/*
 * Wraps text and picture runs inside cells, stacks the rows, and draws, scrolls and hit-tests the
 * result. Added runs are only stored: layoutRows works out run positions and row heights, then
 * positionRows stacks rows downward from m_topRow and records m_lastShownRow, which painting and
 * hit-testing go by. Both must therefore run, in that order, after rows or widths change and
 * before painting. Run y values count from the row's top and row tops from the surface's top;
 * m_top is added for window coordinates.
 */
#include "chat/core/rich_list_ctrl.h"

#include <algorithm>
#include <map>

#include "chat/core/animated_gif.h"

using namespace platform::gdi;

// An unbroken text has no pieces and restBegin 0, so the final TextOut draws all of it; for a
// broken one it draws only the tail.
void TextRun::draw(Dc& dc, int rowTop) const {
  dc.SetTextColor(colour);
  const std::string_view all = text;
  for (const Piece& piece : pieces) dc.TextOut(piece.x, rowTop + piece.y, all.substr(piece.begin, piece.length));
  dc.TextOut(x, rowTop + y, all.substr(restBegin));
}

// The size is taken once, here. A null picture gives a run of zero size that draws nothing but
// still takes a horizontal gap in the layout.
PictureRun::PictureRun(const AnimatedGif* picture, std::string text)
    : RichListRun(std::move(text), 0, picture ? picture->width() : 0, picture ? picture->height() : 0),
      m_picture(picture) {}

void PictureRun::draw(Dc& dc, int rowTop) const {
  if (m_picture) m_picture->drawTo(dc, x, rowTop + y);
}

void PictureRun::invalidate(RichListOwner* owner, int rowTop) const {
  if (owner) owner->invalidateRect({x, rowTop + y, x + width, rowTop + y + height}, true);
}

RichListCtrl::RichListCtrl(RichListOwner* owner, COLORREF background, COLORREF selectionBackground)
    : m_owner(owner),
      m_background(background),
      m_selectionBackground(selectionBackground),
      m_backgroundBrush(CreateSolidBrush(background)) {}

void RichListCtrl::addColumn(int width) {
  if (m_columnCount >= kMaxColumns) return;
  m_columnWidths[static_cast<std::size_t>(m_columnCount++)] = width;
}

int RichListCtrl::addRow() {
  m_rows.push_back(std::make_unique<RichListRow>());
  return rowCount() - 1;
}

// A column equal to m_columnCount is valid: it is the extra one reaching to the right end. Skipped
// cells are created empty, so a first run in column 2 gives the row three cells. The run stays
// unplaced, and so undrawn, until the next layout.
bool RichListCtrl::addRun(std::unique_ptr<RichListRun> run, int row, int column) {
  if (row == -1) row = rowCount() - 1;
  if (row < 0 || row >= rowCount() || column < 0 || column > m_columnCount) return false;
  auto& cells = m_rows[static_cast<std::size_t>(row)]->cells;
  while (static_cast<int>(cells.size()) <= column) cells.push_back(std::make_unique<RichListCell>());
  cells[static_cast<std::size_t>(column)]->runs.push_back(std::move(run));
  return true;
}

bool RichListCtrl::addTextRun(const std::string& text, int width, int height, int row, int column, COLORREF colour) {
  return addRun(std::make_unique<TextRun>(text, colour, width, height), row, column);
}

bool RichListCtrl::addPictureRun(const AnimatedGif* picture, int row, int column, const std::string& text) {
  return addRun(std::make_unique<PictureRun>(picture, text), row, column);
}

// m_lastShownRow keeps its old value until positionRows runs, which is why the loops over shown
// rows also limit themselves to rowCount() - 1.
void RichListCtrl::clear() {
  m_rows.clear();
  m_topRow = 0;
}

void RichListCtrl::resize(const Dc& reference, int clientWidth, int clientHeight) {
  m_width = std::max(clientWidth - m_left, 0);
  m_height = std::max(clientHeight - m_top, 0);
  // The new surface must exist before layoutRows, because long texts are measured on its device
  // context. With an empty area there is none, and such texts stay whole.
  m_surface.reset();
  if (m_width > 0 && m_height > 0) m_surface = std::make_unique<MemoryCanvas>(reference, m_width, m_height);
  layoutRows();
  positionRows();
}

void RichListCtrl::layoutRows() {
  for (auto& row : m_rows) layoutRow(*row);
}

void RichListCtrl::layoutRow(RichListRow& row) {
  int x = m_left;
  int tallest = 0;
  for (int i = 0; i < static_cast<int>(row.cells.size()) && i <= m_columnCount; ++i) {
    // columnEdges repeats this arithmetic for hit-testing and invalidation, so the two must change
    // together.
    const int right = i < m_columnCount ? x + m_columnWidths[static_cast<std::size_t>(i)] : m_width;
    RichListCell& cell = *row.cells[static_cast<std::size_t>(i)];
    layoutCell(cell, x, right);
    tallest = std::max(tallest, cell.rect.bottom);
    x = right;
  }
  row.height = tallest + m_vGap;
}

int RichListCtrl::layoutCell(RichListCell& cell, int left, int right) {
  cell.rect = {left, 0, right, 0};
  // Undoes the previous layout, so that the same runs can be laid out again for another width.
  for (auto& run : cell.runs) {
    run->placed = false;
    run->pieces.clear();
    run->restBegin = 0;
    run->restWidth = run->width;
  }
  int y = 0, x = left, bottom = 0;
  bool justWrapped = false;
  std::map<int, int> lineBottoms;  // line top -> its bottom
  for (std::size_t i = 0; i < cell.runs.size();) {
    RichListRun& run = *cell.runs[i];
    run.x = x;
    run.y = y;
    if (x + run.width > right && x > left) {
      // The rest of this line is too short: the run starts the next one.
      justWrapped = true;
      if (!m_gridMode) lineBottoms[y] = bottom;
      x = left;
      y = bottom + m_vGap;
      // The same run is tried again without advancing i. As x is now back at left, the wrap test
      // cannot succeed a second time, so the loop moves on.
      continue;
    }
    if (x + run.width > right && !run.picture()) {
      // Wider than a whole line: the text goes on over as many lines as it
      // needs (a picture keeps its line to itself).
      const int restTop = breakRun(run, left, right, y);
      for (const RichListRun::Piece& piece : run.pieces) lineBottoms[piece.y] = piece.y + run.height;
      if (!run.pieces.empty()) justWrapped = true;
      run.y = y = restTop;
    }
    run.placed = true;
    // The first run on a new line sets the bottom afresh; later ones can only lower it.
    if (justWrapped || run.y + run.height > bottom) bottom = run.y + run.height;
    justWrapped = false;
    // Only the tail of a broken text shares this line with the next run, hence restWidth and not
    // width.
    x += run.restWidth + m_hGap;
    ++i;
  }
  if (!m_gridMode) {
    // Texts and pictures of one line stand on its bottom.
    lineBottoms[y] = bottom;
    // Until here run->y holds the top of its line, which is the key into lineBottoms. With a text
    // 16 high and a picture 20 high on the line at 0, the bottom is 20, so the text moves to y 4
    // and the picture stays at 0. Grid mode skips this and leaves runs aligned at the top.
    for (auto& run : cell.runs) run->y = lineBottoms[run->y] - run->height;
  }
  cell.rect.bottom = bottom;
  return bottom;
}

// With room for 100, 25 characters of width 10, run height 16 and a vertical gap of 1, this makes
// two pieces of 10 characters at top and top + 17, and leaves 5 characters with restWidth 50 at
// top + 34, which is returned.
int RichListCtrl::breakRun(RichListRun& run, int left, int right, int top) {
  const int room = right - left;
  if (room <= 0 || !measure({})) return top;  // nowhere to break it to: it stays whole
  const std::string_view text = run.text;
  // Where characters begin (UTF-8), and the text's end.
  std::vector<std::size_t> starts;
  // UTF-8 continuation bytes have the top bits 10 and are skipped, so a cut never falls inside a
  // multi-byte character.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(text.size());
  const auto width = [&](std::size_t from, std::size_t to) { return *measure(text.substr(starts[from], starts[to] - starts[from])); };
  const std::size_t end = starts.size() - 1;
  std::size_t from = 0;
  int lineTop = top;
  int rest = width(from, end);
  // Stops at the last character even if that is wider than the room, so each pass uses up at least
  // one character and the loop ends.
  while (rest > room && from + 1 < end) {
    // The longest piece that fits, one character at least.
    std::size_t fits = from + 1, tooLong = end;
    // Bisection: tooLong is known not to fit, at first because the whole rest does not, and fits
    // is either known to fit or the one-character minimum.
    while (tooLong - fits > 1) {
      const std::size_t middle = fits + (tooLong - fits) / 2;
      (width(from, middle) <= room ? fits : tooLong) = middle;
    }
    run.pieces.push_back({starts[from], starts[fits] - starts[from], left, lineTop, width(from, fits)});
    from = fits;
    lineTop += run.height + m_vGap;
    rest = width(from, end);
  }
  run.restBegin = starts[from];
  run.restWidth = rest;
  return lineTop;
}

std::optional<int> RichListCtrl::measure(std::string_view text) {
  if (!m_surface) return std::nullopt;
  Dc& dc = m_surface->dc();
  // Measuring uses the font that drawRows selects, so break positions agree with what is drawn.
  m_font.select(dc);
  const int width = dc.GetTextExtent(text).cx;
  m_font.restore(dc);
  return width;
}

void RichListCtrl::positionRows() {
  // Wipes the rows drawn at their former places; drawRows itself does not clear the surface.
  if (m_surface) m_surface->fillRect(m_backgroundBrush);
  if (m_rows.empty()) {
    m_lastShownRow = -1;
    return;
  }
  m_topRow = std::clamp(m_topRow, 0, rowCount() - 1);
  m_lastShownRow = m_topRow;
  RichListRow& first = *m_rows[static_cast<std::size_t>(m_topRow)];
  first.top = 0;
  first.bottom = first.height;
  // A row is shown if the one above ends before the area does, so the last may be cut off. With
  // height 100 and rows of 40, the bottoms are 40, 80 and 120, and rows 0 to 2 are shown. Rows
  // outside that range keep outdated top and bottom values.
  for (int i = m_topRow + 1; i < rowCount() && m_rows[static_cast<std::size_t>(i - 1)]->bottom < m_height; ++i) {
    RichListRow& row = *m_rows[static_cast<std::size_t>(i)];
    row.top = m_rows[static_cast<std::size_t>(i - 1)]->bottom;
    row.bottom = row.top + row.height;
    m_lastShownRow = i;
  }
}

void RichListCtrl::paint(Dc& window) {
  if (m_surface) {
    render();
    m_surface->blitTo(window, m_left, m_top);
  } else {
    drawRows(window);
  }
}

void RichListCtrl::render() {
  if (m_surface) drawRows(m_surface->dc());
}

void RichListCtrl::drawRows(Dc& dc) {
  m_font.select(dc);
  // Opaque mode makes GDI fill behind the text with the background colour set for each cell, which
  // is how a selected cell's text stands out.
  dc.SetBkMode(OPAQUE);
  const int last = std::min(m_lastShownRow, rowCount() - 1);
  for (int r = m_topRow; r <= last; ++r) {
    const RichListRow& row = *m_rows[static_cast<std::size_t>(r)];
    for (std::size_t c = 0; c < row.cells.size(); ++c) {
      const RichListCell& cell = *row.cells[c];
      const bool selected = r == m_selRow && static_cast<int>(c) == m_selColumn;
      dc.SetBkColor(selected ? m_selectionBackground : m_background);
      for (const auto& run : cell.runs)
        if (run->placed) run->draw(dc, row.top);
    }
    // The line is drawn only once a pen has been created, and takes the lowest pixel line of the
    // row.
    if (m_separatorPen.handle()) {
      m_separatorPen.select(dc);
      dc.MoveTo(m_left, row.bottom - 1);
      dc.LineTo(m_left + m_width, row.bottom - 1);
      m_separatorPen.restore(dc);
    }
  }
  m_font.restore(dc);
}

void RichListCtrl::animateChanged(const std::function<bool(const AnimatedGif*)>& changed) {
  const int last = std::min(m_lastShownRow, rowCount() - 1);
  for (int r = m_topRow; r <= last; ++r) {
    const RichListRow& row = *m_rows[static_cast<std::size_t>(r)];
    for (const auto& cell : row.cells)
      for (const auto& run : cell->runs) {
        if (!run->placed) break;
        const AnimatedGif* picture = run->picture();
        // The callback is asked once per placed picture run, so a picture used several times must
        // get the same answer each time within one call.
        if (!picture || !changed(picture)) continue;
        if (m_surface) run->draw(m_surface->dc(), row.top);
        run->invalidate(m_owner, row.top + m_top);
      }
  }
}

void RichListCtrl::animate() {
  for (int r = m_topRow; r < rowCount(); ++r) {
    const RichListRow& row = *m_rows[static_cast<std::size_t>(r)];
    for (const auto& cell : row.cells)
      for (const auto& run : cell->runs) run->invalidate(m_owner, row.top + m_top);
  }
}

// Steps are whole rows, and an overshoot is cut: from row 3 of 5, scrolling by 10 ends at row 4
// and still tells true. False means the list already stood at that end.
bool RichListCtrl::scrollBy(int rows) {
  const int n = rowCount();
  if ((rows < 0 && m_topRow == 0) || (rows > 0 && m_topRow == n - 1)) return false;
  m_topRow = std::clamp(m_topRow + rows, 0, std::max(n - 1, 0));
  positionRows();
  return true;
}

void RichListCtrl::scrollToTop() {
  m_topRow = 0;
  positionRows();
}

// Adds up heights from the wanted row upwards until they exceed the area, then starts one row
// below the one that overflowed. With height 100 and rows of 40, showing row 5 overflows at row 3,
// so row 4 becomes the top. False means everything down to the row fits from row 0.
bool RichListCtrl::scrollToShow(int row) {
  int sum = 0;
  for (int i = std::min(row, rowCount() - 1); i >= 0; --i) {
    sum += m_rows[static_cast<std::size_t>(i)]->height;
    if (sum > m_height) {
      // A row taller than the whole area is shown from its top.
      m_topRow = i == row ? i : std::min(i + 1, rowCount() - 1);
      positionRows();
      return true;
    }
  }
  m_topRow = 0;
  positionRows();
  return false;
}

void RichListCtrl::scrollToEnd() { scrollToShow(rowCount() - 1); }

bool RichListCtrl::setTopRow(int row) {
  if (row < 0 || row >= rowCount()) return false;
  m_topRow = row;
  positionRows();
  return true;
}

// The present top row becomes the lowest fully shown one.
void RichListCtrl::pageUp() {
  if (!scrollToShow(m_topRow)) scrollToTop();
}

// The last shown row may be cut off, so it becomes the new top and no row is skipped. In an empty
// list its index is -1, which setTopRow refuses.
void RichListCtrl::pageDown() { setTopRow(m_lastShownRow); }

std::pair<int, int> RichListCtrl::columnEdges(int column) const {
  int x = m_left;
  for (int i = 0; i < column && i < m_columnCount; ++i) x += m_columnWidths[static_cast<std::size_t>(i)];
  const int right = column < m_columnCount ? x + m_columnWidths[static_cast<std::size_t>(column)] : m_width;
  return {x, right};
}

std::optional<RichListCtrl::CellHit> RichListCtrl::hitCell(int x, int y) const {
  y -= m_top;
  const int last = std::min(m_lastShownRow, rowCount() - 1);
  for (int r = m_topRow; r <= last; ++r) {
    const RichListRow& row = *m_rows[static_cast<std::size_t>(r)];
    // A y on the border between two rows belongs to the upper one. Rows do not overlap, so the
    // search ends with the first row that matches.
    if (!(row.top < y && y <= row.bottom)) continue;
    for (int c = 0; c < static_cast<int>(row.cells.size()) && c <= m_columnCount; ++c) {
      const auto [l, rt] = columnEdges(c);
      if (x >= l && x < rt) return CellHit{r, c};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

// A broken text is hit on its tail or on any of its pieces and gives the same run. The pointer
// belongs to the row and is dead after clear().
const RichListRun* RichListCtrl::hitRun(int x, int y) const {
  y -= m_top;
  const int last = std::min(m_lastShownRow, rowCount() - 1);
  for (int r = m_topRow; r <= last; ++r) {
    const RichListRow& row = *m_rows[static_cast<std::size_t>(r)];
    if (!(row.top < y && y <= row.bottom)) continue;
    const int inRow = y - row.top;
    for (const auto& cell : row.cells)
      for (const auto& run : cell->runs) {
        if (!run->placed) break;
        const auto within = [&](int left, int top, int width) {
          return left < x && x <= left + width && top < inRow && inRow <= top + run->height;
        };
        if (within(run->x, run->y, run->restWidth)) return run.get();
        for (const RichListRun::Piece& piece : run->pieces)
          if (within(piece.x, piece.y, piece.width)) return run.get();
      }
    return nullptr;
  }
  return nullptr;
}

void RichListCtrl::invalidateCell(int row, int column) {
  // Out-of-range indices are ignored, so select can pass -1 for no selection, or a selection whose
  // row has since gone.
  if (!m_owner || row < 0 || row >= rowCount() || column < 0) return;
  const RichListRow& r = *m_rows[static_cast<std::size_t>(row)];
  if (column >= static_cast<int>(r.cells.size())) return;
  const auto [l, rt] = columnEdges(column);
  m_owner->invalidateRect({l, r.top + m_top, rt, r.bottom + m_top}, true);
}

void RichListCtrl::select(int row, int column) {
  // The old cell must be invalidated before its indices are overwritten, or its highlight would
  // stay on screen.
  invalidateCell(m_selRow, m_selColumn);
  m_selRow = row;
  m_selColumn = column;
  invalidateCell(row, column);
}

std::string RichListCtrl::cellText(int row, int column) const {
  if (row < 0 || row >= rowCount() || column < 0) return {};
  const RichListRow& r = *m_rows[static_cast<std::size_t>(row)];
  if (column >= static_cast<int>(r.cells.size())) return {};
  std::string text;
  // Runs are joined by single spaces, a picture giving its code: "hi" and ":-)" make "hi :-)". The
  // leading space is then cut, along with any blanks the first run began with.
  for (const auto& run : r.cells[static_cast<std::size_t>(column)]->runs) text += " " + run->text;
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  return text;
}
