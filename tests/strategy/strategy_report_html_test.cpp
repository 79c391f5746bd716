// The performance report's HTML file: byte for byte against a golden file,
// red and bold cells, sub-rows after the main cells, escaped script texts,
// the same page from the book and from a kept copy, and saving.
#include <gtest/gtest.h>


#include "platform/text/text.h"
#include "strategy/position_book.h"
#include "strategy/script_host_ui.h"
#include "strategy/strategy_report_html.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

namespace {

constexpr MoneyConverter kHtmlConverter{100000, 10000};
constexpr const char* kHtmlTitle = "Отчет о доходности торговой стратегии";
constexpr const char* kHtmlSite = "http://www.example.com";

std::unique_ptr<StrategyEntry> HtmlEntry(bool isLong, const std::string& name, const std::string& signal, int hour,
                                         double price, int quantity) {
  return std::make_unique<StrategyEntry>(isLong, name, signal, hour, OleDateTime(2024, 3, 5, hour, 30, 0), price,
                                         quantity);
}

// A long of 2 closed by two exits (a gain, then a loss), a losing short and
// the long that reversed it, still open.
void FillReportBook(PositionBook& book) {
  book.OpenLong(HtmlEntry(true, "A", "S1", 9, 1.1000, 2), false, false);
  book.ExitLong(std::make_unique<StrategyExit>(true, "X1", "S1", 10, OleDateTime(2024, 3, 5, 10, 30, 0), 1.1020, 1, ""),
                false, false);
  book.ExitLong(std::make_unique<StrategyExit>(true, "X2", "S1", 11, OleDateTime(2024, 3, 5, 11, 30, 0), 1.0990, 0, ""),
                false, false);
  book.OpenShort(HtmlEntry(false, "B", "S2", 12, 1.1000, 1), false, false);
  book.OpenLong(HtmlEntry(true, "C", "S1", 13, 1.1030, 1), false, false);
}

std::string PageOf(const PositionBook& book, const std::string& strategy) {
  StrategyReportHtml html(kHtmlTitle, strategy, kHtmlSite);
  WriteStrategyReport(book, html);
  return html.Finish();
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(StrategyReportHtml, PageEqualsTheGoldenFile) {
  PositionBook book(1, kHtmlConverter);
  FillReportBook(book);
  const std::string page = PageOf(book, "TREND");
  // The golden file is UTF-8 here; the saved file is its windows-1251 form.
  EXPECT_EQ(page, testsupport::ReadFile(testsupport::DataDir() / "strategy" / "performance_report.html"));

  // CR LF only, and no break after the last line.
  EXPECT_EQ(Occurrences(page, "\n"), Occurrences(page, "\r\n"));
  EXPECT_EQ(page.substr(page.size() - 9), "\r\n</html>");
  // The heading's links: the product page and the site's home page.
  EXPECT_NE(page.find("<a HREF=\"http://www.example.com/qv2005.php\">"), std::string::npos);
  EXPECT_NE(page.find("<a HREF=\"http://www.example.com/\"><b>"), std::string::npos);
}

TEST(StrategyReportHtml, CellsOfTheRows) {
  PositionBook book(1, kHtmlConverter);
  FillReportBook(book);
  const std::string page = PageOf(book, "TREND");

  // The long's row: its main cells and summed money, then the dotted
  // sub-rows of its two exits, then the row's end.
  const std::string longRow =
      "<td style=\"border-top-style: solid\">2</td>\r\n"
      "<td style=\"border-top-style: solid;\">100.00</td><td style=\"border-top-style: solid;\">10</td>"
      "<tr>\r\n<td style=\"border-top-style: none;border-right-style:solid;\">&nbsp;</td>\r\n"
      "<td style=\"border-top-style: dotted\">ВЫХОД</td>\r\n";
  EXPECT_NE(page.find(longRow), std::string::npos);
  const std::string lossPair =
      "<td style=\"border-top-style: dotted\">1</td><td style=\"border-top-style: dotted;color: #FF0000;\">-100.00</td>"
      "<td style=\"border-top-style: dotted;color: #FF0000;\">-10</td></tr>\r\n</tr>\r\n";
  EXPECT_NE(page.find(lossPair), std::string::npos);

  // The totals: seven empty cells (the first one too), then bold, red when
  // negative; the dotted pairs' money adds up to it.
  const std::string totals =
      "<td style=\"border-top-style: solid\"><B>4</B></td>"
      "<td style=\"border-top-style: solid;color: #FF0000;\"><B>-200.00</B></td>"
      "<td style=\"border-top-style: solid;color: #FF0000;\"><B>-20</B></td></tr>\r\n</table>";
  EXPECT_NE(page.find(totals), std::string::npos);
  StrategyReportTable table;
  WriteStrategyReport(book, table);
  double pairs = 0;
  for (const auto& row : table.rows)
    for (const auto& sub : row.subRows) pairs += sub.money;
  EXPECT_DOUBLE_EQ(pairs, table.totals.money);
  EXPECT_EQ(Occurrences(page, "<td style=\"border-top-style: solid;border-right-style:none;\">&nbsp;</td>\r\n"), 7u);
}

TEST(StrategyReportHtml, ScriptTextsAreEscaped) {
  PositionBook book(1, kHtmlConverter);
  book.OpenLong(HtmlEntry(true, "<b>&", "S\"1", 9, 1.1000, 1), false, false);
  book.ExitLong(std::make_unique<StrategyExit>(true, "x<y", "S\"1", 10, OleDateTime(2024, 3, 5, 10, 30, 0), 1.1010, 0, ""),
                false, false);
  const std::string page = PageOf(book, "A&B<i>");
  EXPECT_NE(page.find(">&lt;b&gt;&amp;</td>"), std::string::npos);
  EXPECT_NE(page.find(">S&quot;1</td>"), std::string::npos);
  EXPECT_NE(page.find(">x&lt;y</td>"), std::string::npos);
  EXPECT_NE(page.find("<b>A&amp;B&lt;i&gt;</b>"), std::string::npos);
  EXPECT_EQ(page.find("<b>&"), std::string::npos);
  EXPECT_EQ(page.find("<i>"), std::string::npos);
  EXPECT_EQ(page.find("x<y"), std::string::npos);
}

TEST(StrategyReportHtml, KeptCopyWritesTheSamePage) {
  struct Case {
    const char* what;
    bool trades;
  };
  for (const Case& c : {Case{"trades", true}, Case{"no trades", false}}) {
    SCOPED_TRACE(c.what);
    PositionBook book(1, kHtmlConverter);
    if (c.trades) FillReportBook(book);
    StrategyReportTable table;
    WriteStrategyReport(book, table);
    StrategyReportHtml html(kHtmlTitle, "TREND", kHtmlSite);
    table.Write(html);
    EXPECT_EQ(html.Finish(), PageOf(book, "TREND"));
  }
}

TEST(StrategyReportHtml, SavesWholeOrReportsWhy) {
  PositionBook book(1, kHtmlConverter);
  FillReportBook(book);
  StrategyReportTable table;
  WriteStrategyReport(book, table);
  testsupport::TempDir dir;
  const auto path = dir.path() / "report.html";
  std::string error;
  ASSERT_TRUE(SaveStrategyReportHtml(table, path, kHtmlTitle, "TREND", error)) << error;
  EXPECT_EQ(testsupport::ReadFile(path), platform::text::ToCp1251(PageOf(book, "TREND")));

  // A missing folder: the reason, and nothing written.
  const auto missing = dir.path() / "none" / "report.html";
  EXPECT_FALSE(SaveStrategyReportHtml(table, missing, kHtmlTitle, "TREND", error));
  EXPECT_NE(error.find(missing.string()), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The chart's command hands the host interface a copy of the last run's
// trades, which stays whole when the next run replaces the book.
TEST(StrategyReportHtml, StrategyShowsACopyOfItsTrades) {
  struct Keeper : ScriptHostUi {
    std::vector<std::pair<std::string, StrategyReportTable>> shown;
    void ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& report) override {
      shown.emplace_back(strategy, report);
    }
  } keeper;
  ScriptHostUi* previous = Gpp_SetScriptHostUi(&keeper);
  strategy_test::StrategyRun run(strategy_test::FlatBars({1.1000, 1.1010, 1.1030, 1.1020}));
  run.strategy.showPerformanceReport();  // no run yet: no book, nothing shown
  run.Signal("S", "If CurrentBar = 1 Then Buy (\"A\"); If CurrentBar = 3 Then ExitLong (\"X\");").Run();
  run.strategy.showPerformanceReport();
  run.Run();  // a new book
  Gpp_SetScriptHostUi(previous);
  ASSERT_EQ(keeper.shown.size(), 1u);
  EXPECT_EQ(keeper.shown[0].first, "TEST");
  const StrategyReportTable& table = keeper.shown[0].second;
  ASSERT_EQ(table.RowCount(), 1);
  EXPECT_EQ(table.rows[0].main.cells[2], "A");
  EXPECT_EQ(table.totals.cells[8], "300.00");
}

}  // namespace
