#include "foundation/xml/dom_node.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/xml/parser.h"
#include "foundation/xml/writer.h"
#include "tests/support/test_support.h"

namespace {

using XML_Parser::DomNode;
using XML_Parser::DomWriter;
using XML_Parser::Parser;
using XML_Parser::Tag;

const std::string kDecl = R"(<?xml version="1.0" encoding="windows-1251"?>)";

TEST(XmlDom, GoldenDocument) {
  // Attributes set in any order come out sorted by name and escaped (a '"'
  // included); a CR LF in a text comes out as CR CR LF.
  testsupport::TempDir dir;
  DomNode root("Screen", nullptr);
  root.SetIntAttribute("version", 2);
  root.SetAttribute("b", "x <&> \"q\"");
  root.SetAttribute("a", "0");
  root.SetAttribute("a", "1");  // replaces
  new DomNode("View", &root, "line\r\nnext");
  new DomNode("Empty", &root);
  auto* group = new DomNode("Group", nullptr);
  group->SetAttribute("name", "Окно");
  root.AddChild(group);
  root.AddChild(nullptr);
  new DomNode("Leaf", group, 7);
  ASSERT_TRUE(root.SaveFile(dir.path() / "s.xml"));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "s.xml"),
            testsupport::ReadFile(testsupport::DataDir() / "foundation" / "xml_dom_example.xml"));
}

TEST(XmlDom, AttributeOrderIsThatOfTheFileBytes) {
  // Windows-1251 puts 'Ё' (0xA8) before 'А' (0xC0) and 'я' (0xFF) last.
  DomNode node("N", nullptr);
  for (const char* name : {"я", "А", "Ё", "b", "B", "ab", "a"}) node.SetAttribute(name, "");
  std::string order;
  for (const auto& [name, value] : node.GetAttributes()) order += name + " ";
  EXPECT_EQ(order, "B a ab b Ё А я ");
}

TEST(XmlDom, ParsedTreeToDomAndBack) {
  std::unique_ptr<Tag> tag(Parser().ParseString(
      kDecl + "<R z=\"1\" a=\"2\" z=\"3\"><A>t &amp; u</A><B><C n=\"5\"/></B><E></E></R>"));
  ASSERT_TRUE(tag);
  DomNode parent("P", nullptr);
  DomNode* dom = tag->ToDom(&parent);
  ASSERT_EQ(parent.GetChildren().size(), 1u);
  EXPECT_EQ(parent.GetChildren()[0], dom);
  EXPECT_EQ(dom->GetAttributes().at("z"), "3");  // the later of a repeated name
  ASSERT_EQ(dom->GetChildren().size(), 3u);
  EXPECT_EQ(dom->GetChildren()[0]->GetText(), "t & u");
  EXPECT_EQ(dom->GetChildren()[1]->GetChildren()[0]->GetAttributes().at("n"), "5");

  testsupport::TempDir dir;
  ASSERT_TRUE(dom->SaveFile(dir.path() / "d.xml"));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "d.xml"),
            kDecl + "\r\n<R a=\"2\" z=\"3\">\r\n\t<A>t &amp; u</A>\r\n\t<B>\r\n\t\t<C n=\"5\"/>\r\n\t</B>\r\n\t<E/>\r\n</R>");
}

TEST(XmlDom, DeepTreesAreFreedWithoutRecursion) {
  auto root = std::make_unique<DomNode>("R", nullptr);
  DomNode* node = root.get();
  for (int i = 0; i < 1000000; ++i) node = new DomNode("E", node);
  root.reset();  // a recursive destructor would overflow the stack here
}

TEST(XmlDom, NestedTreeReadsBack) {
  // As deep as a document may be, it reads back; one level more is written
  // (the indent capped, so the file stays small) and refused when read.
  for (const int kDepth : {XML_Parser::kMaxDepth - 1, XML_Parser::kMaxDepth}) {
    DomNode root("R", nullptr);
    DomNode* node = &root;
    for (int i = 0; i < kDepth; ++i) node = new DomNode("E", node, i == kDepth - 1 ? "end" : "");
    testsupport::TempDir dir;
    ASSERT_TRUE(root.SaveFile(dir.path() / "deep.xml"));
    EXPECT_LT(std::filesystem::file_size(dir.path() / "deep.xml"), 2u * kDepth * (XML_Parser::Writer::kMaxIndent + 8));
    Parser parser;
    std::unique_ptr<Tag> back(parser.ParseFile(dir.path() / "deep.xml"));
    if (kDepth == XML_Parser::kMaxDepth) {
      EXPECT_FALSE(back);
      EXPECT_EQ(parser.Problem(), XML_Parser::ParseProblem::TooDeep);
      continue;
    }
    ASSERT_TRUE(back);
    int depth = 0;
    const Tag* t = back.get();
    for (; t->GetChildCount(); t = t->GetChild(0)) ++depth;
    EXPECT_EQ(depth, kDepth);
    EXPECT_STREQ(t->GetText(), "end");
  }
}

TEST(XmlDom, UncreatableFile) {
  testsupport::TempDir dir;
  DomNode root("R", nullptr);
  EXPECT_FALSE(root.SaveFile(dir.path() / "missing" / "x.xml"));
  DomWriter writer;
  EXPECT_FALSE(writer.WriteFile(dir.path() / "missing" / "x.xml", root));
  EXPECT_FALSE(writer.Close());
}

}  // namespace
