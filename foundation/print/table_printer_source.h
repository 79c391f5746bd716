#pragma once
// What a TablePrinter prints: the job's name, the columns and margins, a
// header per page and the rows, cell by cell. Implemented by the windows
// that print (the news view, the script editor).
#include <string>

class TablePrinterSource {
 public:
  struct Margins {
    int left = 0;    // character cells
    int top = 0;     // lines
    int right = 0;   // character cells
    int bottom = 0;  // lines
  };

  virtual ~TablePrinterSource() = default;

  // The print job's document name.
  virtual std::string GetTitle() = 0;
  virtual int GetColumnCount() = 0;
  // In character cells.
  virtual int GetColumnWidth(int column) = 0;
  virtual Margins GetMargins() = 0;
  // The text at the top of the page (pages count from 1).
  virtual std::string GetPageHeader(int page) = 0;
  // The text of a cell of the current row. Asked once per printed column,
  // left to right, so a source may produce the row as it goes.
  virtual std::string GetCellText(int column) = 0;
  virtual void FirstRow() = 0;
  virtual void NextRow() = 0;
  virtual bool HasRow() = 0;
  // A text whose average character width must fit the page's character
  // cell; empty: no such check.
  virtual std::string GetSampleText() = 0;
};
