/*
 * Reads a screen document into a checked tree of ScreenNode and writes such a tree back to a file.
 * ReadScreenLayout sets up the root itself, then ReadPanes and ReadNode call each other down the
 * tree; the first failure fills `error` and each caller returns false at once. Writing walks the
 * same tree, adds the splitter margin that reading took off, and leaves each view to the caller's
 * writer or, without one, to WriteView.
 */
#include "shell/core/screen_layout.h"

#include <algorithm>

#include "foundation/file_error_text.h"
#include "foundation/localized_text.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "shell/core/screen_paths.h"

namespace shell {
namespace {

// Also applied after the splitter margin is taken off, where a stored width of 5 would otherwise
// become -3.
int NotNegative(int value) { return value < 0 ? 0 : value; }

// A pane's width or height as stored: a negative one reads as 0, as always;
// one past kMaxPaneSize either way is no size a screen has, and the sums
// made of it would overflow.
bool ReadSize(const XML_Parser::Tag& tag, const char* name, const std::string& where, int& size,
              std::string& error) {
  const int value = tag.GetInt(name, 0);
  // The limit itself passes: 1048576 is accepted and 1048577 is refused. A value of -5 gets
  // through here and then becomes 0.
  if (value > ScreenNode::kMaxPaneSize || value < -ScreenNode::kMaxPaneSize) {
    error = where + ": " + name + " of " + std::to_string(value) + " is out of range";
    return false;
  }
  size = NotNegative(value);
  return true;
}

// Uses row, col and level, so these must be set before a message is made; ReadNode fills them
// first for that reason.
std::string Where(const ScreenNode& node) {
  return "Node row " + std::to_string(node.row) + " col " + std::to_string(node.col) + " at level " +
         std::to_string(node.level);
}

// Declared ahead because ReadPanes and ReadNode call each other.
bool ReadNode(const ScreenDocument& document, const XML_Parser::Tag& tag, int level, ScreenNode& node,
              std::string& error);

// The panes of a splitter (its rows and cols already read), each pane of
// the grid exactly once, in row-then-column order.
bool ReadPanes(const ScreenDocument& document, const XML_Parser::Tag& tag, ScreenNode& splitter,
               std::string& error) {
  // Must come before the product below: with both counts from 1 to 16 the grid has at most 256
  // slots, and the size can be neither negative nor too large for an int.
  if (splitter.rows < 1 || splitter.cols < 1 || splitter.rows > ScreenNode::kMaxRowsOrCols ||
      splitter.cols > ScreenNode::kMaxRowsOrCols) {
    error = Where(splitter) + ": a splitter of " + std::to_string(splitter.rows) + " x " +
            std::to_string(splitter.cols) + " panes";
    return false;
  }
  const XML_Parser::Tag* nodes = tag.FindChild("Nodes");
  if (!nodes) {
    error = Where(splitter) + ": a splitter without Nodes";
    return false;
  }
  std::vector<bool> filled(static_cast<std::size_t>(splitter.rows * splitter.cols));
  for (int i = 0; i < nodes->GetChildCount(); ++i) {
    const XML_Parser::Tag* child = nodes->GetChild(i);
    if (std::string_view(child->GetName()) != "Node") continue;
    ScreenNode pane;
    // The pane is read with everything under it before its place is checked, so a fault deeper
    // down is the one reported.
    if (!ReadNode(document, *child, splitter.level + 1, pane, error)) return false;
    if (pane.row < 0 || pane.row >= splitter.rows || pane.col < 0 || pane.col >= splitter.cols) {
      error = Where(pane) + ": outside its splitter of " + std::to_string(splitter.rows) + " x " +
              std::to_string(splitter.cols) + " panes";
      return false;
    }
    // Slots run row by row: in a grid of 2 rows and 3 columns, row 1 col 2 is 1 * 3 + 2 = 5, the
    // last of six. The range check above keeps the index inside `filled`.
    const auto slot = static_cast<std::size_t>(pane.row * splitter.cols + pane.col);
    if (filled[slot]) {
      error = Where(pane) + ": the pane is given twice";
      return false;
    }
    filled[slot] = true;
    splitter.panes.push_back(std::move(pane));
  }
  // With places in range and none repeated, no gap here means exactly rows * cols panes, so Pane
  // finds one for each place in the grid. ReadScreenLayout relies on that.
  if (std::find(filled.begin(), filled.end(), false) != filled.end()) {
    error = Where(splitter) + ": a pane is left empty";
    return false;
  }
  // The file may list its panes in any order. No two share a place, so the order after sorting is
  // fully determined.
  std::sort(splitter.panes.begin(), splitter.panes.end(),
            [](const ScreenNode& a, const ScreenNode& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  return true;
}

bool ReadNode(const ScreenDocument& document, const XML_Parser::Tag& tag, int level, ScreenNode& node,
              std::string& error) {
  node.row = tag.GetIntAttribute("row");
  node.col = tag.GetIntAttribute("col");
  // The level comes from the nesting, not from the LEVEL attribute, which is not read.
  node.level = level;
  node.nodeClass = tag.GetIntAttribute("CLASS");
  if (!ReadSize(tag, "cx", Where(node), node.cx, error) || !ReadSize(tag, "cy", Where(node), node.cy, error))
    return false;
  // Checked before going down any further, which bounds the recursion: level 32 is read, level 33
  // is refused.
  if (level > ScreenNode::kMaxLevel) {
    error = Where(node) + ": splitters nested deeper than " + std::to_string(ScreenNode::kMaxLevel) + " levels";
    return false;
  }
  // CLASS 1 has no case, so a root splitter nested under the root is refused as unknown.
  switch (node.nodeClass) {
    case ScreenNode::kSplitter:
      // Back to window terms: a stored width of 648 becomes 640, and WriteScreenNode adds the 8
      // again.
      node.cx = NotNegative(node.cx - ScreenNode::kSplitterMargin);
      node.cy = NotNegative(node.cy - ScreenNode::kSplitterMargin);
      node.rows = tag.GetInt("rows", 0);
      node.cols = tag.GetInt("cols", 0);
      return ReadPanes(document, tag, node, error);
    case ScreenNode::kView:
      // Points at the View element but shares the document's reference count, so the whole
      // document lives as long as any view read from it. The element has no deleter of its own.
      if (const XML_Parser::Tag* view = tag.FindChild("View")) node.view = ScreenDocument(document, view);
      if (!node.view) {
        error = Where(node) + ": a view without a View element";
        return false;
      }
      node.viewType = node.view->GetIntAttribute("type");
      return true;
    case ScreenNode::kWindow:
      return true;
    default:
      error = Where(node) + ": unknown CLASS " + std::to_string(node.nodeClass);
      return false;
  }
}

// The first window (CLASS 3) at or under `node`.
const ScreenNode* FindWindow(const ScreenNode& node) {
  if (node.nodeClass == ScreenNode::kWindow) return &node;
  for (const ScreenNode& pane : node.panes)
    if (const ScreenNode* window = FindWindow(pane)) return window;
  return nullptr;
}

void WriteView(XML_Parser::Writer& writer, const ScreenNode& node) {
  // A view that came from a file goes back through its own element, and viewType is not consulted.
  // Only a view without one gets the empty View below.
  if (node.view) {
    node.view->Write(writer);
    return;
  }
  writer.BeginElement("View");
  writer.WriteIntAttribute("type", node.viewType);
  writer.WriteAttribute("name", "");
  writer.EndEmptyElement();
}

}  // namespace

const ScreenNode* ScreenNode::Pane(int r, int c) const {
  for (const ScreenNode& pane : panes)
    if (pane.row == r && pane.col == c) return &pane;
  return nullptr;
}

int ScreenFileVersion(const XML_Parser::Tag& root) { return root.GetIntAttribute("version"); }

bool ReadScreenLayout(const ScreenDocument& document, ScreenLayout& out, std::string& error) {
  // Cleared first, so nothing of an earlier layout remains. After a failure `out` may be partly
  // filled and should not be used.
  out = ScreenLayout{};
  const XML_Parser::Tag& root = *document;
  out.name = root.GetAttribute("name");
  const XML_Parser::Tag* nodes = root.FindChild("Nodes");
  const XML_Parser::Tag* rootNode = nodes ? nodes->FindChild("Node") : nullptr;
  if (!rootNode) {
    error = "the screen has no root Node";
    return false;
  }
  ScreenNode& node = out.root;
  // These are set here and not read from the file, while row and col keep their default of -1.
  node.nodeClass = ScreenNode::kRootSplitter;
  node.level = 0;
  node.rows = 2;
  node.cols = 1;
  if (!ReadSize(*rootNode, "cx", "the root Node", node.cx, error) ||
      !ReadSize(*rootNode, "cy", "the root Node", node.cy, error))
    return false;
  node.cx = NotNegative(node.cx - ScreenNode::kSplitterMargin);
  node.cy = NotNegative(node.cy - ScreenNode::kSplitterMargin);
  // Success proves that both panes of the 2 x 1 grid exist, which is why the results of Pane(1, 0)
  // and Pane(0, 0) are used below without a null check.
  if (!ReadPanes(document, *rootNode, node, error)) return false;
  // The content over the tab strip, and no tab strip anywhere else: a view
  // read as one would lose its content at the next save.
  if (node.Pane(1, 0)->nodeClass != ScreenNode::kWindow) {
    error = "the root's second row holds no tab strip";
    return false;
  }
  // Searching the first row is enough: the second has just been found to be a tab strip, and a
  // window has no panes.
  if (const ScreenNode* strip = FindWindow(*node.Pane(0, 0))) {
    error = Where(*strip) + ": a tab strip outside the root's second row";
    return false;
  }
  return true;
}

void WriteScreenNode(XML_Parser::Writer& writer, const ScreenNode& node, const ViewWriter& writeView) {
  writer.BeginElement("Node");
  writer.WriteIntAttribute("row", node.row);
  writer.WriteIntAttribute("col", node.col);
  // Written as stored in the node, not counted from the nesting; code that moves a node to another
  // depth must update the level of everything under it.
  writer.WriteIntAttribute("LEVEL", node.level);
  writer.WriteLastIntAttribute("CLASS", node.nodeClass);
  // Stays 0 for views and windows, whose sizes are stored as they are; a splitter 640 wide is
  // written as 648.
  int margin = 0;
  if (node.IsSplitter()) {
    margin = ScreenNode::kSplitterMargin;
    writer.WriteIntElement("rows", node.rows);
    writer.WriteIntElement("cols", node.cols);
    writer.OpenElement("Nodes");
    for (const ScreenNode& pane : node.panes) WriteScreenNode(writer, pane, writeView);
    writer.CloseElement("Nodes");
  } else if (node.nodeClass == ScreenNode::kView) {
    if (writeView) writeView(writer, node);
    else WriteView(writer, node);
  }
  writer.WriteIntElement("cx", node.cx + margin);
  writer.WriteIntElement("cy", node.cy + margin);
  writer.CloseElement("Node");
}

bool WriteScreenFile(const std::filesystem::path& path, const ScreenLayout& layout, const ViewWriter& writeView,
                     std::string& error) {
  XML_Parser::Writer writer;
  // No file its reader would refuse: the screen would come back empty.
  if (!writer.Open(path, kMaxScreenFileBytes)) {
    error = LocalizedText("Не удалось создать файл ", "Cannot create the file ") + path.string() + ": " +
            FileErrorText(writer.Error());
    return false;
  }
  writer.BeginElement("Screen");
  writer.WriteAttribute("name", layout.name);
  writer.WriteLastIntAttribute("version", 2);
  writer.OpenElement("Nodes");
  WriteScreenNode(writer, layout.root, writeView);
  writer.CloseElement("Nodes");
  writer.CloseElement("Screen");
  // The calls above report nothing here, so the result of Close decides whether the file was
  // written. PastMaxBytes tells the size limit apart from a system error.
  if (!writer.Close()) {
    error = LocalizedText("Не удалось записать файл ", "Cannot write the file ") + path.string() + ": " +
            (writer.PastMaxBytes() ? LocalizedText("он стал бы больше 64 МБ, а файл такого размера не читается",
                                                   "it would pass 64 MB, and a file of that size is not read")
                                   : FileErrorText(writer.Error()));
    return false;
  }
  return true;
}

}  // namespace shell
