/*
 * Checks how a table's grid settings are read from the XML of its view and written back. Reading
 * mends values out of range, takes missing ones as zero and gives nothing when the view has no
 * grid. The last test takes settings through a file and back, and also looks at the written text
 * itself.
 */
#include "shell/core/grid_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "tests/support/test_support.h"

namespace {

using shell::GridSettings;

// The parser hands back a raw pointer, and the unique_ptr takes ownership of it.
std::unique_ptr<XML_Parser::Tag> Parse(const std::string& view) {
  XML_Parser::Parser parser;
  return std::unique_ptr<XML_Parser::Tag>(parser.ParseString("<?xml version=\"1.0\"?>" + view));
}

// Text that fails to parse gives an empty result too, the same as a view without a grid.
std::optional<GridSettings> Read(const std::string& grid) {
  const auto view = Parse("<View type=\"6\" name=\"Table_RATES\">" + grid + "</View>");
  return view ? GridSettings::Read(*view) : std::nullopt;
}

TEST(GridSettings, DamagedValuesAreMended) {
  const auto s = Read(
      "<Grid><fontsize>7</fontsize><columns><column>-150</column><column>250</column><column>-250</column>"
      "<column>200</column><column>-200</column><column>x</column></columns></Grid>");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fontSize, 2);
  // A width of 200 either way is kept, sign included. 250 and -250 both become 100, so the sign is
  // lost there, and text that is no number becomes 0. Font sizes 0 and 5 stay, while -1, 6 and 7
  // become 2.
  EXPECT_EQ(s->columns, (std::vector<int>{-150, 100, 100, 200, -200, 0}));
  for (const auto& [text, size] : {std::pair{"-1", 2}, {"0", 0}, {"5", 5}, {"6", 2}, {"-2147483648", 2}})
    EXPECT_EQ(Read(std::string("<Grid><fontsize>") + text + "</fontsize></Grid>")->fontSize, size) << text;
}

TEST(GridSettings, MissingValuesReadAsZeroAndNoGridReadsNothing) {
  const auto s = Read("<Grid/>");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->hscroll, 0);
  EXPECT_EQ(s->vscroll, 0);
  EXPECT_EQ(s->sortColumn, 0);
  EXPECT_FALSE(s->ascending);
  EXPECT_EQ(s->fontSize, 0);
  EXPECT_EQ(s->color, 0u);
  EXPECT_TRUE(s->columns.empty());
  EXPECT_FALSE(Read("<TableParams/>"));
}

TEST(GridSettings, WrittenSettingsReadBackTheSame) {
  GridSettings s;
  s.hscroll = 40;
  s.vscroll = 3;
  s.sortColumn = 2;
  s.ascending = false;
  s.fontSize = 4;
  // As a signed 32-bit number this is 4293644950 - 4294967296 = -1322346, the text expected in the
  // file.
  s.color = 0xFFEBD296;  // above 2^31: stored as a negative number
  s.columns = {80, -150, 0};
  testsupport::TempDir dir;
  const auto path = dir.path() / "grid.xml";
  XML_Parser::Writer writer;
  ASSERT_TRUE(writer.Open(path));
  writer.OpenElement("View");
  s.Write(writer);
  writer.CloseElement("View");
  ASSERT_TRUE(writer.Close());
  const std::string text = testsupport::ReadFile(path);
  // Reading back would not notice a tag renamed in both the writer and the reader. The literal
  // text fixes the names, their order, the tabs and the line ends.
  EXPECT_NE(text.find("\r\n\t<Grid>\r\n\t\t<hscroll>40</hscroll>\r\n\t\t<vscroll>3</vscroll>\r\n\t\t<sortcol>2</sortcol>"
                      "\r\n\t\t<order>0</order>\r\n\t\t<fontsize>4</fontsize>\r\n\t\t<color>-1322346</color>"
                      "\r\n\t\t<columns>\r\n\t\t\t<column>80</column>"),
            std::string::npos)
      << text;
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> view(parser.ParseFile(path));
  ASSERT_TRUE(view);
  const auto back = GridSettings::Read(*view);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hscroll, 40);
  EXPECT_EQ(back->vscroll, 3);
  EXPECT_EQ(back->sortColumn, 2);
  EXPECT_FALSE(back->ascending);
  EXPECT_EQ(back->fontSize, 4);
  // The negative number in the file has to come back as the same unsigned colour.
  EXPECT_EQ(back->color, s.color);
  EXPECT_EQ(back->columns, s.columns);
}

}  // namespace
