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

StrategyReportTable::Line& StrategyReportTable::Current() {
  if (m_inTotals || rows.empty()) return totals;
  Row& row = rows.back();
  return m_subRow && !row.subRows.empty() ? row.subRows.back() : row.main;
}

void StrategyReportTable::Cell(int column, const std::string& text) {
  if (column >= 0 && column < ColumnCount) Current().cells[static_cast<std::size_t>(column)] = text;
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
  line.bold = line.bold || bold;
}

void StrategyReportTable::MoneyCells(double money, double points, bool bold) {
  Line& line = Current();
  line.cells[8] = FormatC("%.2f", money);
  line.cells[9] = FormatC("%.0f", points);
  line.bold = line.bold || bold;
}
