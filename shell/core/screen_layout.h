#pragma once
// The screen layout file (".scr"): a tree of splitters whose panes hold data
// views, with the tab strip under the root splitter. The tree here is the
// file's content checked and in window terms: `cx`/`cy` are the sizes of
// the windows themselves. Splitters are stored 8 pixels larger than their
// windows (4 on every side); reading takes the 8 off again, so a layout
// saved and loaded at the same size keeps its bytes.
//
//   <Screen name="Main" version="2">
//     <Nodes>
//       <Node row="-1" col="-1" LEVEL="0" CLASS="1">
//         <rows>2</rows> <cols>1</cols> <Nodes> ...panes... </Nodes>
//         <cx>..</cx> <cy>..</cy>
//       </Node>
//     </Nodes>
//   </Screen>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

namespace shell {

// A parsed screen file. The layout read from it points into it, so it is
// shared: every view read from it keeps it alive.
using ScreenDocument = std::shared_ptr<const XML_Parser::Tag>;

struct ScreenNode {
  // The CLASS attribute.
  enum Class : int { kSplitter = 0, kRootSplitter = 1, kView = 2, kWindow = 3 };
  // A splitter holds at most this many rows and this many columns.
  static constexpr int kMaxRowsOrCols = 16;
  // Splitters nest at most this deep (the root's panes are level 1).
  static constexpr int kMaxLevel = 32;
  // Splitters are stored this much larger than their windows.
  static constexpr int kSplitterMargin = 8;
  // The largest pane width or height a screen file may give, in pixels.
  static constexpr int kMaxPaneSize = 1 << 20;

  int row = -1;
  int col = -1;
  int level = 0;
  int nodeClass = kWindow;
  int rows = 0;  // splitters only
  int cols = 0;
  int cx = 0;  // the window's width and height, never negative once read
  int cy = 0;
  // A splitter's panes row by row, each row column by column.
  std::vector<ScreenNode> panes;
  // A view read from a file: its View element, sharing the ownership of
  // the document it came from (the node may outlive the caller's handle on
  // it); its "type" attribute is viewType.
  std::shared_ptr<const XML_Parser::Tag> view;
  int viewType = 0;
  // A view to be written: whatever the view writer needs to find it.
  const void* window = nullptr;

  bool IsSplitter() const { return nodeClass == kSplitter || nodeClass == kRootSplitter; }
  // The pane at (row, col), or null.
  const ScreenNode* Pane(int r, int c) const;
};

struct ScreenLayout {
  std::string name;
  ScreenNode root;  // CLASS 1: two rows, one column (content over tab strip)
};

// The "version" attribute of a document's root (0 when missing).
int ScreenFileVersion(const XML_Parser::Tag& root);

// Reads a current-format document into `out`. False, with the reason in
// `error`, when the layout cannot be built as it stands: no root Node, a
// pane outside its splitter or given twice, a pane left empty, a splitter
// of no or more than 16 rows or columns, splitters nested deeper than 32
// levels, a view without a View element, an unknown CLASS, a pane size
// beyond kMaxPaneSize, or a tab strip (CLASS 3) anywhere but in the root's
// second row, or none there. The root Node's own sizes are not used: the
// root splitter is always 2 x 1, the content over the tab strip. The views
// of `out` share the ownership of `document` (not null).
bool ReadScreenLayout(const ScreenDocument& document, ScreenLayout& out, std::string& error);

// Writes one view's View element (the view's own content); called for
// every CLASS 2 node. Without one, a view read from a file is written back
// from its View element, and any other view as an empty View.
using ViewWriter = std::function<void(XML_Parser::Writer& writer, const ScreenNode& node)>;

// The Node element of `node` and everything under it, at the writer's depth.
void WriteScreenNode(XML_Parser::Writer& writer, const ScreenNode& node, const ViewWriter& writeView);

// The whole file. The file is replaced only when it was written whole; on
// failure the old file stays and `error` names the file and the system's
// reason ("... : На устройстве не осталось места").
bool WriteScreenFile(const std::filesystem::path& path, const ScreenLayout& layout, const ViewWriter& writeView,
                     std::string& error);

}  // namespace shell
