#pragma once
// Prints the rows of a TablePrinterSource in fixed-width columns on a
// printer chosen in the print dialog. One Times New Roman font is sized so
// that the widest line (margins, columns and the gaps between them) fills
// the printable width; every page gets the source's header and a rule, and
// pages from the second on carry their number at the right of the header.
#include <array>
#include <memory>
#include <string>

#include "foundation/print/table_printer_source.h"
#include "platform/print/print_device.h"

class TablePrinter {
 public:
  static constexpr int kMaxColumns = 100;  // columns beyond are not printed
  static constexpr const char* kFace = "Times New Roman";

  TablePrinter();
  ~TablePrinter();
  TablePrinter(const TablePrinter&) = delete;
  TablePrinter& operator=(const TablePrinter&) = delete;

  // Shows the print dialog; Cancel prints nothing and gives false. Otherwise
  // prints every row and gives true when the job ran to its end.
  bool Print(TablePrinterSource& source);
  // The same on a printer already chosen.
  bool Print(TablePrinterSource& source, std::unique_ptr<platform::print::PrintDevice> printer);

 private:
  void Layout();
  void SizeFont();
  void NewPage();
  void PrintRow();
  void Finish();

  TablePrinterSource* m_source = nullptr;
  int m_gap = 2;       // between columns, character cells
  int m_ruleBand = 3;  // the header's rule band, lines
  TablePrinterSource::Margins m_margins;
  int m_columns = 0;
  std::array<int, kMaxColumns> m_widths{};
  int m_lineWidth = 0;  // character cells of a whole line
  int m_charWidth = 0;  // device units
  int m_lineHeight = 0;
  int m_printableWidth = 0;
  int m_printableHeight = 0;
  int m_page = 0;
  int m_y = 0;
  int m_x = 0;
  bool m_ok = false;
  bool m_newPage = true;
  bool m_pageOpen = false;
  std::unique_ptr<platform::print::PrintDevice> m_dc;
  platform::print::FontSpec m_font;
};
