/*
 * Prints small tables through TablePrinter onto a recording device and compares the recorded calls
 * with positions worked out by hand. GridSource supplies cells that name their own row and column,
 * so the drawn text shows where the source stood when a cell was asked for. PrintJob configures
 * the device, hands it over and returns the result with a copy of the calls, which Job then
 * filters into document steps or calls of one kind. The last test takes the other way in, where
 * the device comes from the print dialog.
 */
#include "foundation/print/table_printer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/print/recording_print_device.h"

namespace {

using platform::print::PrintCall;
using platform::print::RecordingPrintDevice;
using platform::print::TextAlign;
using Kind = PrintCall::Kind;

// Rows of "r<row>c<column>" cells; remembers which cells were asked for.
class GridSource : public TablePrinterSource {
 public:
  GridSource(std::vector<int> widths, int rows) : m_widths(std::move(widths)), m_rows(rows) {}

  std::string sample;
  // Left, top, right and bottom: the sides count in character cells, the top and bottom in lines.
  Margins margins{5, 1, 5, 3};
  std::vector<int> asked_columns;  // of GetCellText, every row

  std::string GetTitle() override { return "GRID"; }
  int GetColumnCount() override { return static_cast<int>(m_widths.size()); }
  int GetColumnWidth(int column) override { return m_widths.at(column); }
  Margins GetMargins() override { return margins; }
  std::string GetPageHeader(int page) override { return "Header"; }
  std::string GetCellText(int column) override {
    asked_columns.push_back(column);
    return "r" + std::to_string(m_row) + "c" + std::to_string(column);
  }
  void FirstRow() override { m_row = 0; }
  void NextRow() override { ++m_row; }
  bool HasRow() override { return m_row < m_rows; }
  std::string GetSampleText() override { return sample; }

 private:
  std::vector<int> m_widths;
  int m_rows;
  // Before FirstRow even a table of zero rows answers HasRow with true, since -1 < 0; the printer
  // has to call FirstRow before it asks.
  int m_row = -1;
};

// Widths 10, 20, 5 with margins 5 and 5 and gaps of 2: a line is
// 10 + 10 + 20 + 5 + 2 x 2 = 49 cells; on a page 4900 units wide a cell is
// 100 units and a line 229 (100 x 2.3, truncated).
constexpr int kPageWidth = 4900, kPageHeight = 7000;
// 2.3 has no exact double, so 100 x 2.3 comes out just under 230 and the cast drops it to 229.
// Rounding instead would move the y positions expected in these tests.
constexpr int kCell = 100, kLine = 229;

struct Job {
  bool ok = false;
  std::vector<PrintCall> calls;

  std::vector<Kind> Steps() const {
    std::vector<Kind> steps;
    for (const PrintCall& c : calls)
      if (c.kind == Kind::StartDoc || c.kind == Kind::StartPage || c.kind == Kind::EndPage ||
          c.kind == Kind::EndDoc || c.kind == Kind::AbortDoc)
        steps.push_back(c.kind);
    return steps;
  }
  std::vector<PrintCall> Of(Kind kind) const {
    std::vector<PrintCall> out;
    for (const PrintCall& c : calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

// Prints on a recording device, set up first by `setup`.
template <typename Setup>
Job PrintJob(TablePrinterSource& source, Setup setup, int width = kPageWidth, int height = kPageHeight) {
  auto device = std::make_unique<RecordingPrintDevice>(width, height);
  setup(*device);
  // Taken before the move below: Print receives ownership of the device, and the shared list stays
  // readable afterwards.
  const auto calls = device->SharedCalls();
  Job job;
  job.ok = TablePrinter().Print(source, std::move(device));
  job.calls = *calls;
  return job;
}
Job PrintJob(TablePrinterSource& source) {
  return PrintJob(source, [](RecordingPrintDevice&) {});
}

}  // namespace

TEST(TablePrinter, LaysOutHeaderRuleAndCells) {
  GridSource source({10, 20, 5}, 1);
  const Job job = PrintJob(source);
  ASSERT_TRUE(job.ok);

  std::vector<std::string> drawn;
  for (const PrintCall& c : job.calls) {
    switch (c.kind) {
      case Kind::StartDoc: drawn.push_back("doc " + c.text); break;
      case Kind::SelectFont:
        drawn.push_back("font " + c.font.face + " " + std::to_string(c.font.height) + "x" +
                        std::to_string(c.font.width) + " " + std::to_string(c.font.weight));
        break;
      case Kind::Text:
        drawn.push_back((c.align == TextAlign::Right ? "right " : "text ") + std::to_string(c.x) + "," +
                        std::to_string(c.y) + " " + c.text);
        break;
      case Kind::Line:
        drawn.push_back("line " + std::to_string(c.x) + "," + std::to_string(c.y) + "-" + std::to_string(c.x2) +
                        "," + std::to_string(c.y2));
        break;
      case Kind::Measure: drawn.push_back("measure"); break;
      default: break;
    }
  }
  const int top = 1 * kLine, left = 5 * kCell, right = kPageWidth - 5 * kCell;
  // Integer steps: the rule is at 229 + 687 / 2 = 572, the half unit dropped, and the first row at
  // 229 + 687 = 916.
  const int rule = top + 3 * kLine / 2, row = top + 3 * kLine;
  EXPECT_EQ(drawn, (std::vector<std::string>{
                       "doc GRID",
                       "font Times New Roman 229x100 400",
                       "text " + std::to_string(left) + "," + std::to_string(top) + " Header",
                       "line " + std::to_string(left) + "," + std::to_string(rule) + "-" + std::to_string(right) +
                           "," + std::to_string(rule),
                       "text 500," + std::to_string(row) + " r0c0",
                       "text 1700," + std::to_string(row) + " r0c1",  // 500 + (10 + 2) x 100
                       "text 3900," + std::to_string(row) + " r0c2",  // 1700 + (20 + 2) x 100
                   }));
}

// Rows start 4 lines down (top margin 1, rule band 3) and a page ends when a
// row reaches 7000 - 3 lines: (6313 - 916) / 229 = 23.6, so 24 rows a page.
TEST(TablePrinter, BreaksPagesAndNumbersThemFromTheSecond) {
  // The 24th row of a page starts at 916 + 23 x 229 = 6183, still above 6313; the next would start
  // at 6412, so it opens a new page. Fifty rows therefore split into 24, 24 and 2.
  GridSource source({10, 20, 5}, 50);
  const Job job = PrintJob(source);
  ASSERT_TRUE(job.ok);

  std::vector<std::vector<std::string>> pages;  // texts per page
  std::vector<std::vector<int>> numbers;        // page-number texts: number, x, y
  for (const PrintCall& c : job.calls) {
    // A page start opens a new entry, and the texts that follow go into the latest one; this
    // relies on a page being started before anything is drawn.
    if (c.kind == Kind::StartPage) {
      pages.emplace_back();
      numbers.emplace_back();
    }
    if (c.kind != Kind::Text) continue;
    if (c.align == TextAlign::Right) {
      numbers.back() = {std::stoi(c.text), c.x, c.y};
      continue;
    }
    pages.back().push_back(c.text);
  }
  EXPECT_EQ(job.Steps(), (std::vector<Kind>{Kind::StartDoc, Kind::StartPage, Kind::EndPage, Kind::StartPage, Kind::EndPage,
                                      Kind::StartPage, Kind::EndPage, Kind::EndDoc}));
  ASSERT_EQ(pages.size(), 3u);
  const std::size_t rows_per_page[] = {24, 24, 2};
  int row = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    // A header and three cells per row: 73 texts on a full page, 7 on the last. It is an ASSERT
    // because the next line reads the first text.
    ASSERT_EQ(pages[p].size(), 1 + 3 * rows_per_page[p]) << "page " << p + 1;
    EXPECT_EQ(pages[p][0], "Header");
    // The row count runs on across pages, so a row lost or printed twice at a page break shifts
    // the names after it.
    for (std::size_t i = 1; i < pages[p].size(); i += 3, ++row)
      EXPECT_EQ(pages[p][i], "r" + std::to_string(row) + "c0");
  }
  EXPECT_EQ(row, 50);
  EXPECT_TRUE(numbers[0].empty()) << "page 1 carries no number";
  EXPECT_EQ(numbers[1], (std::vector<int>{2, kPageWidth - 5 * kCell, kLine}));
  EXPECT_EQ(numbers[2], (std::vector<int>{3, kPageWidth - 5 * kCell, kLine}));
}

TEST(TablePrinter, PrintsOnlyTheFirstHundredColumns) {
  // Were the 50 cut columns counted in the line, it would have 150 + 298 + 10 = 458 cells and the
  // font width would be 10 instead of 15.
  GridSource source(std::vector<int>(150, 1), 2);
  const Job job = PrintJob(source);
  ASSERT_TRUE(job.ok);
  std::vector<int> expected;
  for (int row = 0; row < 2; ++row)
    for (int c = 0; c < 100; ++c) expected.push_back(c);
  EXPECT_EQ(source.asked_columns, expected);
  // 100 columns of 1 cell, 99 gaps of 2, margins 10: 308 cells.
  EXPECT_EQ(job.Of(Kind::SelectFont).at(0).font.width, kPageWidth / 308);
}

TEST(TablePrinter, SourceWithoutRowsGivesAnEmptyDocument) {
  // FirstRow leaves HasRow false at once, so no page is opened, yet the job counts as a success.
  GridSource source({10}, 0);
  const Job job = PrintJob(source);
  EXPECT_TRUE(job.ok);
  EXPECT_EQ(job.Steps(), (std::vector<Kind>{Kind::StartDoc, Kind::EndDoc}));
}

// The sample's average character must be narrower than a cell of the line
// (average x 49 < 4900): the cell shrinks one unit at a time until it is.
TEST(TablePrinter, SampleTextShrinksTheCharacterCell) {
  struct Case {
    const char* sample;
    int width_percent;
    std::vector<int> measured;  // cell widths tried
    int cell;
  };
  const Case cases[] = {
      {"", 100, {}, 100},             // no sample: no measuring
      {"Wide", 50, {100}, 100},       // fits at once
      {"Wide", 100, {100, 99}, 99},   // exactly the page is not less than it
      {"Широ", 150, {}, 66},          // 1.5 x cell < 100 from 66 on; characters, not bytes
  };
  // At 100% the average equals the cell: 100 x 49 = 4900 is not below the page width, 99 x 49 =
  // 4851 is. At 150% a cell of 67 still gives an average of at least 100, while 66 gives 99 and
  // fits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample + std::string(" at ") + std::to_string(c.width_percent) + "%");
    GridSource source({10, 20, 5}, 1);
    source.sample = c.sample;
    const Job job = PrintJob(source, [&](RecordingPrintDevice& d) { d.SetWidthPercent(c.width_percent); });
    ASSERT_TRUE(job.ok);
    std::vector<int> measured;
    for (const PrintCall& m : job.Of(Kind::Measure)) {
      measured.push_back(m.font.width);
      EXPECT_EQ(m.font.height, static_cast<int>(m.font.width * 2.3));
      EXPECT_EQ(m.text, c.sample);
    }
    if (!c.measured.empty()) {
      EXPECT_EQ(measured, c.measured);
    }
    if (c.width_percent == 150) {
      EXPECT_EQ(measured.size(), 35u);  // 100 down to 66
    }
    const auto font = job.Of(Kind::SelectFont).at(0).font;
    EXPECT_EQ(font.width, c.cell);
    EXPECT_EQ(font.height, static_cast<int>(c.cell * 2.3));
  }
}

// A line far wider than the page (or a source with no width at all) still
// gets a cell of one unit, and a sample that never fits stops the shrinking
// there instead of looping on.
TEST(TablePrinter, CellNeverFallsBelowOneUnit) {
  // The line has 5000 + 198 + 10 = 5208 cells on 1000 units, so the division gives 0 and the cell
  // is raised to 1. At 400% the sample cannot fit even then, and the one measurement ends the
  // search.
  GridSource wide(std::vector<int>(100, 50), 3);
  wide.sample = "WWW";
  const Job job = PrintJob(wide, [](RecordingPrintDevice& d) { d.SetWidthPercent(400); }, 1000, 1000);
  EXPECT_TRUE(job.ok);
  EXPECT_EQ(job.Of(Kind::SelectFont).at(0).font.width, 1);
  EXPECT_EQ(job.Of(Kind::Measure).size(), 1u);

  // With no columns and no margins the line has no cells to divide the page by; the whole page
  // width is expected as the cell.
  GridSource empty({}, 1);
  empty.margins = {0, 0, 0, 0};
  const Job none = PrintJob(empty);
  EXPECT_TRUE(none.ok);
  EXPECT_EQ(none.Of(Kind::SelectFont).at(0).font.width, kPageWidth);
}

TEST(TablePrinter, FailuresAbortTheJob) {
  struct Case {
    const char* what;
    std::function<void(RecordingPrintDevice&)> setup;
    std::vector<Kind> steps;
  };
  using K = Kind;
  // A refused call is itself recorded, so it stands before the AbortDoc that follows it. A refused
  // EndDoc is the exception: the job fails without an abort after it.
  const Case cases[] = {
      {"document refused", [](RecordingPrintDevice& d) { d.FailStartDoc(); }, {K::StartDoc, K::AbortDoc}},
      {"second page refused", [](RecordingPrintDevice& d) { d.FailStartPage(2); },
       {K::StartDoc, K::StartPage, K::EndPage, K::StartPage, K::AbortDoc}},
      {"first page end refused", [](RecordingPrintDevice& d) { d.FailEndPage(1); },
       {K::StartDoc, K::StartPage, K::EndPage, K::AbortDoc}},
      {"last page end refused", [](RecordingPrintDevice& d) { d.FailEndPage(3); },
       {K::StartDoc, K::StartPage, K::EndPage, K::StartPage, K::EndPage, K::StartPage, K::EndPage, K::AbortDoc}},
      {"document end refused", [](RecordingPrintDevice& d) { d.FailEndDoc(); },
       {K::StartDoc, K::StartPage, K::EndPage, K::StartPage, K::EndPage, K::StartPage, K::EndPage, K::EndDoc}},
  };
  for (const Case& c : cases) {
    GridSource source({10, 20, 5}, 50);
    const Job job = PrintJob(source, c.setup);
    EXPECT_FALSE(job.ok) << c.what;
    EXPECT_EQ(job.Steps(), c.steps) << c.what;
  }
}

TEST(TablePrinter, AsksThePrintDialogForThePrinter) {
  GridSource source({10}, 3);
  EXPECT_FALSE(TablePrinter().Print(source)) << "no GUI: the default dialog answers Cancel";

  std::shared_ptr<const std::vector<PrintCall>> calls;
  // The factory runs only when the dialog is asked; it stores the call list outside because the
  // device itself goes to the printer.
  auto dialog = std::make_shared<platform::print::ScriptedPrintDialog>([&] {
    auto device = std::make_unique<RecordingPrintDevice>(kPageWidth, kPageHeight);
    calls = device->SharedCalls();
    return device;
  });
  // The handler is shared by the whole process, so the one replaced here is put back at the end.
  const auto previous = platform::print::SetPrintDialogHandler(dialog);
  EXPECT_TRUE(TablePrinter().Print(source));
  platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>());
  EXPECT_FALSE(TablePrinter().Print(source)) << "Cancel";
  platform::print::SetPrintDialogHandler(previous);

  EXPECT_EQ(dialog->Asked(), 1);
  ASSERT_TRUE(calls);
  EXPECT_EQ(calls->front().kind, Kind::StartDoc);
  EXPECT_EQ(calls->front().text, "GRID");
  EXPECT_EQ(calls->back().kind, Kind::EndDoc);
}
