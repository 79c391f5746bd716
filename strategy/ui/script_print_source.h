#pragma once
// What the script editor prints: the script's lines numbered "%03d:" in a
// narrow column, each line wrapped at 80 characters (a tab counts five
// blanks), under the kind and name of the script.
#include <string>
#include <vector>

#include "foundation/print/table_printer_source.h"

class ScriptPrintSource : public TablePrinterSource {
 public:
  ScriptPrintSource(const std::string& text, std::string header);

  std::string GetTitle() override { return "SCRIPT_SOURCE"; }
  int GetColumnCount() override { return 2; }
  int GetColumnWidth(int column) override { return column == 0 ? 10 : 80; }
  Margins GetMargins() override { return {5, 1, 5, 3}; }
  std::string GetPageHeader(int) override { return m_header; }
  std::string GetCellText(int column) override;
  void FirstRow() override { m_row = 0; }
  void NextRow() override { ++m_row; }
  bool HasRow() override { return m_row < m_rows.size(); }
  std::string GetSampleText() override { return "TRange = TRange[1] - (TRange[1] / MyRange) + TrueRange;"; }

  struct Row {
    int number = 0;  // of the text line on its first row, else 0
    std::string text;
  };
  const std::vector<Row>& Rows() const { return m_rows; }

 private:
  std::vector<Row> m_rows;
  std::string m_header;
  std::size_t m_row = 0;
};
