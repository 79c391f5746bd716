/*
 * Builds the report page as one growing UTF-8 string while the writer calls come in, then saves it
 * in the code page its head declares. The constructor writes everything above the table,
 * BeginTable the title row, and Finish the closing tags, so they must run in that order around the
 * rows and totals. While a sub-row is open, Out() and Border() send cells to a separate buffer
 * with dotted borders; EndRow moves that buffer into the page.
 */
#include "strategy/strategy_report_html.h"

#include "foundation/dealing_centre_site.h"
#include "foundation/localized_text.h"
#include "platform/files/atomic_file.h"
#include "platform/text/text.h"
#include "strategy/report_html.h"

using platform::text::FormatC;

namespace {

constexpr const char* kNl = "\r\n";
constexpr const char* kGap = "\t\t";

const char* BoldOpen(bool bold) { return bold ? "<B>" : ""; }
const char* BoldClose(bool bold) { return bold ? "</B>" : ""; }
const char* Red(double value) { return value < 0 ? "color: #FF0000;" : ""; }

}  // namespace

int StrategyReportHtml::ColumnPercent(int column) {
  static constexpr int kPercent[ColumnCount] = {5, 10, 10, 25, 10, 9, 9, 9, 9, 9};
  // A column outside the table has width 0 instead of reading past the array.
  return column >= 0 && column < ColumnCount ? kPercent[column] : 0;
}

StrategyReportHtml::StrategyReportHtml(const std::string& title, const std::string& strategy,
                                       const std::string& site) {
  m_page = std::string("<html>") + kNl;
  m_page += "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\"><style>td{font-family "
            ":\"MS Sans Serif\";font-size:10Pt;border-style:none;border-top-style:solid;border-right-style:solid;}"
            "</style>";
  m_page += kNl;
  m_page += "<title>" + HtmlEscaped(title) + "</title></head>" + kNl + "<body>" + kNl;
  m_page += ReportHeadingHtml(strategy, site, site + "/", kGap) + kNl;
}

void StrategyReportHtml::BeginTable() {
  m_page += std::string("<table border=\"1\" cellspacing=\"0\" bordercolor=\"silver\" style=\"border-style:none;\">") +
            kNl + "<tr>" + kNl;
  for (int c = 0; c < ColumnCount; ++c)
    m_page += "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"" + FormatC("%d", ColumnPercent(c)) + "%\"><B>" +
              ColumnTitle(c) + "</B></td>" + kNl;
  m_page += std::string("</tr>") + kNl;
}

void StrategyReportHtml::BeginRow(int index) {
  StrategyReportWriter::BeginRow(index);
  m_page += std::string("<tr>") + kNl;
  m_subRows.clear();
}

void StrategyReportHtml::EndRow(int) {
  // The main line's volume and money cells may arrive after the sub-rows were written, so the
  // buffer joins the page only here, when the main cells are complete.
  m_page += m_subRows;
  m_subRows.clear();
  m_page += std::string("</tr>") + kNl;
}

void StrategyReportHtml::BeginSubRow(int index) {
  // The base call sets m_subRow, which is what turns the following cells to the buffer. The blank
  // cell fills column 0, so the sub-row's own cells continue from column 1.
  StrategyReportWriter::BeginSubRow(index);
  m_subRows += std::string("<tr>") + kNl + "<td style=\"border-top-style: none;border-right-style:solid;\">&nbsp;</td>" +
               kNl;
}

void StrategyReportHtml::EndSubRow(int index) {
  m_subRows += std::string("</tr>") + kNl;
  StrategyReportWriter::EndSubRow(index);
}

// The column number is ignored: a cell's place follows from the order of the calls, so callers
// must go from left to right without gaps.
void StrategyReportHtml::Cell(int, const std::string& text) {
  Out() += std::string("<td style=\"border-top-style: ") + Border() + "\">" + HtmlEscaped(text) + "</td>" + kNl;
}

void StrategyReportHtml::IntCell(int value, bool bold) {
  Out() += FormatC("<td style=\"border-top-style: %s\">%s%d%s</td>", Border(), BoldOpen(bold), value, BoldClose(bold));
}

// Money and points are coloured separately, each by its own sign before rounding. With -12.5 and 0
// the first cell is a red "-12.50" and the second a plain "0".
void StrategyReportHtml::MoneyCells(double money, double points, bool bold) {
  Out() += FormatC("<td style=\"border-top-style: %s;%s\">%s%.2f%s</td><td style=\"border-top-style: %s;%s\">%s%.0f%s</td>",
                   Border(), Red(money), BoldOpen(bold), money, BoldClose(bold), Border(), Red(points), BoldOpen(bold),
                   points, BoldClose(bold));
}

void StrategyReportHtml::BeginTotals() {
  m_page += std::string("<tr>") + kNl;
  // Seven blanks fill columns 0 to 6, so the IntCell that follows lands under the volume. The row
  // stays open for the totals' numbers.
  for (int i = 0; i < 7; ++i) m_page += std::string("<td style=\"border-top-style: solid;border-right-style:none;\">&nbsp;</td>") + kNl;
}

// The first tag closes the row BeginTotals left open. The page is moved out, so call this once, as
// the last step.
std::string StrategyReportHtml::Finish() {
  m_page += std::string("</tr>") + kNl + "</table>" + kNl + "</body>" + kNl + "</html>";
  return std::move(m_page);
}

bool SaveStrategyReportHtml(const StrategyReportTable& table, const std::filesystem::path& path,
                            const std::string& title, const std::string& strategy, std::string& error) {
  StrategyReportHtml html(title, strategy, kDealingCentreUrl);
  table.Write(html);
  // The page is converted as a whole just before writing, to match the charset in its head. The
  // error text is touched only on failure.
  if (!platform::files::ReplaceFileContents(path, platform::text::ToCp1251(html.Finish()))) {
    error = LocalizedText("Не удалось записать файл ", "Cannot write the file ") + path.string();
    return false;
  }
  return true;
}
