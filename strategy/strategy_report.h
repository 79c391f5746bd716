#pragma once
// The performance report of a strategy: every trade of its position book,
// rendered through a writer (the screen view and the HTML file are writers;
// tools keep the texts). Columns: 0 "#", 1 type, 2 name, 3 signal, 4 date,
// 5 time, 6 price, 7 volume, 8 profit money, 9 profit points.
#include <array>
#include <string>
#include <vector>

#include "strategy/trade_records.h"

class StrategyReportWriter {
 public:
  static constexpr int ColumnCount = 10;
  virtual ~StrategyReportWriter() = default;

  virtual void Cell(int column, const std::string& text) = 0;
  virtual void BeginRow(int index) { m_rowNumber = index + 1; }
  virtual void EndRow(int index) {}
  virtual void BeginSubRow(int index) { m_subRow = true; }
  virtual void EndSubRow(int index) { m_subRow = false; }
  virtual void BeginTable() {}
  virtual void BeginTotals() {}
  // Column 7.
  virtual void IntCell(int value, bool bold) = 0;
  // Columns 8 (money, two decimals) and 9 (points, no decimals).
  virtual void MoneyCells(double money, double points, bool bold) = 0;

  // The title of a column as shown.
  static std::string ColumnTitle(int column);
  // What a trade prints in column 0 (0 in the totals row).
  int RowNumber() const { return m_rowNumber; }
  bool InSubRow() const { return m_subRow; }
  // The factors trade rows scale each closing pair's profit by.
  const MoneyConverter& Converter() const { return m_converter; }
  void SetConverter(const MoneyConverter& converter) { m_converter = converter; }

 protected:
  int m_rowNumber = 0;
  bool m_subRow = false;
  MoneyConverter m_converter;
};

// Every entry of the book as a row (what closed it as sub-rows), then the
// totals: the traded volume and the summary. Rows are scaled as the
// summary is, by the book's LotFactor and 1 / pip.
void WriteStrategyReport(const PositionBook& book, StrategyReportWriter& writer);

// The report window's title, also its page title when saved and the caption
// of what is said instead of a report that has no result yet.
std::string PerformanceReportCaption();

// A writer that keeps the texts of the cells, and what it was given beyond
// them, so that the report can be written again through another writer
// (a window keeps its own copy of a book that the next run replaces).
class StrategyReportTable : public StrategyReportWriter {
 public:
  struct Line {
    std::array<std::string, ColumnCount> cells;
    bool bold = false;
    unsigned texts = 0;  // bit c: column c was given as a text
    bool hasVolume = false;
    int volume = 0;
    bool hasMoney = false;
    double money = 0;
    double points = 0;
  };
  struct Row {
    Line main;
    std::vector<Line> subRows;
  };

  void Cell(int column, const std::string& text) override;
  void BeginRow(int index) override;
  void BeginSubRow(int index) override;
  void BeginTotals() override;
  void IntCell(int value, bool bold) override;
  void MoneyCells(double money, double points, bool bold) override;

  // Row `index` through `writer`: BeginRow, its cells, its sub-rows, its
  // money cells, EndRow, as the book wrote it.
  void WriteRow(int index, StrategyReportWriter& writer) const;
  // The totals' volume and money cells (the caller starts the line).
  void WriteTotals(StrategyReportWriter& writer) const;
  // The whole report, as WriteStrategyReport wrote it.
  void Write(StrategyReportWriter& writer) const;
  int RowCount() const { return static_cast<int>(rows.size()); }

  std::vector<Row> rows;
  Line totals;

 private:
  Line& Current();
  static void WriteTexts(const Line& line, StrategyReportWriter& writer);
  static void WriteNumbers(const Line& line, StrategyReportWriter& writer);
  bool m_inTotals = false;
};
