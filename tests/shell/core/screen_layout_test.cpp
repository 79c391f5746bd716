/*
 * Checks how a version-2 screen document is read into a tree of ScreenNode panes and how such a
 * tree is written back. Small helpers build the documents from nested Node elements;
 * ReadScreenLayout then fills a layout, or returns false with the reason in `error`. A nested
 * splitter's size is changed by 8 pixels on reading and changed back on writing, so a round trip
 * must end with the same bytes. A failed write must leave the file that was there before
 * untouched.
 */
#include "shell/core/screen_layout.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/files/atomic_file.h"
#include "platform/text/text.h"
#include "resources/embedded_files.h"
#include "tests/support/test_support.h"

namespace {

using shell::ScreenLayout;
using shell::ScreenNode;

shell::ScreenDocument Parse(std::string_view text) {
  XML_Parser::Parser parser;
  return shell::ScreenDocument(parser.ParseString(text));
}

// LEVEL is 9 whatever the real depth, yet the tests expect levels 1 and 2, so the reader must work
// the level out from the nesting and not take it from the attribute.
std::string Node(int row, int col, int cls, const std::string& inner, int cx = 10, int cy = 10) {
  return "<Node row=\"" + std::to_string(row) + "\" col=\"" + std::to_string(col) + "\" LEVEL=\"9\" CLASS=\"" +
         std::to_string(cls) + "\">" + inner + "<cx>" + std::to_string(cx) + "</cx><cy>" + std::to_string(cy) +
         "</cy></Node>";
}

// The sizes are those stored in the file: the default 108 by 58 stands for a window of 100 by 50.
std::string Splitter(int row, int col, int rows, int cols, const std::string& panes, int cx = 108, int cy = 58) {
  return Node(row, col, 0,
              "<rows>" + std::to_string(rows) + "</rows><cols>" + std::to_string(cols) + "</cols><Nodes>" + panes +
                  "</Nodes>",
              cx, cy);
}

std::string EmptyView(int row, int col) { return Node(row, col, 2, "<View type=\"1\" name=\"Empty\"/>"); }

// A version-2 document whose content pane is `content`, over the tab strip.
std::string Screen(const std::string& content, const std::string& tabs = Node(1, 0, 3, "")) {
  return "<?xml version=\"1.0\"?><Screen name=\"s\" version=\"2\"><Nodes><Node row=\"-1\" col=\"-1\" LEVEL=\"0\" "
         "CLASS=\"1\"><rows>7</rows><cols>7</cols><Nodes>" +
         content + tabs + "</Nodes><cx>1</cx><cy>1</cy></Node></Nodes></Screen>";
}

// Splitters of one row and one column nested `depth` times around a view.
std::string Nested(int depth) {
  // Each round wraps the text in one more splitter. As the root's content the outermost splitter
  // is level 1, so the view ends up at level `depth` + 1.
  std::string inner = EmptyView(0, 0);
  for (int i = 0; i < depth; ++i) inner = Splitter(0, 0, 1, 1, inner);
  return inner;
}

// A text that does not parse also gives false, but the check on `tree` fails too, so a mistake in
// a test's own markup cannot pass for a refused layout.
bool Read(const std::string& text, ScreenLayout& layout, std::string& error) {
  const auto tree = Parse(text);
  EXPECT_TRUE(tree) << text;
  return tree && shell::ReadScreenLayout(tree, layout, error);
}

TEST(ScreenLayout, LayoutsThatCannotBeBuiltAreRefused) {
  // A splitter's cells must be filled exactly once, with nothing outside. With one row and two
  // columns the panes may stand at columns 0 and 1 only: column 2, column -1, two panes at 0, or a
  // lone pane at 1 are each refused. Nested(32) puts its view at level 33, one past the deepest
  // level accepted.
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"a pane at row 5 of the root", Screen(EmptyView(0, 0), Node(5, 0, 3, ""))},
      {"a pane outside a nested splitter", Screen(Splitter(0, 0, 1, 2, EmptyView(0, 0) + EmptyView(0, 2)))},
      {"a negative column", Screen(Splitter(0, 0, 1, 2, EmptyView(0, 0) + EmptyView(0, -1)))},
      {"a pane given twice", Screen(Splitter(0, 0, 1, 2, EmptyView(0, 0) + EmptyView(0, 0)))},
      {"a pane left empty", Screen(Splitter(0, 0, 1, 2, EmptyView(0, 1)))},
      {"the tab strip's pane left empty", Screen(EmptyView(0, 0), "")},
      {"17 rows", Screen(Splitter(0, 0, 17, 1, ""))},
      {"no columns", Screen(Splitter(0, 0, 1, 0, ""))},
      {"a splitter without Nodes", Screen(Node(0, 0, 0, "<rows>1</rows><cols>1</cols>"))},
      {"a view without View", Screen(Node(0, 0, 2, ""))},
      {"an unknown CLASS", Screen(Node(0, 0, 4, ""))},
      {"a second root splitter",
       Screen(Node(0, 0, 1, "<rows>1</rows><cols>1</cols><Nodes>" + EmptyView(0, 0) + "</Nodes>"))},
      {"a view at level 33", Screen(Nested(32))},
      // One changed digit of CLASS: a view read as a tab strip would lose
      // its content at the next save.
      {"a tab strip inside a splitter", Screen(Splitter(0, 0, 1, 2, EmptyView(0, 0) + Node(0, 1, 3, "")))},
      {"the tab strip as the content", Screen(Node(0, 0, 3, ""))},
      {"a view in the tab strip's row", Screen(EmptyView(0, 0), EmptyView(1, 0))},
      {"no root Node", "<?xml version=\"1.0\"?><Screen version=\"2\"><Nodes/></Screen>"},
      // Sizes no screen has: the margin sums made of them overflowed.
      {"a view's height of -2^31", Screen(Node(0, 0, 2, "<View type=\"1\" name=\"Empty\"/>", 10, INT32_MIN))},
      {"a splitter's width of 2^31 - 1", Screen(Splitter(0, 0, 1, 1, EmptyView(0, 0), INT32_MAX))},
      {"the root's height of -2^31",
       "<?xml version=\"1.0\"?><Screen version=\"2\"><Nodes><Node row=\"-1\" col=\"-1\" LEVEL=\"0\" CLASS=\"1\">"
       "<rows>2</rows><cols>1</cols><Nodes>" +
           EmptyView(0, 0) + Node(1, 0, 3, "") + "</Nodes><cx>1</cx><cy>-2147483648</cy></Node></Nodes></Screen>"},
  };
  for (const Case& c : cases) {
    // Both are new for each case, so a message left by one case cannot satisfy the check of the
    // next.
    ScreenLayout layout;
    std::string error;
    EXPECT_FALSE(Read(c.text, layout, error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(ScreenLayout, ReadsTheTreeInWindowSizes) {
  ScreenLayout layout;
  std::string error;
  // Panes in any order come out row by row; sizes below 0 count as 0; a
  // nested splitter is stored 8 pixels larger than its window.
  ASSERT_TRUE(
      Read(Screen(Splitter(0, 0, 2, 2,
                           Node(1, 1, 2, "<View type=\"1\" name=\"Empty\"/>", -5, 7) + EmptyView(0, 1) + Nested(30) +
                               Node(1, 0, 2, "<View type=\"6\" name=\"Table_RATES\"><Grid/></View>"),
                           508, 300)),
           layout, error))
      << error;
  EXPECT_EQ(layout.name, "s");
  ASSERT_EQ(layout.root.panes.size(), 2u);
  // The document text says 7 rows and 7 columns, so the root's shape is not taken from there.
  EXPECT_EQ(layout.root.rows, 2);
  EXPECT_EQ(layout.root.cols, 1);
  const ScreenNode& split = layout.root.panes[0];
  EXPECT_EQ(split.nodeClass, ScreenNode::kSplitter);
  // 508 less 8 is 500, and 300 less 8 is 292.
  EXPECT_EQ(split.cx, 500);
  EXPECT_EQ(split.cy, 292);
  EXPECT_EQ(split.level, 1);
  // Row by row means the cells 0,0 then 0,1 then 1,0 then 1,1, although the text gives 1,1 first.
  // Nested(30) starts at level 2, so its splitters take levels 2 to 31 and its view level 32,
  // which is still accepted.
  ASSERT_EQ(split.panes.size(), 4u);
  EXPECT_EQ(split.panes[0].nodeClass, ScreenNode::kSplitter);  // the chain down to level 32
  EXPECT_EQ(split.Pane(1, 0)->viewType, 6);
  ASSERT_TRUE(split.Pane(1, 0)->view);
  EXPECT_STREQ(split.Pane(1, 0)->view->GetName(), "View");
  EXPECT_EQ(split.Pane(1, 1)->cx, 0);
  // The 8 pixels come off splitters and not off views: a stored 7 stays 7.
  EXPECT_EQ(split.Pane(1, 1)->cy, 7);
  EXPECT_EQ(split.Pane(1, 1)->level, 2);
  EXPECT_EQ(layout.root.panes[1].nodeClass, ScreenNode::kWindow);
  // Read() has let go of the document: the views keep it, even one node
  // copied out of a layout that has gone.
  const ScreenNode view = *split.Pane(1, 0);
  layout = ScreenLayout{};
  EXPECT_STREQ(view.view->GetName(), "View");
  EXPECT_NE(view.view->FindChild("Grid"), nullptr);
}

TEST(ScreenLayout, EveryWelcomeScreenReads) {
  ASSERT_EQ(resources::WelcomeScreens().size(), 5u);
  int n = 1;
  for (const auto& file : resources::WelcomeScreens()) {
    // The number goes up with each file, so the list has to come in the order of the names,
    // starting with Welcome1.scr.
    EXPECT_EQ(file.name, "Welcome" + std::to_string(n++) + ".scr");
    // The embedded bytes are in code page 1251 and are converted before the parser sees them.
    const auto tree = Parse(platform::text::FromCp1251(file.bytes));
    ASSERT_TRUE(tree) << file.name;
    // These screens are read without a converter, so they must already be at version 2.
    EXPECT_EQ(shell::ScreenFileVersion(*tree), 2);
    ScreenLayout layout;
    std::string error;
    EXPECT_TRUE(shell::ReadScreenLayout(tree, layout, error)) << file.name << ": " << error;
    EXPECT_FALSE(layout.name.empty());
  }
}

// A layout read and written again without change keeps every byte: the
// nested splitters do not grow, the name with '&', '<' and '"' survives,
// and the views' own content is written back as it was.
TEST(ScreenLayout, ReadAndWrittenAgainKeepsItsBytes) {
  testsupport::TempDir dir;
  ScreenLayout layout;
  layout.name = "A & B <\"1\"> Рынок";
  layout.root.nodeClass = ScreenNode::kRootSplitter;
  layout.root.rows = 2;
  layout.root.cols = 1;
  layout.root.cx = 800;
  layout.root.cy = 600;
  ScreenNode split;
  split.row = 0;
  split.col = 0;
  split.level = 1;
  split.nodeClass = ScreenNode::kSplitter;
  split.rows = 1;
  split.cols = 2;
  // Sizes in memory are window sizes; the file gets 808 for this one.
  split.cx = 800;
  split.cy = 560;
  for (int c = 0; c < 2; ++c) {
    ScreenNode view;
    view.row = 0;
    view.col = c;
    view.level = 2;
    view.nodeClass = ScreenNode::kView;
    view.viewType = 6 + c;
    view.cx = 398;
    view.cy = 560;
    split.panes.push_back(view);
  }
  // The class is not set, so the tab strip relies on the default of ScreenNode. The read further
  // down would refuse a view in this row.
  ScreenNode tabs;
  tabs.row = 1;
  tabs.col = 0;
  tabs.level = 1;
  tabs.cx = 800;
  tabs.cy = 37;
  layout.root.panes = {split, tabs};
  // Both "type" and "fontsize" differ between the two views, so swapped content would change the
  // bytes, and the name holds characters that need escaping.
  const auto writeView = [](XML_Parser::Writer& w, const ScreenNode& node) {
    w.BeginElement("View");
    w.WriteIntAttribute("type", node.viewType);
    w.WriteLastAttribute("name", "T<&>");
    w.OpenElement("Grid");
    w.WriteIntElement("fontsize", node.col);
    w.CloseElement("Grid");
    w.CloseElement("View");
  };
  std::string error;
  const auto first = dir.path() / "first.scr";
  ASSERT_TRUE(shell::WriteScreenFile(first, layout, writeView, error)) << error;
  const std::string bytes = testsupport::ReadFile(first);
  EXPECT_NE(bytes.find("<cx>808</cx>"), std::string::npos);  // the splitter, 8 pixels larger

  XML_Parser::Parser parser;
  const shell::ScreenDocument tree(parser.ParseFile(first));
  ASSERT_TRUE(tree);
  ScreenLayout again;
  ASSERT_TRUE(shell::ReadScreenLayout(tree, again, error)) << error;
  EXPECT_EQ(again.name, layout.name);
  // The stored 808 is 800 again, so the second write stores 808 once more. Without the subtraction
  // each round would add 8: 808, then 816.
  EXPECT_EQ(again.root.panes[0].cx, 800);
  EXPECT_EQ(again.root.panes[0].cy, 560);
  const auto second = dir.path() / "second.scr";
  // No view writer is needed now: the views read from the first file hold their own View element,
  // while those built by hand above had none.
  ASSERT_TRUE(shell::WriteScreenFile(second, again, nullptr, error)) << error;
  EXPECT_EQ(testsupport::ReadFile(second), bytes);
}

// A file that cannot be written keeps the old one, and the words say which
// file and the system's reason: a folder that is not there, a write past
// the process's file-size limit (a real write that fails half way, as on a
// disk that fills up), a full disk.
TEST(ScreenLayout, AFileThatCannotBeWrittenKeepsTheOldOneAndSaysWhy) {
  testsupport::TempDir dir;
  ScreenLayout layout;
  layout.root.nodeClass = ScreenNode::kRootSplitter;
  const auto old = dir.path() / "old.scr";
  rlimit saved{};
  // The heal step sets these limits again, so the test must not go on with the zeros of an unread
  // `saved`.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // `harm` brings the fault about just before the write and `heal` lifts it just after. Both the
  // size limit and the write fault would otherwise reach into the checks and the cases that
  // follow.
  struct Case {
    const char* what;
    std::filesystem::path path;
    std::function<void()> harm, heal;
    std::string error;
  } cases[] = {
      {"no folder", dir.path() / "missing" / "x.scr", [] {}, [] {},
       "Не удалось создать файл " + (dir.path() / "missing" / "x.scr").string() +
           ": Нет такого файла или каталога"},
      {"past the size limit", old,
       [&saved] {
         // Only the soft limit is lowered. The hard limit stays as it was, which is what lets the
         // process raise the soft one again afterwards.
         rlimit small = saved;
         small.rlim_cur = 16;
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&saved] { setrlimit(RLIMIT_FSIZE, &saved); },
       "Не удалось записать файл " + old.string() + ": Файл слишком велик"},
      {"a full disk", old, [] { platform::files::SetWriteFault([](const auto&) { return ENOSPC; }); },
       [] { platform::files::SetWriteFault({}); },
       "Не удалось записать файл " + old.string() + ": На устройстве не осталось места"},
  };
  // A write past the size limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write fails with EFBIG instead, and the error can be checked.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(old, "old layout");
    std::string error;
    c.harm();
    // The result is kept in a variable so that the fault is lifted before the first check runs.
    const bool written = shell::WriteScreenFile(c.path, layout, nullptr, error);
    c.heal();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(testsupport::ReadFile(old), "old layout");
    // The one entry allowed is old.scr, so in the first case this also shows that the missing
    // folder was not created.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
  }
  signal(SIGXFSZ, previous);
  std::string error;
  // With the faults gone the same layout is written and replaces the old file, so the refusals
  // above came from the faults and not from the layout.
  ASSERT_TRUE(shell::WriteScreenFile(old, layout, nullptr, error)) << error;
  EXPECT_NE(testsupport::ReadFile(old), "old layout");
}

}  // namespace
