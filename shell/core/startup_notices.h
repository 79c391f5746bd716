#pragma once
// What the start-up found wrong and the trader must hear of: a settings or
// screen file set aside as damaged, a screen file that could not be read,
// the system library that could not be put in place, a chart's strategy
// that is kept without running. Each step adds its text here as it finds
// the problem; the application shows what was gathered in one box, once
// the trader can act on it (a screen's views are read when the screen is
// first shown: then), and forgets it.
#include <string>
#include <vector>

#include "foundation/xml/parser.h"

namespace shell {

void AddStartupNotice(std::string text);
// The texts gathered since the last call, in the order they came.
std::vector<std::string> TakeStartupNotices();

// What was wrong with an XML file, in the trader's words ("повреждён или
// обрезан"), to follow the file's name.
std::string ParseProblemForTrader(XML_Parser::ParseProblem problem);
// ". Его копия сохранена как KEPT" (with `moved`, for an entry set aside
// unread by its name: ". Он не читался и переименован в KEPT"), with how
// many copies of `file` the folder holds and what they take when there are
// several, or, when it could not be set aside, the reason (`error`, a
// platform::files::SetAsideResult::errorNumber): what every set-aside
// notice says of the copy.
std::string KeptCopyForTrader(const std::string& file, const std::string& kept, int error, bool moved = false);
// Whether a file with that problem is set aside unread, by its name.
bool SetAsideUnread(XML_Parser::ParseProblem problem);

}  // namespace shell
