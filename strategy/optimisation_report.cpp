/*
 * Turns the results of an optimisation into a sortable table and saves it as HTML or tab-separated
 * text. The constructor copies the grid's results, so the report does not need the grid
 * afterwards. Sort rearranges only the row order in m_order and leaves the results in pass order.
 * Html and Text both take their contents from Header and Cell, so the two forms carry the same
 * values.
 */
#include "strategy/optimisation_report.h"

#include <algorithm>
#include <cctype>
#include <numeric>

#include "foundation/localized_text.h"
#include "platform/files/atomic_file.h"
#include "platform/text/text.h"
#include "strategy/report_html.h"

using platform::text::FormatC;

OptimizationReport::OptimizationReport(std::string strategy, const OptimizationGrid& grid)
    : m_strategy(std::move(strategy)) {
  const PassResult* best = grid.Best();
  // Without a recorded pass the report stays empty, with neither headers nor rows.
  if (!best) return;
  m_results = grid.Results();
  m_headers = {"#", LocalizedText("Доход$", "Profit$"), LocalizedText("В пунктах", "In Points"),
               LocalizedText("Сделок", "Trades")};
  m_widths = {30, 75, 75, 50};
  // The best pass serves only for the names here: every pass lists the same parameters in the same
  // order.
  for (const PassValue& value : best->values) {
    m_headers.push_back(value.signal + "." + value.name);
    m_widths.push_back(150);
  }
  m_order.resize(m_results.size());
  std::iota(m_order.begin(), m_order.end(), 0);
  Sort(1);
}

double OptimizationReport::Value(const PassResult& pass, int column) const {
  switch (column) {
    case 0: return pass.pass;
    case 1: return pass.summary.money;
    case 2: return pass.summary.points;
    case 3: return pass.summary.events;
    default: {
      // Column 4 is the first input, after the four fixed columns. An index past the pass's values
      // yields 0.
      const auto k = static_cast<std::size_t>(column - 4);
      return k < pass.values.size() ? pass.values[k].value : 0;
    }
  }
}

void OptimizationReport::Sort(int column) {
  if (column < 0 || column >= ColumnCount()) return;
  m_sortColumn = column;
  // Going back to pass order first makes ties independent of the previous sort: passes 2 and 5
  // with equal money always come out as 2, 5.
  std::sort(m_order.begin(), m_order.end());
  std::stable_sort(m_order.begin(), m_order.end(), [&](std::size_t a, std::size_t b) {
    const double x = Value(m_results[a], column), y = Value(m_results[b], column);
    // Only the pass number sorts upwards; the other columns put the largest value on top.
    return column == 0 ? x < y : x > y;
  });
}

std::string OptimizationReport::Cell(int row, int column) const {
  const PassResult& pass = Row(row);
  switch (column) {
    case 0: return FormatC("%d", pass.pass);
    // "%g" keeps six significant digits, so 1234567 appears as 1.23457e+06.
    case 1: return FormatC("%g", pass.summary.money);
    case 2: return FormatC("%g", pass.summary.points);
    case 3: return FormatC("%d", pass.summary.events);
    default: return FormatC("%g", Value(pass, column));
  }
}

std::string OptimizationReport::Html(const std::string& caption, const std::string& site) const {
  const std::string nl = "\r\n";
  std::string h = "<html>" + nl;
  h += "<head>\t\t\t  <meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\t\t\t  "
       "<style>td{font-family :\"MS Sans Serif\";font-size:10Pt;border-style:none;\t\t\t  "
       "border-top-style:solid;border-right-style:solid;}\t\t\t  </style>" + nl;
  h += "<title>" + caption + "</title></head>" + nl + "<body>" + nl;
  h += ReportHeadingHtml(m_strategy, site, site, "") + nl;
  h += "<table border=\"1\" cellspacing=\"0\" bordercolor=\"silver\" style=\"border-style:none;\">" + nl + "<tr>" + nl;
  const int total = std::accumulate(m_widths.begin(), m_widths.end(), 0);
  // Widths become whole percentages, rounded down. With one input the total is 380, and the
  // columns get 7, 19, 19, 13 and 39 percent. The test for a zero total avoids a division by zero.
  for (int c = 0; c < ColumnCount(); ++c)
    h += "<td align=\"left\" bgcolor=\"#E1E1E1\" width=\"" + FormatC("%d", total ? Width(c) * 100 / total : 0) +
         "%\"><B>" + Header(c) + "</B></td>" + nl;
  h += "</tr>" + nl;
  for (int r = 0; r < RowCount(); ++r) {
    h += "<tr>" + nl;
    for (int c = 0; c < ColumnCount(); ++c) {
      const std::string cell = Cell(r, c);
      // The sign is read from the finished text, so a negative input value turns red just like a
      // loss.
      h += (!cell.empty() && cell[0] == '-' ? "<td style=\"color: #FF0000;\">" : "<td>") + cell + "</td>";
    }
    h += "</tr>" + nl;
  }
  h += "</table>" + nl + "</body>" + nl + "</html>";
  return h;
}

std::string OptimizationReport::Text() const {
  std::string t;
  for (int c = 0; c < ColumnCount(); ++c) t += (c ? "\t" : "") + Header(c);
  for (int r = 0; r < RowCount(); ++r) {
    t += "\r\n";
    for (int c = 0; c < ColumnCount(); ++c) t += (c ? "\t" : "") + Cell(r, c);
  }
  return t;
}

bool OptimizationReport::Save(const std::filesystem::path& path, const std::string& caption, const std::string& site,
                              std::string& error) const {
  std::string extension = path.extension().string();
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& ch : extension) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string text = extension == ".TXT" ? Text() : Html(caption, site);
  // Both forms are converted to code page 1251, which matches the charset the HTML head declares.
  if (!platform::files::ReplaceFileContents(path, platform::text::ToCp1251(text))) {
    error = LocalizedText("Не удалось записать файл ", "Cannot write the file ") + path.string();
    return false;
  }
  return true;
}
