#pragma once
// Pieces the strategy reports share in their HTML files.
#include <string>
#include <string_view>

// `text` with '&', '<', '>' and '"' as entities: texts from scripts and
// users go into cells and attribute-free markup only this way.
std::string HtmlEscaped(std::string_view text);

// The heading table of a report: the strategy's name (escaped here) on the
// left, the product page ("/qv2005.php" of `site`) and the dealing centre's
// home page `home` on the right. `gap` goes between the tags of the table.
std::string ReportHeadingHtml(const std::string& strategy, const std::string& site, const std::string& home,
                              std::string_view gap);
