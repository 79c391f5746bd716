#pragma once
// The "Grid" element a table view keeps in its View element of the screen
// file: scroll positions, sort column and order, font size index, colour
// and column widths. Reading mends what a damaged or hand-edited file could
// hold: a font size outside 0..5 becomes 2, a width beyond 200 pixels
// either way becomes 100.
#include <optional>
#include <vector>

#include "foundation/colorref.h"

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace shell {

struct GridSettings {
  static constexpr int kDefaultFontSize = 2;
  static constexpr int kMaxFontSize = 5;
  static constexpr int kMaxColumnWidth = 200;
  static constexpr int kDefaultColumnWidth = 100;

  int hscroll = 0;
  int vscroll = 0;
  int sortColumn = -1;
  bool ascending = true;  // "order": 1 ascending, 0 descending
  int fontSize = kDefaultFontSize;
  COLORREF color = 0;
  std::vector<int> columns;  // widths in column order

  // From the "Grid" child of a View element (missing values read as 0);
  // nullopt when there is none.
  static std::optional<GridSettings> Read(const XML_Parser::Tag& view);
  // The "Grid" element at the writer's depth.
  void Write(XML_Parser::Writer& writer) const;
};

}  // namespace shell
