/*
 * Checks the conversion of old screen files, where nodes lie in one flat list and name their
 * children by number, into a tree where a splitter holds its panes as nested elements. Several
 * tests build a small old file from text, with the pane under test as node 1, convert it and look
 * up the result by element name. Others expect an exception for broken links and missing elements,
 * or compare a whole converted file with a stored one.
 */
#include "shell/core/screen_converter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "tests/support/test_support.h"

namespace {

using XML_Parser::DomNode;

// Takes ownership of the tree at once. The parser is destroyed on return, so the tree is used
// without it.
std::unique_ptr<XML_Parser::Tag> ParseScreen(const std::string& text) {
  XML_Parser::Parser parser;
  return std::unique_ptr<XML_Parser::Tag>(parser.ParseString("<?xml version=\"1.0\"?>" + text));
}

// An old file whose root splitter holds `pane` (node 1) over the tab
// strip (node 2); `more` adds nodes.
std::string OldScreen(const std::string& pane, const std::string& more = "") {
  // Node 0 is the root: its parent is -1 and its children are nodes 1 and 2. The empty template of
  // node 2 is what marks it as the tab strip. The parent of node 1 is written here, so `pane` must
  // not bring its own.
  return "<S name=\"s\"><Nodes>"
         "<node n=\"0\"><parent>-1</parent><isView>0</isView><child1>1</child1><child2>2</child2></node>"
         "<node n=\"1\"><parent>0</parent>" + pane + "</node>"
         "<node n=\"2\"><parent>0</parent><isView>1</isView><template/></node>" + more +
         "</Nodes></S>";
}

// Gives the inside of a node, not a whole one. Both `data` and `scope` are pasted in as markup, so
// they must be well-formed.
std::string View(const std::string& kind, const std::string& data, const std::string& scope) {
  return "<isView>1</isView><template parent=\"" + kind + "\"><data>" + data + "</data><Scope>" + scope +
         "</Scope></template>";
}

// Looks at direct children only and takes the first match. A null node gives null, so calls can be
// nested and a missing step anywhere comes out as null; whoever dereferences the result needs the
// element to be there.
const DomNode* Child(const DomNode* node, const std::string& name) {
  if (!node) return nullptr;
  for (const DomNode* child : node->GetChildren())
    if (child->GetName() == name) return child;
  return nullptr;
}

// A missing node and a missing attribute give different texts, so a failed comparison tells which
// of the two it was.
std::string Attr(const DomNode* node, const std::string& name) {
  if (!node) return "<no node>";
  const auto it = node->GetAttributes().find(name);
  return it == node->GetAttributes().end() ? "<none>" : it->second;
}

// The Node of the content pane (row 0 of the root splitter).
const DomNode* ContentPane(const DomNode* screen) {
  // The first child is taken as row 0 without a look at its "row" attribute, so this relies on the
  // converter writing the panes in order.
  const DomNode* root = Child(Child(screen, "Nodes"), "Node");
  const DomNode* panes = Child(root, "Nodes");
  return panes && !panes->GetChildren().empty() ? panes->GetChildren()[0] : nullptr;
}

// The tree is given away to the converter and cannot be looked at afterwards. A null result is a
// valid answer, for a file without nodes or without a root.
std::unique_ptr<DomNode> Convert(const std::string& text) {
  auto tree = ParseScreen(text);
  EXPECT_TRUE(tree) << text;
  return ScreenConverterV1().Convert(std::move(tree));
}

TEST(ScreenConverter, ConvertersExistForVersionsZeroAndOneOnly) {
  EXPECT_TRUE(ScreenConverter::Create(0, 2));
  EXPECT_TRUE(ScreenConverter::Create(1, 2));
  // A source already at version 2, the target, gets no converter either, so a caller cannot tell
  // from null alone whether the version is unknown or needs no conversion.
  for (const int version : {-1, 2, 3}) EXPECT_FALSE(ScreenConverter::Create(version, 2)) << version;
}

TEST(ScreenConverter, ViewKindsGiveTheirNameAndType) {
  const std::string table = View("Trades", "<Grid/>", "<periods/><instruments/>");
  // The new name is not always the old kind: "News ENG" becomes News and "Orders" becomes
  // Table_GTC_Orders. The first case has an empty kind but does have data, which makes it an empty
  // view and not the tab strip.
  struct Case {
    std::string pane;
    const char* name;
    const char* type;
  } cases[] = {
      {View("", "<x/>", ""), "Empty", "1"},
      {View("Chart", "<Graph/>", "<instruments><instrument>EURUSD</instrument></instruments>"), "Chart", "2"},
      {View("News ENG", "<News/>", ""), "News", "11"},
      {View("Script", "<ScriptEdit/>", ""), "ScriptEditor", "12"},
      {View("Tick", "", "<instruments/>"), "Ticks", "10"},
      {View("Settled", "<Grid/>", "<periods/><instruments/>"), "Table_Settled", "3"},
      {View("Orders", "<Grid/>", "<periods/><instruments/>"), "Table_GTC_Orders", "5"},
      {View("Account", "<Grid/>", "<periods/><instruments/>"), "Table_Position_Account", "9"},
      {View("Position", "<Grid/>", "<periods/><instruments/>"), "Table_Position_Review", "8"},
      {table, "Table_Trades", "4"},
  };
  for (const Case& c : cases) {
    const auto screen = Convert(OldScreen(c.pane));
    // If the conversion went wrong these pointers may be null; Child and Attr accept that, so the
    // case fails with "<no node>" and the loop goes on.
    const DomNode* pane = ContentPane(screen.get());
    EXPECT_EQ(Attr(pane, "CLASS"), "2") << c.name;
    const DomNode* view = Child(pane, "View");
    EXPECT_EQ(Attr(view, "name"), c.name);
    EXPECT_EQ(Attr(view, "type"), c.type) << c.name;
  }
}

TEST(ScreenConverter, FormatErrorsThrow) {
  // Each text becomes the inside of node 1. The last two link node 1 to itself and back to the
  // root; following such child numbers unchecked would recurse without end, so the converter has
  // to notice and throw.
  const char* cases[] = {
      // "chart" is not a known kind: the comparison is case-sensitive.
      "<isView>1</isView><template parent=\"chart\"><data><Graph/></data><Scope/></template>",
      "<isView>1</isView>",                                        // no template
      "<isView>1</isView><template parent=\"Rates\"><data/></template>",  // no Scope
      "<isView>1</isView><template parent=\"Rates\"><Scope/></template>",  // no data
      "<isView>1</isView><template parent=\"Chart2\"><data/><Scope><instruments/></Scope></template>",
      "<isView>1</isView><template parent=\"Chart2\"><data><Graph/></data><Scope/></template>",
      "<isView>1</isView><template parent=\"News RUS\"><data/><Scope/></template>",
      "<isView>1</isView><template parent=\"Script\"><data/><Scope/></template>",
      "<isView>1</isView><template parent=\"Tick\"><data/><Scope/></template>",
      // tables: no Grid, no periods, no instruments, a period without its dates
      "<isView>1</isView><template parent=\"Rates\"><data/><Scope><periods/><instruments/></Scope></template>",
      "<isView>1</isView><template parent=\"Rates\"><data><Grid/></data><Scope><instruments/></Scope></template>",
      "<isView>1</isView><template parent=\"Rates\"><data><Grid/></data><Scope><periods/></Scope></template>",
      "<isView>1</isView><template parent=\"Rates\"><data><Grid/></data><Scope><periods><period>"
      "<datefrom><Time/></datefrom><dateto/></period></periods><instruments/></Scope></template>",
      // the tab strip's empty template below level 1
      "<isView>0</isView><isVertical>1</isVertical><child1>3</child1><child2>4</child2>",
      // a child that is not in the file
      "<isView>0</isView><isVertical>1</isVertical><child1>2</child1><child2>99</child2>",
      // a splitter that is its own child, and a cycle through the root
      "<isView>0</isView><child1>1</child1><child2>2</child2>",
      "<isView>0</isView><child1>0</child1><child2>2</child2>",
  };
  // Only the case with children 3 and 4 refers to these nodes. There they land at level 2, where
  // an empty template is refused.
  const std::string more =
      "<node n=\"3\"><parent>1</parent><isView>1</isView><template/></node>"
      "<node n=\"4\"><parent>1</parent><isView>1</isView><template/></node>";
  for (const char* pane : cases)
    EXPECT_THROW(Convert(OldScreen(pane, more)), shell::ConvertionError) << pane;
}

TEST(ScreenConverter, NoNodesOrNoRootGivesNoResult) {
  EXPECT_FALSE(Convert("<S/>"));
  // Node 0 names parent 3 instead of -1, so the file has no root. That gives null and no
  // exception, so callers must handle both outcomes.
  EXPECT_FALSE(Convert("<S><Nodes><node n=\"0\"><parent>3</parent></node></Nodes></S>"));
}

TEST(ScreenConverter, SplitterPanesFollowChildOneThenChildTwo) {
  const std::string more =
      "<node n=\"3\"><parent>1</parent>" + View("Tick", "", "<instruments><instrument>A</instrument></instruments>") +
      "</node><node n=\"4\"><parent>1</parent>" +
      View("Tick", "", "<instruments><instrument>B</instrument></instruments>") + "</node>";
  // isVertical 1 means one row of two columns, 0 means two rows of one column.
  for (const auto& [vertical, rows, cols] : {std::tuple{"1", "1", "2"}, std::tuple{"0", "2", "1"}}) {
    const auto screen = Convert(OldScreen(std::string("<isView>0</isView><isVertical>") + vertical +
                                              "</isVertical><child1>3</child1><child2>4</child2>",
                                          more));
    const DomNode* split = ContentPane(screen.get());
    // The lines below dereference `split`, so the test must stop here if it is null.
    ASSERT_TRUE(split);
    EXPECT_EQ(Attr(split, "CLASS"), "0");
    EXPECT_EQ(Child(split, "rows")->GetText(), rows);
    EXPECT_EQ(Child(split, "cols")->GetText(), cols);
    const auto& panes = Child(split, "Nodes")->GetChildren();
    ASSERT_EQ(panes.size(), 2u);
    // Instrument A comes from node 3 and B from node 4, so the text shows which old node landed in
    // which pane.
    EXPECT_EQ(Child(Child(Child(panes[0], "View"), "TickParams"), "Instrument")->GetText(), "A");
    EXPECT_EQ(Child(Child(Child(panes[1], "View"), "TickParams"), "Instrument")->GetText(), "B");
    // `rows` is a const char*, so it is wrapped in a std::string to compare the text and not the
    // address. The second pane sits at 1,0 in two rows and at 0,1 in two columns.
    EXPECT_EQ(Attr(panes[1], "row") + "," + Attr(panes[1], "col"), std::string(rows) == "2" ? "1,0" : "0,1");
    // The root is level 0 and the splitter level 1, so its panes are level 2.
    EXPECT_EQ(Attr(panes[1], "LEVEL"), "2");
  }
}

// A whole old file with every kind of view, nested splitters, a table with
// and one without a period, and news whose own "name" replaces the kind's.
TEST(ScreenConverter, VersionOneFileConvertsToTheGoldenFile) {
  const auto dir = testsupport::DataDir() / "shell" / "screens";
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> old(parser.ParseFile(dir / "version1.scr"));
  ASSERT_TRUE(old);
  // The version has to be read before `old` is moved into Convert below.
  auto converter = ScreenConverter::Create(old->GetIntAttribute("version"), 2);
  ASSERT_TRUE(converter);
  const auto result = converter->Convert(std::move(old));
  ASSERT_TRUE(result);
  testsupport::TempDir temp;
  ASSERT_TRUE(result->SaveFile(temp.path() / "out.scr"));
  // The comparison is byte for byte, so a change in how SaveFile lays out its text also breaks
  // this test until the stored file matches again.
  EXPECT_EQ(testsupport::ReadFile(temp.path() / "out.scr"), testsupport::ReadFile(dir / "version1_converted.scr"));
}

}  // namespace
