/*
 * Builds the HTML pieces as plain strings: the heading is put together in one expression, with the
 * strategy name and both link addresses passed through the escaping function and the gap inserted
 * as given.
 */
#include "strategy/report_html.h"

#include "foundation/localized_text.h"

// Each character is replaced once, so the ampersand of a new entity is not escaped again: R&D
// becomes R&amp;D. Other bytes pass unchanged, which keeps UTF-8 sequences whole.
std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ReportHeadingHtml(const std::string& strategy, const std::string& site, const std::string& home,
                              std::string_view gap) {
  // A std::string copy is needed because the concatenation below joins strings. The site should
  // come without a final slash, since the path added to it begins with one.
  const std::string g(gap);
  const std::string cell = "<td width=\"100%\" style=\"border-style:none;\">";
  return "<table border=\"0\" width=\"100%\" >" + g + "<tr>" + g + "<td width=\"8%\" style=\"border-style:none;\">" +
         LocalizedText("Стратегия", "Strategy") + ":</td>" + g + "<td width=\"11%\" style=\"border-style:none;\"> <b>" +
         HtmlEscaped(strategy) + "</b>&nbsp;</td>" + g + "<td width=\"81%\" style=\"border-style:none;\">" + g +
         "<table border=\"0\" width=\"100%\">" + g + "<tr>" + g + cell + g + "<p align=\"right\"><a HREF=\"" +
         HtmlEscaped(site) + "/qv2005.php\">Velmora</a></td>" + g + "</tr>" + g + "<tr>" + g + cell + g +
         "<p align=\"right\"><a HREF=\"" + HtmlEscaped(home) + "\"><b>" +
         LocalizedText("Дилинговый центр", "Dealing Center") + " Forex Halvex</b></a></td>" + g + "</tr>" + g +
         "</table>" + g + "</td>" + g + "</tr>" + g + "</table>" + g + "&nbsp;";
}
