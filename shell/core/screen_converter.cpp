/*
 * Rebuilds the flat list of numbered nodes as a nested version 2 DOM tree. Convert has BuildIndex
 * map node numbers to nodes and find the root, then ConvertNode descends from it: a view is filled
 * from its data and scope parts, while a splitter looks its two children up in the index and calls
 * ConvertNode again. The index, the root and the path hold bare pointers into the old tree, so
 * they are good only while Convert runs. A required element that is missing throws ConvertionError
 * out of the whole conversion, from whatever depth.
 */
#include "shell/core/screen_converter.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/tag.h"
#include "shell/core/screen_layout.h"

using XML_Parser::DomNode;
using XML_Parser::Tag;

namespace {

// Turns a missing element into ConvertionError, which lets lookups be chained: in ReadDate either
// missing link ends the conversion.
const Tag& Need(const Tag* tag) {
  if (!tag) throw shell::ConvertionError{};
  return *tag;
}

// Copies the attributes and the children of `from` into `to` itself.
void CopyInto(const Tag& from, DomNode* to) {
  for (const auto& attribute : from.GetAttributes()) to->SetAttribute(attribute.name, attribute.value);
  // Only the children are copied, so `from` leaves no level of its own: what a News element holds
  // lands directly in View.
  for (int i = 0; i < from.GetChildCount(); ++i) from.GetChild(i)->ToDom(to);
}

void AddValue(DomNode* parent, const char* name, int value) { new DomNode(name, parent, value); }

// A parameters element holding the scope's instrument.
DomNode* AddInstrument(DomNode* parent, const char* element, const Tag& scope) {
  const Tag& instruments = Need(scope.FindChild("instruments"));
  auto* params = new DomNode(element, parent);
  // The instruments element is required, but a missing instrument in it gives an empty string and
  // no error.
  new DomNode("Instrument", params, std::string(instruments.GetChildText("instrument", "")));
  return params;
}

struct Date {
  int year;
  int month;
  int day;
};

// A missing year, month or day reads as 0, and ConvertTable takes a year of 0 as an open end.
Date ReadDate(const Tag& period, const char* name) {
  const Tag& time = Need(Need(period.FindChild(name)).FindChild("Time"));
  return {time.GetInt("Year", 0), time.GetInt("Month", 0), time.GetInt("Day", 0)};
}

void WriteDate(DomNode* parent, const char* name, const Date& date) {
  auto* node = new DomNode(name, parent);
  node->SetIntAttribute("Y", date.year);
  node->SetIntAttribute("M", date.month);
  node->SetIntAttribute("D", date.day);
}

// One row ties the old template's parent attribute to the new View's name and type; `content`
// picks the branch of ConvertView that fills the View.
struct ViewKind {
  std::string_view parent;
  const char* name;
  int type;
  enum Content { kNone, kChart, kNews, kScript, kTick, kTable } content;
};

// Matched by exact text. Old kinds may share a result: Chart2 and Chart both become type 2. A kind
// without a row here is a format error, so a new one needs a row and, if its content differs, a
// branch in ConvertView.
constexpr ViewKind kViewKinds[] = {
    {"", "Empty", 1, ViewKind::kNone},
    {"Chart2", "Chart", 2, ViewKind::kChart},
    {"Chart", "Chart", 2, ViewKind::kChart},
    {"News RUS", "News", 11, ViewKind::kNews},
    {"News ENG", "News", 11, ViewKind::kNews},
    {"Script", "ScriptEditor", 12, ViewKind::kScript},
    {"Tick", "Ticks", 10, ViewKind::kTick},
    {"Rates", "Table_RATES", 6, ViewKind::kTable},
    {"Trades", "Table_Trades", 4, ViewKind::kTable},
    {"Settled", "Table_Settled", 3, ViewKind::kTable},
    {"Orders", "Table_GTC_Orders", 5, ViewKind::kTable},
    {"History", "Table_History_ofOrders", 7, ViewKind::kTable},
    {"Account", "Table_Position_Account", 9, ViewKind::kTable},
    {"Position", "Table_Position_Review", 8, ViewKind::kTable},
};

}  // namespace

std::unique_ptr<ScreenConverter> ScreenConverter::Create(int oldVersion, int) {
  if (oldVersion == 0 || oldVersion == 1) return std::make_unique<ScreenConverterV1>();
  return nullptr;
}

std::unique_ptr<DomNode> ScreenConverterV1::Convert(std::unique_ptr<Tag> old) {
  // ConvertNode skips its pop when it throws, so an earlier failed conversion may have left nodes
  // here; they would be taken for ancestors.
  m_path.clear();
  if (!old || !BuildIndex(*old)) return nullptr;
  auto screen = std::make_unique<DomNode>("Screen", nullptr);
  screen->SetAttribute("name", old->GetAttribute("name"));
  screen->SetIntAttribute("version", 2);
  auto* nodes = new DomNode("Nodes", screen.get());
  ConvertNode(*m_root, nodes, 0);
  return screen;
}

bool ScreenConverterV1::BuildIndex(const Tag& root) {
  m_index.clear();
  m_root = nullptr;
  const Tag* nodes = root.FindChild("Nodes");
  if (!nodes) return false;
  for (int i = 0; i < nodes->GetChildCount(); ++i) {
    const Tag* node = nodes->GetChild(i);
    // A repeated number keeps the later node, and so does a second node with parent -1. A node
    // without a parent value reads as 0 and is not taken for the root.
    m_index[node->GetIntAttribute("n")] = node;
    if (node->GetInt("parent", 0) == -1) m_root = node;
  }
  return m_root != nullptr;
}

DomNode* ScreenConverterV1::ConvertNode(const Tag& node, DomNode* parent, int level) {
  // A node met again below itself would convert for ever; the current
  // format nests no deeper than a splitter may, either.
  if (std::find(m_path.begin(), m_path.end(), &node) != m_path.end() || level > shell::ScreenNode::kMaxLevel)
    throw shell::ConvertionError{};
  // Pushed after the cycle check and popped on the way out, so the path holds ancestors only. A
  // node named by two separate splitters is therefore converted twice and not refused.
  m_path.push_back(&node);
  auto* result = new DomNode("Node", parent);
  result->SetIntAttribute("LEVEL", level);
  if (node.GetInt("isView", 0) != 0) ConvertView(node, result, level);
  else ConvertSplitter(node, result, level);
  AddValue(result, "cx", node.GetInt("cx", 0));
  AddValue(result, "cy", node.GetInt("cy", 0));
  m_path.pop_back();
  return result;
}

void ScreenConverterV1::ConvertView(const Tag& node, DomNode* result, int level) {
  const Tag& templ = Need(node.FindChild("template"));
  if (templ.GetChildCount() == 0) {
    // The tab strip of the old root splitter.
    if (level != 1) throw shell::ConvertionError{};
    result->SetIntAttribute("CLASS", 3);
    return;
  }
  result->SetIntAttribute("CLASS", 2);
  auto* view = new DomNode("View", result);
  // Both parts are required before the kind is looked at, so even an Empty view must have them.
  const Tag& data = Need(templ.FindChild("data"));
  const Tag& scope = Need(templ.FindChild("Scope"));
  const std::string_view kind = templ.GetAttribute("parent");
  const auto found = std::find_if(std::begin(kViewKinds), std::end(kViewKinds),
                                  [&](const ViewKind& k) { return k.parent == kind; });
  if (found == std::end(kViewKinds)) throw shell::ConvertionError{};
  view->SetAttribute("name", found->name);
  view->SetIntAttribute("type", found->type);
  switch (found->content) {
    case ViewKind::kNone:
      break;
    case ViewKind::kChart: {
      // The Graph element is copied whole, while the instrument and the period come from the scope
      // and go into ChartParams beside it.
      Need(data.FindChild("Graph")).ToDom(view);
      AddValue(AddInstrument(view, "ChartParams", scope), "Period", scope.GetInt("charttype", 0));
      break;
    }
    case ViewKind::kNews:
      CopyInto(Need(data.FindChild("News")), view);
      break;
    case ViewKind::kScript:
      CopyInto(Need(data.FindChild("ScriptEdit")), view);
      break;
    case ViewKind::kTick:
      AddInstrument(view, "TickParams", scope);
      break;
    case ViewKind::kTable:
      ConvertTable(data, scope, view);
      break;
  }
}

void ScreenConverterV1::ConvertTable(const Tag& data, const Tag& scope, DomNode* view) {
  Need(data.FindChild("Grid")).ToDom(view);
  auto* filter = new DomNode("TableFilter", new DomNode("TableParams", view));
  for (const char* name : {"buy", "sell", "volumefrom", "volumeto"}) AddValue(filter, name, scope.GetInt(name, 0));
  const Tag& periods = Need(scope.FindChild("periods"));
  // Without a period the table runs from 1 January 1999 with no end: `to` keeps year 0, so
  // isTillToday becomes 1. An end date in 2005 gives 0.
  Date from{1999, 1, 1};
  Date to{0, 0, 0};
  // A period may be absent, but one that is present must have both dates, each with its Time.
  if (const Tag* period = periods.FindChild("period")) {
    from = ReadDate(*period, "datefrom");
    to = ReadDate(*period, "dateto");
  }
  auto* datePeriod = new DomNode("DatePeriod", filter);
  AddValue(datePeriod, "isTillToday", to.year == 0 ? 1 : 0);
  WriteDate(datePeriod, "datefrom", from);
  WriteDate(datePeriod, "dateto", to);
  Need(scope.FindChild("instruments")).ToDom(filter);
}

void ScreenConverterV1::ConvertSplitter(const Tag& node, DomNode* result, int level) {
  result->SetIntAttribute("CLASS", level == 0 ? 1 : 0);
  // A vertical splitter sets its panes side by side, 1 row by 2 columns; otherwise they are
  // stacked, 2 rows by 1 column.
  const bool vertical = node.GetInt("isVertical", 0) != 0;
  const int rows = vertical ? 1 : 2;
  const int cols = vertical ? 2 : 1;
  AddValue(result, "rows", rows);
  AddValue(result, "cols", cols);
  auto* nodes = new DomNode("Nodes", result);
  // A missing child reference reads as number 0, so it throws unless some node has that number.
  const auto lookUp = [&](const char* name) -> const Tag& {
    const auto it = m_index.find(node.GetInt(name, 0));
    if (it == m_index.end()) throw shell::ConvertionError{};
    return *it->second;
  };
  const Tag& child1 = lookUp("child1");
  const Tag& child2 = lookUp("child2");
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      // r + c is 0 for the first pane and 1 for the other: child1 goes to (0, 0), child2 to (0, 1)
      // when vertical and to (1, 0) when stacked.
      DomNode* pane = ConvertNode(r + c == 0 ? child1 : child2, nodes, level + 1);
      pane->SetIntAttribute("row", r);
      pane->SetIntAttribute("col", c);
    }
  }
}
