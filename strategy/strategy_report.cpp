/*
 * Drives a report writer through a position book, and records such a run so that it can be
 * replayed later. WriteStrategyReport makes its calls in a fixed order: converter, table, rows,
 * totals. StrategyReportTable receives those calls and stores texts and numbers apart, with
 * m_inTotals and the inherited m_subRow deciding which line a cell lands in. Its Write repeats the
 * calls to another writer from the stored values, so the book is no longer needed by then.
 */
#include "strategy/strategy_report.h"

#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "strategy/position_book.h"

using platform::text::FormatC;

std::string StrategyReportWriter::ColumnTitle(int column) {
  switch (column) {
    case 0: return "#";
    case 1: return LocalizedText("Тип", "Type");
    case 2: return LocalizedText("Имя", "Name");
    case 3: return LocalizedText("Сигнал", "Signal");
    case 4: return LocalizedText("Дата", "Date");
    case 5: return LocalizedText("Время", "Time");
    case 6: return LocalizedText("Цена", "Price");
    case 7: return LocalizedText("Объем", "Volume");
    case 8: return LocalizedText("Доход$", "Profit$");
    case 9: return LocalizedText("В пунктах", "In Points");
    default: return {};
  }
}

std::string PerformanceReportCaption() {
  return LocalizedText("Отчет о доходности торговой стратегии", "Strategy performance report");
}

void WriteStrategyReport(const PositionBook& book, StrategyReportWriter& writer) {
  // The rows are scaled like the totals beside them.
  writer.SetConverter(book.Converter());
  writer.BeginTable();
  const auto& entries = book.AllEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    writer.BeginRow(static_cast<int>(i));
    entries[i]->WriteRow(writer, true);
    writer.EndRow(static_cast<int>(i));
  }
  const ProfitPair total = book.Summary();
  writer.BeginTotals();
  writer.IntCell(static_cast<int>(book.TradedVolume()), true);
  writer.MoneyCells(total.money, total.points, true);
}

// Picks the line by the state the Begin and End calls left: totals after BeginTotals, otherwise
// the newest sub-row while one is open, otherwise the newest row's main line. Cells that arrive
// before the first row go to totals. The reference can go stale when rows or subRows grow, so it
// is fetched anew for each cell.
StrategyReportTable::Line& StrategyReportTable::Current() {
  if (m_inTotals || rows.empty()) return totals;
  Row& row = rows.back();
  return m_subRow && !row.subRows.empty() ? row.subRows.back() : row.main;
}

void StrategyReportTable::Cell(int column, const std::string& text) {
  if (column < 0 || column >= ColumnCount) return;
  Line& line = Current();
  line.cells[static_cast<std::size_t>(column)] = text;
  // Column 3, for example, adds 8 to the mask. IntCell and MoneyCells set no bit, which keeps
  // WriteTexts from replaying their formatted strings besides the numbers.
  line.texts |= 1u << column;
}

void StrategyReportTable::BeginRow(int index) {
  StrategyReportWriter::BeginRow(index);
  m_inTotals = false;
  rows.emplace_back();
}

void StrategyReportTable::BeginSubRow(int index) {
  StrategyReportWriter::BeginSubRow(index);
  if (!rows.empty()) rows.back().subRows.emplace_back();
}

void StrategyReportTable::BeginTotals() {
  m_rowNumber = 0;
  m_inTotals = true;
}

void StrategyReportTable::IntCell(int value, bool bold) {
  Line& line = Current();
  line.cells[7] = FormatC("%d", value);
  line.hasVolume = true;
  line.volume = value;
  // One flag serves the whole line: once the volume or the money is bold, both replay as bold.
  line.bold = line.bold || bold;
}

void StrategyReportTable::MoneyCells(double money, double points, bool bold) {
  Line& line = Current();
  line.cells[8] = FormatC("%.2f", money);
  line.cells[9] = FormatC("%.0f", points);
  line.hasMoney = true;
  // The unrounded values are kept so that the next writer formats them itself: -0.004 reads
  // "-0.00" in the cell but still replays as a negative number.
  line.money = money;
  line.points = points;
  line.bold = line.bold || bold;
}

void StrategyReportTable::WriteTexts(const Line& line, StrategyReportWriter& writer) {
  for (int c = 0; c < ColumnCount; ++c)
    if (line.texts & (1u << c)) writer.Cell(c, line.cells[static_cast<std::size_t>(c)]);
}

void StrategyReportTable::WriteNumbers(const Line& line, StrategyReportWriter& writer) {
  if (line.hasVolume) writer.IntCell(line.volume, line.bold);
  if (line.hasMoney) writer.MoneyCells(line.money, line.points, line.bold);
}

// The index must lie between 0 and RowCount() - 1.
void StrategyReportTable::WriteRow(int index, StrategyReportWriter& writer) const {
  const Row& row = rows[static_cast<std::size_t>(index)];
  writer.BeginRow(index);
  WriteTexts(row.main, writer);
  for (std::size_t s = 0; s < row.subRows.size(); ++s) {
    writer.BeginSubRow(static_cast<int>(s));
    WriteTexts(row.subRows[s], writer);
    WriteNumbers(row.subRows[s], writer);
    writer.EndSubRow(static_cast<int>(s));
  }
  // The main line's numbers come after the sub-rows, so the writer must be back on the main line
  // by now; EndSubRow does that by clearing m_subRow.
  WriteNumbers(row.main, writer);
  writer.EndRow(index);
}

void StrategyReportTable::WriteTotals(StrategyReportWriter& writer) const { WriteNumbers(totals, writer); }

void StrategyReportTable::Write(StrategyReportWriter& writer) const {
  writer.BeginTable();
  for (int i = 0; i < RowCount(); ++i) WriteRow(i, writer);
  writer.BeginTotals();
  WriteTotals(writer);
}
