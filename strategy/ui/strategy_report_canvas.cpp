/*
 * Paints one screenful of the strategy report into an off-screen canvas and copies it to the
 * target when the StrategyReportCanvas is destroyed. PaintStrategyReport() draws the heading and
 * then lets the table write its rows through the StrategyReportWriter interface. Cells take their
 * horizontal place from the column edges measured at construction and their vertical place from
 * m_line, the current line, which moves only downwards. BeginTable() must therefore come before
 * any row, since it also sets the row height.
 */
#include "strategy/ui/strategy_report_canvas.h"

#include <algorithm>
#include <cmath>

#include "chart/drawing_context.h"
#include "platform/text/text.h"

namespace g = platform::gdi;
using platform::text::FormatC;

namespace {

constexpr g::COLORREF kSilver = 0xC0C0C0;
constexpr g::COLORREF kGrey = 0x808080;
// A COLORREF keeps red in its lowest byte, so this is red and not blue.
constexpr g::COLORREF kRed = 0x0000FF;
constexpr g::COLORREF kBlack = 0x000000;

void SetHeight(g::RECT& rect, double height) { rect.bottom = rect.top + static_cast<int>(height); }

}  // namespace

int StrategyReportCanvas::ColumnUnits(int column) {
  static constexpr int kUnits[ColumnCount] = {3, 10, 10, 20, 10, 5, 9, 8, 9, 9};
  return column >= 0 && column < ColumnCount ? kUnits[column] : 0;
}

StrategyReportCanvas::StrategyReportCanvas(g::Dc& target, int width, int height)
    : m_target(target),
      m_canvas(target, std::max(width, 1), std::max(height, 1), g::CreateSolidBrush(0xFFFFFF)),
      m_bold(Gpp_CreateFont(11, "MS Sans Serif", 700, false, false)),
      m_normal(Gpp_CreateFont(10, "MS Sans Serif", 400, false, false)),
      m_solid(g::CreatePen(g::PS_SOLID, 1, kBlack)),
      m_dotted(g::CreatePen(g::PS_DOT, 1, kGrey)) {
  g::Dc& dc = m_canvas.dc();
  dc.SelectObject(m_bold);
  m_edges = MeasureEdges(dc);
  // Spans all columns and is one line of bold text high; BeginTable() scales this height.
  m_line = {0, 0, m_edges[ColumnCount], static_cast<int>(dc.GetTextExtent("X").cy)};
}

StrategyReportCanvas::Edges StrategyReportCanvas::MeasureEdges(g::Dc& dc) {
  // Must match the font of m_bold, which draws the titles, or the measured widths would not fit
  // them.
  dc.SelectObject(Gpp_CreateFont(11, "MS Sans Serif", 700, false, false));
  const int unit = std::max(1, static_cast<int>(dc.GetTextExtent("X").cx));
  Edges edges{};
  for (int c = 0; c < ColumnCount; ++c) {
    const int title = static_cast<int>(dc.GetTextExtent(ColumnTitle(c)).cx) + unit / 2;
    // Each column takes its nominal width or its title plus half a unit, whichever is larger. With
    // a unit of 8 and a title 30 wide, column 0 gets max(24, 34) = 34, so column 1 starts at 34.
    edges[static_cast<std::size_t>(c) + 1] = edges[static_cast<std::size_t>(c)] + std::max(ColumnUnits(c) * unit, title);
  }
  return edges;
}

StrategyReportCanvas::~StrategyReportCanvas() { m_canvas.blitTo(m_target, 0, 0); }

// Passing ColumnCount is valid and gives the right edge of the last column, where RuleAcross()
// ends its line.
int StrategyReportCanvas::ColumnLeft(int column) const {
  return m_edges[static_cast<std::size_t>(std::clamp(column, 0, static_cast<int>(ColumnCount)))];
}

g::RECT StrategyReportCanvas::CellRect(int column) const {
  return {ColumnLeft(column), m_line.top, ColumnRight(column), m_line.bottom};
}

void StrategyReportCanvas::TextAt(const g::RECT& cell, const std::string& text) {
  g::Dc& dc = m_canvas.dc();
  dc.SetTextAlign(g::TA_RIGHT | g::TA_TOP);
  dc.TextOut(cell.right, cell.top, text);
}

void StrategyReportCanvas::RuleAcross(int y, int fromColumn) {
  g::Dc& dc = m_canvas.dc();
  dc.MoveTo(ColumnLeft(fromColumn), y);
  dc.LineTo(ColumnLeft(ColumnCount), y);
}

void StrategyReportCanvas::NextLine() {
  const int height = m_line.bottom - m_line.top;
  m_line.top += height;
  m_line.bottom += height;
}

void StrategyReportCanvas::BeginTable() {
  StrategyReportWriter::BeginTable();
  g::Dc& dc = m_canvas.dc();
  SetHeight(m_line, (m_line.bottom - m_line.top) * 1.3);
  dc.SetBkMode(g::TRANSPARENT);
  dc.SelectObject(m_bold);
  const g::HBRUSH silver = g::CreateSolidBrush(kSilver);
  for (int c = 0; c < ColumnCount; ++c) {
    const g::RECT cell = CellRect(c);
    dc.FillRect(cell, silver);
    TextAt(cell, ColumnTitle(c));
  }
  dc.SelectObject(m_solid);
  RuleAcross(m_line.bottom, 0);
  dc.SelectObject(m_normal);
  // Rows are half as high again as the heading. With text 13 high the heading is 16 (16.9 cut off)
  // and m_line becomes 0 to 24, so the first BeginRow() moves to 24, below the rule at 16.
  SetHeight(m_line, (m_line.bottom - m_line.top) * 1.5);
}

void StrategyReportCanvas::BeginRow(int index) {
  StrategyReportWriter::BeginRow(index);
  NextLine();
  // Remembers the amount cells of the row's first line. Outside a sub-row MoneyCells() writes
  // there, even if sub-rows have moved m_line down since.
  m_moneyCells = {CellRect(8), CellRect(9)};
}

void StrategyReportCanvas::EndRow(int) {
  m_canvas.dc().SelectObject(m_solid);
  RuleAcross(m_line.bottom - 2, 0);
}

void StrategyReportCanvas::BeginSubRow(int index) {
  StrategyReportWriter::BeginSubRow(index);
  NextLine();
  m_canvas.dc().SelectObject(m_dotted);
  RuleAcross(m_line.top - 2, 1);
}

void StrategyReportCanvas::Cell(int column, const std::string& text) {
  // The font is chosen for each cell because IntCell() and MoneyCells() may leave the bold one
  // selected.
  m_canvas.dc().SelectObject(m_normal);
  TextAt(CellRect(column), text);
}

void StrategyReportCanvas::IntCell(int value, bool bold) {
  m_canvas.dc().SelectObject(bold ? m_bold : m_normal);
  TextAt(CellRect(7), FormatC("%d", value));
}

void StrategyReportCanvas::MoneyCells(double money, double points, bool bold) {
  g::Dc& dc = m_canvas.dc();
  dc.SelectObject(bold ? m_bold : m_normal);
  const g::RECT moneyCell = InSubRow() ? CellRect(8) : m_moneyCells[0];
  const g::RECT pointsCell = InSubRow() ? CellRect(9) : m_moneyCells[1];
  dc.SetTextColor(money < 0 ? kRed : kBlack);
  TextAt(moneyCell, FormatC("%.2f", money));
  dc.SetTextColor(points < 0 ? kRed : kBlack);
  TextAt(pointsCell, FormatC("%.0f", points));
  // The other cell methods do not set a colour, so a red left here would spread to them.
  dc.SetTextColor(kBlack);
}

int PaintStrategyReport(const StrategyReportTable& table, int first, g::Dc& target, int width, int height,
                        int& pageSize) {
  StrategyReportCanvas canvas(target, width, height);
  canvas.BeginTable();
  const int count = table.RowCount();
  int row = std::max(0, first);
  int drawn = 0;
  for (; row < count && canvas.HasRoom(); ++row, ++drawn) table.WriteRow(row, canvas);
  // Totals follow once the last row is written, also for an empty table or a first row past the
  // end. They are not counted in drawn.
  if (row >= count) {
    canvas.BeginRow(-1);
    table.WriteTotals(canvas);
  }
  // One row less than was drawn, but at least 1, and never below the caller's value: 5 rows drawn
  // give 4, and an incoming 6 stays 6.
  pageSize = std::max(pageSize, drawn < 2 ? 1 : drawn - 1);
  return drawn;
}
