/*
 * Carries a table view's settings to and from its "Grid" element. Read and Write use the same
 * element names, so a name changed in one must change in the other. Column widths have no index of
 * their own: their order in "columns" is the column order.
 */
#include "shell/core/grid_settings.h"

#include <cstdlib>

#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"

namespace shell {

std::optional<GridSettings> GridSettings::Read(const XML_Parser::Tag& view) {
  const XML_Parser::Tag* grid = view.FindChild("Grid");
  if (!grid) return std::nullopt;
  GridSettings s;
  s.hscroll = grid->GetInt("hscroll", 0);
  s.vscroll = grid->GetInt("vscroll", 0);
  s.sortColumn = grid->GetInt("sortcol", 0);
  s.ascending = grid->GetInt("order", 0) != 0;
  s.fontSize = grid->GetInt("fontsize", 0);
  // 9 becomes 2, while a missing size reads as 0 and stays, being in range.
  if (s.fontSize < 0 || s.fontSize > kMaxFontSize) s.fontSize = kDefaultFontSize;
  s.color = static_cast<COLORREF>(grid->GetInt("color", 0));
  if (const XML_Parser::Tag* columns = grid->FindChild("columns")) {
    for (int i = 0; i < columns->GetChildCount(); ++i) {
      const XML_Parser::Tag* column = columns->GetChild(i);
      if (std::string_view(column->GetName()) != "column") continue;
      const int width = column->ToInt(0);
      // Negative widths are kept down to -200: -150 stays, 250 becomes 100. Widening to long long
      // first matters because abs of the smallest int would overflow.
      s.columns.push_back(std::abs(static_cast<long long>(width)) > kMaxColumnWidth ? kDefaultColumnWidth : width);
    }
  }
  return s;
}

void GridSettings::Write(XML_Parser::Writer& writer) const {
  writer.OpenElement("Grid");
  writer.WriteIntElement("hscroll", hscroll);
  writer.WriteIntElement("vscroll", vscroll);
  writer.WriteIntElement("sortcol", sortColumn);
  writer.WriteIntElement("order", ascending ? 1 : 0);
  writer.WriteIntElement("fontsize", fontSize);
  writer.WriteIntElement("color", static_cast<int>(color));
  writer.OpenElement("columns");
  for (const int width : columns) writer.WriteIntElement("column", width);
  writer.CloseElement("columns");
  writer.CloseElement("Grid");
}

}  // namespace shell
