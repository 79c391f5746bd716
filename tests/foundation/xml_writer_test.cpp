#include "foundation/xml/writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <memory>

#include "foundation/xml/dom_node.h"
#include "foundation/xml/parser.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

namespace {

using XML_Parser::Parser;
using XML_Parser::Tag;
using XML_Parser::Writer;

const std::string kWriterDecl = R"(<?xml version="1.0" encoding="windows-1251"?>)";

std::filesystem::path Golden(const char* name) { return testsupport::DataDir() / "foundation" / name; }

class XmlWriterTest : public ::testing::Test {
 protected:
  std::filesystem::path Path(const char* name = "out.xml") const { return dir_.path() / name; }
  // Writes a file with `body` between Open and Close; returns its bytes.
  template <typename Body>
  std::string Written(Body body) {
    Writer w;
    EXPECT_TRUE(w.Open(Path()));
    body(w);
    EXPECT_TRUE(w.Close());
    return testsupport::ReadFile(Path());
  }
  testsupport::TempDir dir_;
};

TEST_F(XmlWriterTest, WorkedExample) {
  const std::string bytes = Written([](Writer& w) {
    w.OpenElement("A");
    w.WriteIntElement("B", 5);
    w.CloseElement("A");
  });
  EXPECT_EQ(bytes, testsupport::ReadFile(Golden("xml_writer_example.xml")));
  EXPECT_EQ(bytes, kWriterDecl + "\r\n<A>\r\n\t<B>5</B>\r\n</A>");
}

TEST_F(XmlWriterTest, ElementsAndTheirLines) {
  struct Case {
    const char* name;
    void (*write)(Writer&);
    std::string expected;  // after the declaration
  };
  const Case cases[] = {
      {"escaped text: one CR LF per line break, CR dropped",
       [](Writer& w) { w.WriteTextElement("T", "a<b>&c\r\nd\ne\r"); }, "\r\n<T>a&lt;b&gt;&amp;c\r\nd\r\ne</T>"},
      {"colour", [](Writer& w) { w.WriteColorElement("C", 0x030201); }, "\r\n<C R=\"1\" G=\"2\" B=\"3\"/>"},
      {"date attributes", [](Writer& w) { w.WriteDateAttributes("D", OleDateTime(2009, 1, 5, 12, 30, 15)); },
       "\r\n<D Y=\"2009\" M=\"1\" D=\"5\" H=\"12\" N=\"30\" S=\"15\"/>"},
      {"date text", [](Writer& w) { w.WriteDateElement("D", OleDateTime(2009, 1, 5, 7, 3, 9)); },
       "\r\n<D>2009/01/05 07:03:09</D>"},
      {"invalid date text", [](Writer& w) { w.WriteDateElement("D", OleDateTime(2009, 13, 1, 0, 0, 0)); },
       "\r\n<D>Invalid DateTime</D>"},
      {"bools and numbers",
       [](Writer& w) {
         w.OpenElement("R");
         w.WriteBoolElement("T", true);
         w.WriteBoolElement("F", false);
         w.WriteIntElement("I", -2147483647 - 1);
         w.WriteDoubleElement("D", -0.0000004);
         w.CloseElement("R");
       },
       "\r\n<R>\r\n\t<T>true</T>\r\n\t<F>false</F>\r\n\t<I>-2147483648</I>\r\n\t<D>-0.000000</D>\r\n</R>"},
      {"attributes, nested and empty elements",
       [](Writer& w) {
         w.BeginElement("TABLE");
         w.WriteLastIntAttribute("records", 1);
         w.BeginElement("RECORD");
         w.WriteIntAttribute("n", 0);
         w.WriteLastAttribute("s", "x");
         w.BeginElement("E");
         w.EndEmptyElement();
         w.CloseElement("RECORD");
         w.CloseElement("TABLE");
       },
       "\r\n<TABLE records=\"1\">\r\n\t<RECORD n=\"0\" s=\"x\">\r\n\t\t<E/>\r\n\t</RECORD>\r\n</TABLE>"},
      {"raw pieces", [](Writer& w) {
         w.WriteRaw("<x>");
         w.WriteRawInt(-3);
         w.NewLine();
       },
       "<x>-3\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written(c.write), kWriterDecl + c.expected) << c.name;
  }
}

TEST_F(XmlWriterTest, DoublesAsPrintfInTheCLocale) {
  // Formatted under a Russian locale (decimal comma), compared with "%f" in
  // the "C" locale; the largest doubles need far more than 255 characters.
  const double values[] = {1.5, 0.1, 1234.5678915, 2.5e-7, -1e-7, 123456789.987654321, 1e300, -1.7976931348623157e308};
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
  const std::string bytes = Written([&](Writer& w) {
    for (double v : values) w.WriteDoubleElement("D", v);
  });
  std::string expected = kWriterDecl;
  for (double v : values) expected += "\r\n<D>" + platform::text::FormatC("%f", v) + "</D>";
  EXPECT_EQ(bytes, expected);
  EXPECT_NE(bytes.find("<D>1.500000</D>"), std::string::npos);
}

TEST_F(XmlWriterTest, CyrillicIsWrittenInWindows1251) {
  const std::string bytes = Written([](Writer& w) { w.WriteTextElement("T", "Привет ёЁ №"); });
  EXPECT_EQ(bytes, kWriterDecl + "\r\n<T>" + platform::text::ToCp1251("Привет ёЁ №") + "</T>");
  EXPECT_EQ(bytes.substr(bytes.size() - 15, 3), "\xcf\xf0\xe8");
}

TEST_F(XmlWriterTest, SpecialCharactersInNamesReadBackUnchanged) {
  // Logins, screen and scheme names may hold any of these.
  const std::string values[] = {"a&b", "x<y>z", "say \"hi\"", "&amp;", "Счёт & «Ко»", "plain"};
  Writer w;
  ASSERT_TRUE(w.Open(Path()));
  w.OpenElement("R");
  for (const auto& v : values) {
    w.BeginElement("A");
    w.WriteLastAttribute("login", v);
    w.CloseElementInline("A");
    w.WriteValueElement("V", v);
    w.WriteTextElement("T", v);
  }
  w.CloseElement("R");
  ASSERT_TRUE(w.Close());
  std::unique_ptr<Tag> root(Parser().ParseFile(Path()));
  ASSERT_TRUE(root);
  ASSERT_EQ(root->GetChildCount(), 3 * static_cast<int>(std::size(values)));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(root->GetChild(3 * i)->GetAttribute("login"), values[i]);
    EXPECT_EQ(root->GetChild(3 * i + 1)->GetText(), values[i]);
    EXPECT_EQ(root->GetChild(3 * i + 2)->GetText(), values[i]);
  }
  // Values without those characters are written as they are.
  EXPECT_NE(testsupport::ReadFile(Path()).find("<A login=\"plain\"></A>"), std::string::npos);
}

TEST_F(XmlWriterTest, TableGoldenFileAndItsRoundTrip) {
  const std::string bytes = Written([](Writer& w) {
    w.BeginElement("TABLE");
    w.WriteLastIntAttribute("records", 2);
    w.BeginElement("RECORD");
    w.WriteLastIntAttribute("n", 0);
    w.WriteIntElement("TICKET", 1001);
    w.WriteTextElement("LOGIN", "Иванов & Ко");
    w.WriteDoubleElement("PRICE", 1.2345);
    w.WriteTextElement("COMMENT", "a <b> c\nвторой ряд");
    w.WriteDateAttributes("OPEN", OleDateTime(2009, 1, 5, 12, 30, 15));
    w.WriteColorElement("COLOR", 0x030201);
    w.WriteBoolElement("ACTIVE", true);
    w.CloseElement("RECORD");
    w.BeginElement("RECORD");
    w.WriteLastIntAttribute("n", 1);
    w.WriteIntElement("TICKET", -7);
    w.WriteTextElement("LOGIN", "ёЁ№ «x»");
    w.WriteDoubleElement("PRICE", -0.000001);
    w.BeginElement("SCREEN");
    w.WriteAttribute("name", "a & b <c> \"d\"");
    w.WriteAttribute("title", "Экран 1");
    w.EndEmptyElement();
    w.WriteDateElement("TIME", OleDateTime(2009, 1, 5, 12, 30, 15));
    w.CloseElement("RECORD");
    w.CloseElement("TABLE");
  });
  const std::string golden = testsupport::ReadFile(Golden("xml_table.xml"));
  EXPECT_EQ(bytes, golden);

  // Parsed and written back: the same bytes, also under a Russian locale.
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  std::unique_ptr<Tag> root(Parser().ParseFile(Golden("xml_table.xml")));
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->GetChild(0)->GetChildText("LOGIN", ""), "Иванов & Ко");
  EXPECT_DOUBLE_EQ(root->GetChild(0)->GetDouble("PRICE", 0), 1.2345);
  EXPECT_STREQ(root->GetChild(1)->FindChild("SCREEN")->GetAttribute("name"), "a & b <c> \"d\"");
  Writer w;
  ASSERT_TRUE(w.Open(Path("again.xml")));
  root->Write(w);
  ASSERT_TRUE(w.Close());
  EXPECT_EQ(testsupport::ReadFile(Path("again.xml")), golden);
}

TEST_F(XmlWriterTest, TagWriteForms) {
  std::unique_ptr<Tag> root(Parser().ParseString(kWriterDecl + "<R a=\"1\"><E/><T>x</T><P b=\"2\"><C></C></P></R>"));
  ASSERT_TRUE(root);
  Writer w;
  ASSERT_TRUE(w.Open(Path()));
  root->Write(w);
  ASSERT_TRUE(w.Close());
  // Neither text nor children: an empty-element tag (also for "<C></C>").
  EXPECT_EQ(testsupport::ReadFile(Path()),
            kWriterDecl + "\r\n<R a=\"1\">\r\n\t<E/>\r\n\t<T>x</T>\r\n\t<P b=\"2\">\r\n\t\t<C/>\r\n\t</P>\r\n</R>");
}

// A tree as one text: names, attributes (in order, or sorted where the
// writer keeps them sorted), text and children.
std::string Dump(const Tag* tag, bool sortAttributes = false) {
  std::vector<std::string> attributes;
  for (const auto& attribute : tag->GetAttributes())
    attributes.push_back(std::string(attribute.name) + "=" + attribute.value);
  if (sortAttributes) std::sort(attributes.begin(), attributes.end());
  std::string out = std::string("[") + tag->GetName();
  for (const auto& attribute : attributes) out += "|" + attribute;
  out += std::string("|text=") + (tag->GetText() ? tag->GetText() : "");
  for (int i = 0; i < tag->GetChildCount(); ++i) out += Dump(tag->GetChild(i), sortAttributes);
  return out + "]";
}

// The reader decodes entities in names as in values, and its element name
// scans stop at few bytes, so a damaged or hand-edited file can give names
// holding '&', '<', '>' or '"'. Both writers must write such a tree so that
// it reads back the same: written as they stood, such names once turned a
// file every user shares into one that no longer parses. An attribute name
// holding '"', '<', '>' or a line break is damage the reader refuses.
TEST_F(XmlWriterTest, NamesTheReaderTookAreWrittenSoTheyReadBack) {
  struct Case {
    const char* name;
    std::string document;  // UTF-8, stored in windows-1251
    bool refused = false;  // damage the reader drops: nothing to write back
  };
  const Case cases[] = {
      {"a value's quote read as the end of it: the rest of the tag and the next ones would become a name",
       "<R><user login=\" login=\"bob &amp; ё\">\r\n\t\t<screens>\r\n\t\t\t<path isRelative=\"0\">/b&lt;.scr</path>"
       "</user><user login=\"carol\"><screens><path isRelative=\"1\">c.scr</path></screens></user></R>",
       true},
      {"entities in element names", "<R><a&amp;b x=\"1\"/><c&lt;d&gt;&quot;>t</c&lt;d&gt;&quot;></R>"},
      {"'<', '\"' and '=' in an element name", "<R><a<b>t</a&lt;b><q\"r=s>u</q\"r=s></R>"},
      {"'<', '>' and quote entities in attribute names", "<R><e a<b=\"1\" c>d=\"2\" f&quot;g=\"3\"/></R>", true},
      {"'&' in attribute names", "<R><e a&amp;b=\"1\" c&amp;=\"2\"/></R>"},
      {"attributes two blanks apart", "<R><e a=\"1\"  b=\"2\"/></R>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFile(Path("in.xml"), platform::text::ToCp1251(kWriterDecl + c.document));
    Parser parser;
    std::unique_ptr<Tag> read(parser.ParseFile(Path("in.xml")));
    if (c.refused) {
      EXPECT_EQ(parser.Problem(), XML_Parser::ParseProblem::Damaged);
      continue;
    }
    ASSERT_TRUE(read);
    ASSERT_EQ(parser.Problem(), XML_Parser::ParseProblem::None);

    Writer w;
    ASSERT_TRUE(w.Open(Path("again.xml")));
    read->Write(w);
    ASSERT_TRUE(w.Close());
    std::unique_ptr<Tag> again(parser.ParseFile(Path("again.xml")));
    ASSERT_TRUE(again) << testsupport::ReadFile(Path("again.xml"));
    EXPECT_EQ(parser.Problem(), XML_Parser::ParseProblem::None);
    EXPECT_EQ(Dump(again.get()), Dump(read.get()));

    std::unique_ptr<XML_Parser::DomNode> dom(read->ToDom(nullptr));
    ASSERT_TRUE(dom->SaveFile(Path("dom.xml")));
    std::unique_ptr<Tag> fromDom(parser.ParseFile(Path("dom.xml")));
    ASSERT_TRUE(fromDom) << testsupport::ReadFile(Path("dom.xml"));
    EXPECT_EQ(parser.Problem(), XML_Parser::ParseProblem::None);
    EXPECT_EQ(Dump(fromDom.get(), true), Dump(read.get(), true));
  }
  // Ordinary names are written as they are.
  const std::string plain = Written([](Writer& w) {
    w.BeginElement("Velmora_Parameters");
    w.WriteLastAttribute("v", "1.0");
    w.CloseElementInline("Velmora_Parameters");
  });
  EXPECT_EQ(plain, kWriterDecl + "\r\n<Velmora_Parameters v=\"1.0\"></Velmora_Parameters>");
}

// An element with a text and children (a hand-edited or damaged file):
// writing and reading it again must not add the layout's line break and
// indent to its text each time.
TEST_F(XmlWriterTest, MixedContentKeepsItsBytesOverRepeatedSaves) {
  std::string text = kWriterDecl + "<R><M>word\r\n\t\t<C>1</C></M></R>";
  std::string previous;
  for (int round = 0; round < 3; ++round) {
    std::unique_ptr<Tag> root(Parser().ParseString(text));
    ASSERT_TRUE(root);
    Writer w;
    ASSERT_TRUE(w.Open(Path()));
    root->Write(w);
    ASSERT_TRUE(w.Close());
    text = platform::text::FromCp1251(testsupport::ReadFile(Path()));
    if (round > 0) {
      EXPECT_EQ(text, previous) << "round " << round;
    }
    previous = text;
  }
  EXPECT_EQ(previous, kWriterDecl + "\r\n<R>\r\n\t<M>word\r\n\t\t<C>1</C>\r\n\t</M>\r\n</R>");
}

// Past kMaxIndent levels a line is indented no further: a deep tree costs
// bytes in proportion to its elements (it once cost elements times depth).
TEST_F(XmlWriterTest, TheIndentStopsGrowingAtItsCap) {
  constexpr int kDepth = 20000;
  Writer w;
  ASSERT_TRUE(w.Open(Path()));
  for (int i = 0; i < kDepth; ++i) w.OpenElement("E");
  for (int i = 0; i < kDepth; ++i) w.CloseElement("E");
  ASSERT_TRUE(w.Close());
  const std::string text = testsupport::ReadFile(Path());
  EXPECT_LT(text.size(), std::size_t{kDepth} * 2 * (Writer::kMaxIndent + 8));
  EXPECT_NE(text.find("\r\n" + std::string(Writer::kMaxIndent, '\t') + "<E>"), std::string::npos);
  EXPECT_EQ(text.find(std::string(Writer::kMaxIndent + 1, '\t')), std::string::npos);
  // Below the cap the layout is as it always was.
  const std::string head = kWriterDecl + "\r\n<E>\r\n\t<E>\r\n\t\t<E>";
  EXPECT_EQ(text.substr(0, head.size()), head);
}

TEST_F(XmlWriterTest, UncreatableFileWritesNothingAndSaysNothing) {
  const auto path = dir_.path() / "no-such-folder" / "x.xml";
  Writer w;
  EXPECT_FALSE(w.Open(path));
  EXPECT_FALSE(w.IsOpen());
  w.OpenElement("A");
  w.WriteTextElement("B", "text");
  w.CloseElement("A");
  EXPECT_FALSE(w.Close());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

TEST_F(XmlWriterTest, TheOldFileStaysUntilTheNewOneIsComplete) {
  testsupport::WriteFile(Path(), "old");
  {
    Writer w;
    ASSERT_TRUE(w.Open(Path()));
    w.OpenElement("A");
    EXPECT_EQ(testsupport::ReadFile(Path()), "old");  // readers see the old file meanwhile
    // Destroyed without Close (an exception while saving): nothing changes.
  }
  EXPECT_EQ(testsupport::ReadFile(Path()), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);  // no temporary left
}

// In a child process with a file size limit (a disk that fills up while
// saving): exits 0 when Close reported the failure and the old file stayed.
void SaveBeyondTheSizeLimit(const std::filesystem::path& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{100000, 100000};
  setrlimit(RLIMIT_FSIZE, &limit);
  Writer w;
  if (!w.Open(path)) std::_Exit(2);
  w.OpenElement("A");
  for (int i = 0; i < 50000; ++i) w.WriteTextElement("B", "0123456789");
  w.CloseElement("A");
  const bool closed = w.Close();
  std::_Exit(!closed && testsupport::ReadFile(path) == "old" ? 0 : 1);
}

TEST_F(XmlWriterTest, AFailedWriteKeepsTheOldFile) {
  testsupport::WriteFile(Path(), "old");
  EXPECT_EXIT(SaveBeyondTheSizeLimit(Path()), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(testsupport::ReadFile(Path()), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

}  // namespace
