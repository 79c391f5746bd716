/*
 * Paints and sizes a grid on top of CGridCtrl: a raised header row, striped body rows, optional
 * grid lines, a totals row and six font sizes. Both cell painters draw nothing and return false
 * while redraw is off or the cell does not exist; otherwise they bracket their work with SaveDC
 * and RestoreDC. CellBackground is the one place a body cell's colour is decided, shared by
 * DrawCell and PaintsWholeCell so that the two agree. A change of font size goes through
 * ApplyFontSize, which resets every row's height and scales the column widths.
 */
#include "shell/ui/marlo_grid_ctrl.h"

#include <QKeyEvent>
#include <cmath>

#include "platform/qt/image_list.h"
#include "shell/core/cell_compare.h"

namespace gdi = platform::gdi;
using platform::grid::CLR_DEFAULT;

namespace {

// ApplyFontSize negates `pixels` to make the font height, and m_fontSize is an index into the
// table below. The last index, 5, is also written out in ApplyFontSize and IncreaseFontSize, so a
// longer or shorter table means changing both.
struct FontSize {
  const char* face;
  int pixels;
};
// "Smallest", "Smaller", "Normal", "Larger", "Largest", "Huge".
constexpr FontSize kFontSizes[] = {{"MS Serif", 5}, {"Verdana", 8}, {"Verdana", 9},
                                   {"Verdana", 11}, {"Verdana", 14}, {"Arial", 35}};

}  // namespace

CMarloGridCtrl::CMarloGridCtrl(QWidget* parent)
    : CGridCtrl(parent),
      m_highlightPen(gdi::CreatePen(gdi::PS_SOLID, 1, 0xECF7FB)),
      m_shadowPen(gdi::CreatePen(gdi::PS_SOLID, 1, 0x9AA9AC)),
      m_headerLinePen(gdi::CreatePen(gdi::PS_SOLID, 1, 0x666666)) {
  // Colours are COLORREF values with blue in the high byte: 0xD8E9EC is red EC, green E9, blue D8.
  SetFixedBkColor(0xD8E9EC);
  gdi::LogFont cell;
  cell.height = gdi::PointsToHeight(7);
  cell.face = "Verdana";
  SetGridFont(cell);
  m_boldLog = cell;
  m_boldLog.weight = gdi::FW_BOLD;
  m_boldFont = gdi::CreateFontIndirect(m_boldLog);
}

// Giving a colour is also what switches the stripes on.
void CMarloGridCtrl::SetStripeColor(COLORREF colour) {
  m_stripeColour = colour;
  m_stripes = true;
}

// DrawCell and DrawFixedCell test this pen and the row pen before use, so a kind of line appears
// only once its pen is set.
void CMarloGridCtrl::SetColumnLinePen(COLORREF colour) { m_columnLinePen = gdi::CreatePen(gdi::PS_SOLID, 1, colour); }
void CMarloGridCtrl::SetRowLinePen(COLORREF colour) { m_rowLinePen = gdi::CreatePen(gdi::PS_SOLID, 1, colour); }

// Looks the column up with find, so asking adds no entry; a column that is absent or stored as
// false is not bold.
bool CMarloGridCtrl::IsBoldColumn(int col) const {
  auto it = m_boldColumns.find(col);
  return it != m_boldColumns.end() && it->second;
}

void CMarloGridCtrl::ApplyFontSize(int index) {
  if (index < 0 || index > 5) return;
  m_fontSize = index;
  gdi::LogFont font = GetGridFont();
  font.height = -kFontSizes[index].pixels;
  font.width = 0;
  font.face = kFontSizes[index].face;
  // The old default width has to be read before SetGridFont, as the columns are scaled by new
  // width over old. With 60 before and 75 after, a column of 101 becomes floor(126.25) = 126. A
  // zero old width leaves the columns as they are.
  const int w0 = GetDefCellWidth();
  SetGridFont(font);
  const int w1 = GetDefCellWidth(), h1 = GetDefCellHeight();
  for (int r = 0; r < GetRowCount(); ++r) SetRowHeight(r, r == 0 ? HeaderHeight() : h1);
  for (int c = 0; c < GetColumnCount(); ++c)
    if (w0 != 0)
      SetColumnWidth(c, static_cast<int>(std::floor(static_cast<double>(GetColumnWidth(c)) * w1 / w0)));
  Redraw();
}

int CMarloGridCtrl::HeaderHeight() const {
  // A header cell's text stands below its lines and 3 pixels more
  // (DrawFixedCell): factor x the cell height leaves a line of text a pixel
  // short, more on a scaled screen, and its descenders were cut.
  const int text = GetDefCellHeight() - 2 * GetDefCellMargin();
  // The second amount wins only when kHeaderTextSpace is more than 2 x factor x margin: with
  // factor 2 and margin 3, more than 12 pixels.
  return std::max(m_headerHeightFactor * GetDefCellHeight(), m_headerHeightFactor * text + kHeaderTextSpace);
}

// At either end of the range the same size is applied again, which still puts all row heights back
// to their defaults.
void CMarloGridCtrl::IncreaseFontSize() { ApplyFontSize(std::min(m_fontSize + 1, 5)); }
void CMarloGridCtrl::DecreaseFontSize() { ApplyFontSize(std::max(m_fontSize - 1, 0)); }

void CMarloGridCtrl::keyPressEvent(QKeyEvent* event) {
  // The keypad's + and - change the font size before the grid sees the key.
  if (event->key() == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier)) return IncreaseFontSize();
  // The main keyboard's + and - carry no keypad modifier and go on to the grid as ordinary keys.
  if (event->key() == Qt::Key_Minus && (event->modifiers() & Qt::KeypadModifier)) return DecreaseFontSize();
  CGridCtrl::keyPressEvent(event);
}

// The range sort below does not use this: it hands SortRowsByText only a text reader and a row
// swapper.
int CMarloGridCtrl::CompareTexts(std::string_view a, std::string_view b) const {
  return shell::CompareCellText(a, b);
}

bool CMarloGridCtrl::SortTextItems(int col, bool ascending) { return CGridCtrl::SortTextItems(col, ascending); }

// Sorts rows low to high inclusive, where a high of -1 means the last row. Texts are read from the
// grid at each call, so the sort sees the rows it has already swapped.
bool CMarloGridCtrl::SortTextItems(int col, bool ascending, int low, int high) {
  if (col < 0 || col >= GetColumnCount()) return false;
  if (high == -1) high = GetRowCount() - 1;
  return shell::SortRowsByText(
      low, high, ascending, [this, col](int row) { return GetItemText(row, col); },
      [this](int a, int b) { SwapRows(a, b); });
}

namespace {
void Line(gdi::Dc& dc, const gdi::HPEN& pen, int x1, int y1, int x2, int y2) {
  dc.SelectObject(pen);
  dc.MoveTo(x1, y1);
  dc.LineTo(x2, y2);
}
}  // namespace

// Row 0 gets the raised header look, other fixed cells only a highlight on the left plus the
// optional grid lines. An image stands at the left, centred in height, and pushes the text right
// by its width and a margin. When printing, the background is not filled.
bool CMarloGridCtrl::DrawFixedCell(gdi::Dc& dc, int row, int col, gdi::RECT rect, bool, bool printing) {
  const platform::grid::GridCell* cell = GetCell(row, col);
  if (!GetRedraw() || !cell) return false;
  const int saved = dc.SaveDC();
  if (!printing) dc.FillRect(rect, gdi::CreateSolidBrush(GetFixedBkColor()));
  if (row == 0) {
    Line(dc, m_headerLinePen, rect.left, rect.bottom, rect.right, rect.bottom);
    Line(dc, m_highlightPen, rect.left, rect.top, rect.left, rect.bottom);
    Line(dc, m_highlightPen, rect.left, rect.top, rect.right + 1, rect.top);
    Line(dc, m_shadowPen, rect.left + 1, rect.bottom - 1, rect.right, rect.bottom - 1);
    Line(dc, m_shadowPen, rect.right, rect.top + 1, rect.right, rect.bottom + 1);
    dc.SetTextColor(0x676767);
  } else {
    if (m_columnLinePen) Line(dc, m_columnLinePen, rect.right, rect.top, rect.right, rect.bottom + 1);
    if (m_rowLinePen) Line(dc, m_rowLinePen, rect.left, rect.bottom, rect.right + 1, rect.bottom);
    Line(dc, m_highlightPen, rect.left, rect.top, rect.left, rect.bottom + 1);
    dc.SetTextColor(0x333333);
  }
  rect = {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
  dc.SetBkMode(gdi::TRANSPARENT);
  rect.left += GetDefCellMargin();
  rect.right -= GetDefCellMargin();
  const platform::qt::KImageList* images = GetImageList();
  if (images && images->IsValid() && cell->image >= 0) {
    images->Draw(dc, rect.left, rect.top + (rect.height() - images->Height()) / 2, cell->image);
    rect.left += images->Width() + GetDefCellMargin();
  }
  dc.SelectObject(GetGridHFont());
  rect.top += 3;
  unsigned format = cell->format;
  // Lines stand from the top of the cell.
  if (DrawsTextAsLines(row, col)) format &= ~(gdi::DT_SINGLELINE | gdi::DT_VCENTER | gdi::DT_BOTTOM);
  dc.DrawText(cell->text, rect, format);
  dc.RestoreDC(saved);
  return true;
}

// A line break in a header cell counts only when the header is more than one row high; otherwise
// the base grid decides.
bool CMarloGridCtrl::DrawsTextAsLines(int row, int col) const {
  if (row == 0 && m_headerHeightFactor > 1) {
    const platform::grid::GridCell* cell = GetCell(row, col);
    if (cell && cell->text.find('\n') != std::string::npos) return true;
  }
  return CGridCtrl::DrawsTextAsLines(row, col);
}

// Stripes fall on rows whose row + 1 has the parity of the row count: with 6 rows that is 5, 3 and
// 1, with 7 rows 6, 4 and 2. A cell's own colour beats the stripe, and printing beats both with
// white. CLR_DEFAULT as the result means nothing is filled.
CMarloGridCtrl::COLORREF CMarloGridCtrl::CellBackground(int row, int col, bool printing) const {
  const platform::grid::GridCell* cell = GetCell(row, col);
  if (!cell) return CLR_DEFAULT;
  if (printing) return 0xFFFFFF;
  const int rows = GetRowCount();
  // The last row is always striped; the stripes alternate upwards from it.
  if (m_stripes && cell->bkColour == CLR_DEFAULT && rows > 2 && (rows % 2 == 0) == ((row + 1) % 2 == 0))
    return m_stripeColour;
  return cell->bkColour == CLR_DEFAULT ? GetTextBkColor() : cell->bkColour;
}

// True only when DrawCell would fill the background, so its conditions must follow those of
// DrawCell.
bool CMarloGridCtrl::PaintsWholeCell(int row, int col) const {
  return GetRedraw() && row >= GetFixedRowCount() && col >= GetFixedColumnCount() && GetCell(row, col) &&
         CellBackground(row, col, false) != CLR_DEFAULT;
}

bool CMarloGridCtrl::DrawCell(gdi::Dc& dc, int row, int col, gdi::RECT rect, bool, bool printing) {
  const platform::grid::GridCell* cell = GetCell(row, col);
  if (!GetRedraw() || !cell) return false;
  const int saved = dc.SaveDC();
  const COLORREF bk = CellBackground(row, col, printing);
  // The text colour is the cell's own, else the grid's, else the window text colour.
  COLORREF fg = cell->fgColour == CLR_DEFAULT ? GetTextColor() : cell->fgColour;
  if (fg == CLR_DEFAULT) fg = platform::grid::kWindowTextColour;
  const int rows = GetRowCount();
  // The extra pixel on the right and at the bottom covers the places where the grid lines are
  // drawn afterwards.
  if (bk != CLR_DEFAULT) dc.FillRect({rect.left, rect.top, rect.right + 1, rect.bottom + 1}, gdi::CreateSolidBrush(bk));
  dc.SetTextColor(fg);
  dc.SetBkMode(gdi::TRANSPARENT);
  gdi::RECT text{rect.left + GetDefCellMargin(), rect.top, rect.right - GetDefCellMargin(), rect.bottom};
  dc.SelectObject(IsBoldColumn(col) ? m_boldFont : GetGridHFont());
  gdi::RECT drawn = text;
  dc.DrawText(cell->text, drawn, cell->format);
  const platform::qt::KImageList* images = GetImageList();
  if (images && images->IsValid() && cell->image >= 0 && !printing) {
    const int textWidth = dc.GetTextExtent(cell->text).cx;
    // The image goes at the right end, and only if the text leaves more than its width: in a text
    // area of 100, a 16-pixel image shows beside 83 pixels of text but not beside 84.
    if (images->Width() < text.width() - textWidth)
      images->Draw(dc, text.right - images->Width(), rect.top + (rect.height() - images->Height()) / 2,
                   cell->image);
  }
  if (m_rowLinePen) Line(dc, m_rowLinePen, rect.left, rect.bottom, rect.right + 1, rect.bottom);
  const bool lastColumn = col == GetColumnCount() - 1;
  bool rightLine = true;
  // In the totals row the bottom line is doubled and a top line added. Cells with text draw their
  // column line on the left, and only the last column draws one on the right, so empty cells run
  // together: "Total", "", "", "12" has lines before "Total", before "12" and after "12".
  if (GetTotalsRow() && row == rows - 1) {
    if (m_rowLinePen) {
      Line(dc, m_rowLinePen, rect.left, rect.bottom - 1, rect.right + 1, rect.bottom - 1);
      Line(dc, m_rowLinePen, rect.left, rect.top, rect.right + 1, rect.top);
    }
    if (cell->text.empty()) {
      rightLine = lastColumn;
    } else {
      if (m_columnLinePen) Line(dc, m_columnLinePen, rect.left - 1, rect.top, rect.left - 1, rect.bottom + 1);
      rightLine = lastColumn;
    }
  }
  if (rightLine && m_columnLinePen) Line(dc, m_columnLinePen, rect.right, rect.top, rect.right, rect.bottom + 1);
  // Drawn last and with a null brush, so the focus frame lies over the lines and leaves the cell's
  // content visible.
  if ((cell->state & platform::grid::GVIS_FOCUSED) && !printing) {
    dc.SelectStockObject(gdi::BLACK_PEN);
    dc.SelectStockObject(gdi::NULL_BRUSH);
    dc.Rectangle(rect.left, rect.top, rect.right, rect.bottom);
  }
  dc.RestoreDC(saved);
  return true;
}
