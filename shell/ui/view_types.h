#pragma once
// The window types: a type number from a screen file or the window-type
// chooser becomes a view class. Each subsystem registers the maker of its
// view; until it has, a type shows a placeholder that keeps its type, name
// and title, shows an empty body, is attached to nothing and writes its
// View content back as it was read.
#include <functional>
#include <string>

class CVelmoraView;

namespace XML_Parser {
class Tag;
}

struct ViewClass {
  int type;
  const char* name;  // the View element's "name"
  std::string (*title)();
  int icon;  // in the window-type picture strip; -1: none
  // A new view of the class, not yet in a window.
  CVelmoraView* Create() const;
};

// None for 13, 0 and every number outside the table.
const ViewClass* ViewClassFromType(int type);
// Of the element's "type" attribute (0 when missing).
const ViewClass* ViewClassFromXml(const XML_Parser::Tag& element);

using ViewMaker = std::function<CVelmoraView*()>;
// The subsystem's own view for a type of the table (a type outside it is
// ignored); an empty maker brings the placeholder back.
void RegisterViewClass(int type, ViewMaker make);
// True when the type makes a view of its subsystem, not a placeholder.
bool ViewClassRegistered(int type);
