// A wide table printed to a PDF file through the Qt printer and read back
// with pdftotext: the columns past the hundredth are cut, every row is
// printed once and in order, and pages carry their numbers from the second.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/print/table_printer.h"
#include "platform/qt/qt_print_device.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kColumns = 150, kRows = 300;
constexpr const char* kHeader = "Quotes table";

// Column 0 holds the row ("R007"), column c > 0 its number in hexadecimal
// ("63" is column 99, the last one printed; "64" is column 100).
class WideSource : public TablePrinterSource {
 public:
  std::string GetTitle() override { return "WIDE_TABLE"; }
  int GetColumnCount() override { return kColumns; }
  int GetColumnWidth(int column) override { return column == 0 ? 4 : 2; }
  Margins GetMargins() override { return {5, 20, 5, 20}; }
  std::string GetPageHeader(int) override { return kHeader; }
  std::string GetCellText(int column) override { return Cell(m_row, column); }
  void FirstRow() override { m_row = 0; }
  void NextRow() override { ++m_row; }
  bool HasRow() override { return m_row < kRows; }
  std::string GetSampleText() override { return Cell(0, 99); }

  static std::string Cell(int row, int column) {
    return column == 0 ? platform::text::FormatC("R%03d", row) : platform::text::FormatC("%02X", column);
  }

 private:
  int m_row = 0;
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The non-blank lines of each page, split into words.
std::vector<std::vector<std::vector<std::string>>> Pages(const std::string& text) {
  std::vector<std::vector<std::vector<std::string>>> pages(1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    for (std::size_t ff; (ff = line.find('\f')) != std::string::npos; line.erase(0, ff + 1)) {
      if (auto w = Words(line.substr(0, ff)); !w.empty()) pages.back().push_back(w);
      pages.emplace_back();
    }
    if (auto w = Words(line); !w.empty()) pages.back().push_back(w);
  }
  while (!pages.empty() && pages.back().empty()) pages.pop_back();
  return pages;
}

}  // namespace

TEST(TablePrinterPdf, WideTableCutsColumnsAndNumbersPages) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "wide.pdf";
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setOutputFormat(QPrinter::PdfFormat);
  printer->setOutputFileName(QString::fromStdString(file.string()));
  printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));

  WideSource source;
  ASSERT_TRUE(TablePrinter().Print(source, std::make_unique<platform::qt::QtPrintDevice>(std::move(printer))));
  const auto text = testsupport::PdfToText(file);
  ASSERT_TRUE(text) << "pdftotext failed on " << file;

  const auto pages = Pages(*text);
  ASSERT_GE(pages.size(), 3u) << *text;
  std::vector<std::string> row_words;
  for (int c = 0; c < 100; ++c) row_words.push_back(WideSource::Cell(0, c));
  int row = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    ASSERT_FALSE(pages[p].empty());
    std::vector<std::string> header = Words(kHeader);
    if (p > 0) header.push_back(std::to_string(p + 1));  // page 1 carries no number
    EXPECT_EQ(pages[p][0], header);
    ASSERT_GT(pages[p].size(), 1u) << "a page without rows";
    for (std::size_t l = 1; l < pages[p].size(); ++l, ++row) {
      row_words[0] = WideSource::Cell(row, 0);
      ASSERT_EQ(pages[p][l], row_words) << "line " << l;
    }
  }
  EXPECT_EQ(row, kRows);
}
