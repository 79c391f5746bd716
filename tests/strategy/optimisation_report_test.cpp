// The optimisation report: columns, sorting as doubles with ties in pass
// order, the text and HTML files byte for byte, and saving by extension.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/text/text.h"
#include "strategy/optimisation_report.h"
#include "tests/support/test_support.h"

namespace {

// Accepts every binding and runs nothing. The grid needs a target to step through its values,
// while the figures come from the test itself.
class ReportInputs : public OptimisationTarget {
 public:
  bool BindInput(const std::string&, const std::string&, double, bool) override { return true; }
  bool BindInputText(const std::string&, const std::string&, const std::string&) override { return true; }
  bool RunPass(ProfitSummary&) override { return true; }
};

// Four passes of S1.LEN over 5..20:5 with these profits.
OptimizationGrid ReportGrid(const std::vector<double>& profits) {
  ReportInputs target;
  OptimizationGrid grid;
  grid.Build({{"S1", "LEN", "5..20:5"}}, target);
  // Reset puts the grid on its first value and must come before the first RecordPass.
  grid.Reset(target);
  for (std::size_t i = 0; i < profits.size(); ++i) {
    // Points are ten times the money and the trade count is the index plus 2, so the columns
    // differ and a swapped one is noticed: the first pass of profit 9 gets 90 points and 2 trades.
    grid.RecordPass({profits[i], profits[i] * 10, static_cast<std::int32_t>(i + 2)});
    // Advance returns false after the last value. With fewer profits than the four values the loop
    // simply ends early, leaving a grid with only some of its passes recorded.
    if (!grid.Advance(target)) break;
  }
  return grid;
}

std::vector<std::string> ReportColumn(const OptimizationReport& report, int column) {
  // Reads the cells in the report's current row order, so a column shows the effect of the last
  // sort.
  std::vector<std::string> cells;
  for (int r = 0; r < report.RowCount(); ++r) cells.push_back(report.Cell(r, column));
  return cells;
}

TEST(OptimizationReport, SortsAsNumbersWithTiesInPassOrder) {
  // As text "9" would rank above "100"; as numbers 100 comes first. The two 9s, passes 1 and 4,
  // are the tie.
  const OptimizationGrid grid = ReportGrid({9, -20, 100, 9});
  OptimizationReport report("OPT", grid);
  ASSERT_EQ(report.ColumnCount(), 5);
  EXPECT_EQ(report.Header(4), "S1.LEN");
  EXPECT_EQ(ReportColumn(report, 0), (std::vector<std::string>{"3", "1", "4", "2"}));  // by profit; 9 and 9 in pass order
  EXPECT_EQ(ReportColumn(report, 4), (std::vector<std::string>{"15", "5", "20", "10"}));
  // Sorting by the pass number runs upwards, while the profit order above and the trade count
  // below run from the highest down.
  report.Sort(0);
  EXPECT_EQ(ReportColumn(report, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
  report.Sort(3);
  EXPECT_EQ(ReportColumn(report, 3), (std::vector<std::string>{"5", "4", "3", "2"}));

  // No pass recorded: no columns, no rows.
  ReportInputs target;
  OptimizationGrid empty;
  empty.Build({{"S1", "LEN", "5..20:5"}}, target);
  OptimizationReport none("OPT", empty);
  EXPECT_EQ(none.ColumnCount(), 0);
  EXPECT_EQ(none.RowCount(), 0);
}

TEST(OptimizationReport, TextAndHtmlFiles) {
  // The grid is a temporary that ends with this statement, yet the report is used to the end of
  // the test, so the report has to take over what it needs in its constructor.
  OptimizationReport report("OPT", ReportGrid({1.5, -2}));
  // Cells are split by tabs and rows by CR LF, with no line break after the last row.
  EXPECT_EQ(report.Text(), "#\tДоход$\tВ пунктах\tСделок\tS1.LEN\r\n1\t1.5\t15\t2\t5\r\n2\t-2\t-20\t3\t10");
  const std::string html = report.Html("Результаты оптимизации торговой стратегии", "http://site");
  // Negative profit and points get a red style, as -2 and -20 do here; the other cells stay plain.
  // The expected string is in the source's encoding, although the page declares windows-1251: the
  // conversion happens on saving.
  const std::string golden =
      "<html>\r\n"
      "<head>\t\t\t  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\t\t\t  "
      "<style>td{font-family :\"MS Sans Serif\";font-size:10Pt;border-style:none;\t\t\t  "
      "border-top-style:solid;border-right-style:solid;}\t\t\t  </style>\r\n"
      "<title>Результаты оптимизации торговой стратегии</title></head>\r\n<body>\r\n"
      "<table border=\"0\" width=\"100%\" ><tr><td width=\"8%\" style=\"border-style:none;\">Стратегия:</td>"
      "<td width=\"11%\" style=\"border-style:none;\"> <b>OPT</b>&nbsp;</td><td width=\"81%\" "
      "style=\"border-style:none;\"><table border=\"0\" width=\"100%\"><tr><td width=\"100%\" "
      "style=\"border-style:none;\"><p align=\"right\"><a HREF=\"http://site/qv2005.php\">Velmora</a></td></tr>"
      "<tr><td width=\"100%\" style=\"border-style:none;\"><p align=\"right\"><a HREF=\"http://site\"><b>"
      "Дилинговый центр Forex Halvex</b></a></td></tr></table></td></tr></table>&nbsp;\r\n"
      "<table border=\"1\" cellspacing=\"0\" bordercolor=\"silver\" style=\"border-style:none;\">\r\n<tr>\r\n"
      "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"7%\"><B>#</B></td>\r\n"
      "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"19%\"><B>Доход$</B></td>\r\n"
      "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"19%\"><B>В пунктах</B></td>\r\n"
      "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"13%\"><B>Сделок</B></td>\r\n"
      "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"39%\"><B>S1.LEN</B></td>\r\n</tr>\r\n"
      "<tr>\r\n<td>1</td><td>1.5</td><td>15</td><td>2</td><td>5</td></tr>\r\n"
      "<tr>\r\n<td>2</td><td style=\"color: #FF0000;\">-2</td><td style=\"color: #FF0000;\">-20</td><td>3</td>"
      "<td>10</td></tr>\r\n</table>\r\n</body>\r\n</html>";
  EXPECT_EQ(html, golden);

  testsupport::TempDir dir;
  std::string error;
  // The upper-case extension still selects the text format.
  ASSERT_TRUE(report.Save(dir.path() / "R.TXT", "T", "http://site", error));
  // The file holds CP1251 bytes, so the expected text is converted before comparing.
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "R.TXT"), platform::text::ToCp1251(report.Text()));
  // Every other extension writes the HTML (a .htm too).
  ASSERT_TRUE(report.Save(dir.path() / "r.htm", "T", "http://site", error));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "r.htm"), platform::text::ToCp1251(report.Html("T", "http://site")));
  // Saving does not create a missing folder. It fails, names the path in the error and leaves the
  // disk as it was.
  EXPECT_FALSE(report.Save(dir.path() / "missing" / "r.txt", "T", "http://site", error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
