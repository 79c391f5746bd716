#include "foundation/xml/parser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/text/text.h"
#include "foundation/xml/writer.h"
#include "tests/support/stack_thread.h"
#include "tests/support/test_support.h"

namespace {

using XML_Parser::Parser;
using XML_Parser::Tag;

constexpr const char* kParserDecl = R"(<?xml version="1.0" encoding="windows-1251"?>)";

std::unique_ptr<Tag> Parse(const std::string& body, bool withDeclaration = true) {
  return std::unique_ptr<Tag>(Parser().ParseString((withDeclaration ? kParserDecl : "") + body));
}

// The tree as one line: name, [attributes], "text", {children}.
std::string Shape(const Tag* tag) {
  std::string out = tag->GetName();
  for (const auto& a : tag->GetAttributes()) out += std::string(" ") + a.name + "=" + a.value;
  if (tag->GetText()) out += std::string(" \"") + tag->GetText() + "\"";
  if (tag->GetChildCount()) {
    out += " {";
    for (int i = 0; i < tag->GetChildCount(); ++i) out += (i ? ", " : "") + Shape(tag->GetChild(i));
    out += "}";
  }
  return out;
}

TEST(XmlParser, WorkedExampleFile) {
  std::unique_ptr<Tag> root(Parser().ParseFile(testsupport::DataDir() / "foundation" / "xml_parse_example.xml"));
  ASSERT_TRUE(root);
  EXPECT_EQ(Shape(root.get()), "A x=1 y=two {B \"5\", C}");
  EXPECT_EQ(root->GetInt("B", 0), 5);
  EXPECT_EQ(root->FindChild("C")->GetText(), nullptr);
  EXPECT_EQ(root->GetIntAttribute("x"), 1);
}

TEST(XmlParser, FilesWithoutATree) {
  testsupport::TempDir dir;
  const auto noDeclaration = dir.path() / "a.xml";
  testsupport::WriteFile(noDeclaration, "<A x=\"1\"><B>5</B></A>");
  const auto empty = dir.path() / "empty.xml";
  testsupport::WriteFile(empty, "");
  for (const auto& path : {noDeclaration, empty, dir.path() / "missing.xml", dir.path()}) {
    EXPECT_EQ(Parser().ParseFile(path), nullptr) << path;
  }
  EXPECT_EQ(Parser().ParseString(static_cast<const char*>(nullptr)), nullptr);
}

// Each body follows the declaration and its line break.
struct ShapeCase {
  const char* name;
  std::string body;
  std::string shape;  // "" for no tree
};

// Test names show the case's name, not its bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class XmlParserShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(XmlParserShapes, ParsesTo) {
  const auto& c = GetParam();
  const auto root = Parse("\r\n" + c.body);
  if (c.shape.empty()) {
    EXPECT_FALSE(root) << Shape(root.get());
  } else {
    ASSERT_TRUE(root);
    EXPECT_EQ(Shape(root.get()), c.shape);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParserShapes,
    ::testing::Values(
        ShapeCase{"Entities", "<A>&lt;b&gt; &amp; c</A>", "A \"<b> & c\""},
        // "&quot;" reads as '"' so that quoted attribute values survive; an
        // apostrophe entity only knows its first letter.
        ShapeCase{"Quote", "<A v=\"say &quot;hi&quot;\">it&apos;s</A>", "A v=say \"hi\" \"it&;s\""},
        ShapeCase{"UnknownEntity", "<A>x &nbsp; y</A>", ""},
        ShapeCase{"UnknownEntityAfterTheRoot", "<A>x</A><!-- &copy; -->", ""},
        ShapeCase{"BytesThatAreNoUtf8", "<A>a\xFE\xFF\xFD</A>", "A \"a???\""},
        ShapeCase{"EntityCutByTheEnd", "<A><B>1</B></A>&g", "A {B \"1\"}"},
        ShapeCase{"BareAmpersandAtTheEnd", "<A/>&", ""},
        ShapeCase{"OnlyLineBreaksAndTabsAreNoText", "<A>\r\n\t\t\n</A>", "A"},
        ShapeCase{"OneBlankIsText", "<A> </A>", "A \" \""},
        ShapeCase{"RawTextKeepsItsBreaks", "<A>\r\n\tx\r\n</A>", "A \"\n\tx\n\""},
        ShapeCase{"ClosingNameIsNotCompared", "<A><B>1</X><C/></Y>", "A {B \"1\", C}"},
        ShapeCase{"OnlyTextBeforeTheFirstChildIsKept", "<A>one<B/>two<C/>three</A>", "A \"one\" {B, C}"},
        ShapeCase{"BareGreaterAndLessInValues", "<A v=\"x<y>z\">1 > 0</A>", "A v=x<y>z \"1 > 0\""},
        ShapeCase{"EleventhAttributeDropped",
                  "<A a=\"1\" b=\"2\" c=\"3\" d=\"4\" e=\"5\" f=\"6\" g=\"7\" h=\"8\" i=\"9\" j=\"10\" k=\"11\"/>",
                  "A a=1 b=2 c=3 d=4 e=5 f=6 g=7 h=8 i=9 j=10"},
        // A blank before "/>" starts another attribute name, which would run
        // on to the next '=' of the text, across the tag's end: damage.
        ShapeCase{"BlankBeforeSlashDropsTheElement", "<A><B x=\"1\" /><C y=\"2\"/></A>", "A"},
        // A name holding what no name holds is damage, never two elements
        // read as one: the element is dropped, the list ends there.
        ShapeCase{"NameWithAQuote", "<R><P n=\"1\" name-\"a\">x</P><P n=\"2\" name=\"b\">y</P></R>", "R"},
        ShapeCase{"NameAcrossALineBreak", "<R><P n=\"1\" a\n\tb=\"2\"/><Q/></R>", "R"},
        ShapeCase{"NameWithABracket", "<R><Q/><P n=\"1\" a<b=\"2\"/></R>", "R {Q}"},
        ShapeCase{"NameWithAnEntityBracket", "<R><Q/><P n=\"1\" a&gt;b=\"2\"/></R>", "R {Q}"},
        ShapeCase{"NameWithAQuoteEntity", "<R><Q/><P n=\"1\" a&quot;b=\"2\"/></R>", "R {Q}"},
        ShapeCase{"BlankBeforeSlashWithoutEqualsDropsTheElement", "<A><C/><B x=\"1\" /></A>", "A {C}"},
        ShapeCase{"BlanksAroundEqualsDropTheElement", "<A><B/><C x = \"1\"/><D/></A>", "A {B}"},
        // A non-element where a child should start drops the parent; the
        // grandparent goes on.
        ShapeCase{"BrokenStartDropsTheParent", "<R><A/><P><Q/><></P><B/></R>", "R {A}"},
        ShapeCase{"TruncatedInTheSecondChild", "<R>\r\n\t<A>1</A>\r\n\t<B>2", "R {A \"1\"}"},
        // Past the end every element start fails: the open elements are
        // dropped and completed by turns on the way out.
        ShapeCase{"TruncatedDeep", "<R><A><B><C>x", "R"},
        ShapeCase{"TruncatedInTheRootStartTag", "<R a=\"1", ""},
        ShapeCase{"TruncatedAfterAClosingQuote", "<R a=\"1\"", ""},
        ShapeCase{"DeclarationOnly", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlParser, CrLfAndLfGiveTheSameTree) {
  const std::string body = "<R a=\"1\">\n\t<A>x\ny</A>\n\t<B>\n\t\t<C/>\n\t</B>\n</R>";
  std::string crlf;
  for (char c : body) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const auto lf = Parse("\n" + body);
  const auto dos = Parse("\r\n" + crlf);
  ASSERT_TRUE(lf && dos);
  EXPECT_EQ(Shape(lf.get()), Shape(dos.get()));
  EXPECT_EQ(Shape(lf.get()), "R a=1 {A \"x\ny\", B {C}}");
}

TEST(XmlParser, WindowsCyrillicFileReadsAsUtf8) {
  testsupport::TempDir dir;
  const auto path = dir.path() / "ru.xml";
  testsupport::WriteFile(path, platform::text::ToCp1251(std::string(kParserDecl) + "<A name=\"Счёт\">Привет &amp; пока</A>"));
  std::unique_ptr<Tag> root(Parser().ParseFile(path));
  ASSERT_TRUE(root);
  EXPECT_STREQ(root->GetAttribute("name"), "Счёт");
  EXPECT_STREQ(root->GetText(), "Привет & пока");
}

TEST(XmlParser, FileAndTextReadingAgree) {
  // A windows-1251 file and the same document as UTF-8 text give the same
  // tree wherever line ends, entities and Cyrillic letters fall against the
  // blocks in which the text is prepared.
  testsupport::TempDir dir;
  const auto path = dir.path() / "doc.xml";
  for (int pad = 0; pad < 40; ++pad) {
    const std::string utf8 = std::string(kParserDecl) + "\r\n<R a=\"" + std::string(pad, 'x') +
                             "\">\r\n\t<T>Ёлка &amp; ёж &lt;1&gt;\r\nстрока</T>\r\n\t<B n=\"Щ&quot;Я\" m=\"€№\"/>" +
                             std::string(pad % 7, ' ') + "\r\n\t<C>ЮЯюя" + std::string(pad, 'z') + "</C>\r\n</R>";
    testsupport::WriteFile(path, platform::text::ToCp1251(utf8));
    std::unique_ptr<Tag> fromFile(Parser().ParseFile(path));
    std::unique_ptr<Tag> fromText(Parser().ParseString(utf8));
    ASSERT_TRUE(fromFile && fromText) << pad;
    ASSERT_EQ(Shape(fromFile.get()), Shape(fromText.get())) << pad;
    EXPECT_STREQ(fromFile->GetChild(0)->GetText(), "Ёлка & ёж <1>\nстрока");
    EXPECT_STREQ(fromFile->GetChild(1)->GetAttribute("n"), "Щ\"Я");
    EXPECT_STREQ(fromFile->GetChild(1)->GetAttribute("m"), "€№");
  }
}

TEST(XmlParser, EveryCutOfADocumentIsSafe) {
  // Whatever the damage, the parser stays inside the text (the sanitizer
  // builds check this) and loses only the damaged part.
  const std::string doc = std::string(kParserDecl) +
                          "\r\n<R a=\"1\" b=\"&quot;\">\r\n\t<A>&lt;x&gt;</A>\r\n\t<B c=\"2\"/>\r\n\t<D>z</D>\r\n</R>";
  for (std::size_t n = 0; n <= doc.size(); ++n) {
    std::unique_ptr<Tag> root(Parser().ParseString(doc.substr(0, n)));
    if (root) {
      EXPECT_STREQ(root->GetName(), "R") << n;
    }
  }
  std::unique_ptr<Tag> whole(Parser().ParseString(doc));
  ASSERT_TRUE(whole);
  EXPECT_EQ(Shape(whole.get()), "R a=1 b=\" {A \"<x>\", B c=2, D \"z\"}");
}

// A document `levels` deep: R, then E elements, the innermost holding "x".
std::string Nested(int levels) {
  std::string deep = std::string(kParserDecl) + "<R>";
  for (int i = 1; i < levels; ++i) deep += "<E>";
  deep += "x";
  for (int i = 1; i < levels; ++i) deep += "</E>";
  return deep + "</R>";
}

TEST(XmlParser, DeepAndWideDocumentsNeedNoRecursion) {
  // Every file the program reads is bounded to the same depth: as deep as
  // that reads whole, one level more gives no tree and says why (a foreign
  // element 30 000 deep once grew a settings file to 900 MB when saved).
  Parser parser;
  std::unique_ptr<Tag> root(parser.ParseString(Nested(XML_Parser::kMaxDepth)));
  ASSERT_TRUE(root);
  EXPECT_EQ(parser.Problem(), XML_Parser::ParseProblem::None);
  int depth = 1;
  const Tag* t = root.get();
  for (; t->GetChildCount(); t = t->GetChild(0)) ++depth;
  EXPECT_EQ(depth, XML_Parser::kMaxDepth);
  EXPECT_STREQ(t->GetText(), "x");
  for (const int levels : {XML_Parser::kMaxDepth + 1, 200000}) {
    for (const bool cp1251 : {false, true}) {
      XML_Parser::ParseProblem problem = XML_Parser::ParseProblem::None;
      EXPECT_EQ(XML_Parser::detail::ParseDocument(Nested(levels), cp1251, &problem), nullptr) << levels;
      EXPECT_EQ(problem, XML_Parser::ParseProblem::TooDeep) << levels;
      EXPECT_EQ(XML_Parser::detail::ParseCarefully(Nested(levels), cp1251, &problem), nullptr) << levels;
      EXPECT_EQ(problem, XML_Parser::ParseProblem::TooDeep) << levels;
    }
  }

  constexpr int kRecords = 300000;
  std::string wide = std::string(kParserDecl) + "<TABLE>";
  for (int i = 0; i < kRecords; ++i) wide += "<RECORD n=\"" + std::to_string(i) + "\"><V>" + std::to_string(i * 2) + "</V></RECORD>";
  wide += "</TABLE>";
  std::unique_ptr<Tag> table(Parser().ParseString(std::move(wide)));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->GetChildCount(), kRecords);
  EXPECT_EQ(table->GetChild(kRecords - 1)->GetIntAttribute("n"), kRecords - 1);
  EXPECT_EQ(table->GetChild(12345)->GetInt("V", -1), 24690);
}

// The reader takes any depth without recursion, and what does recurse
// over a tree (writing, destroying) is bounded by the depth the reader
// lets through: both hold on a thread with a small stack.
TEST(XmlParser, DeepDocumentsAreSafeOnASmallStack) {
  testsupport::TempDir dir;
  bool deepRefused = false, boundRead = false;
  std::string written;
  testsupport::RunOnStack(512 * 1024, [&] {
    Parser parser;
    deepRefused = parser.ParseString(Nested(200000)) == nullptr && parser.Problem() == XML_Parser::ParseProblem::TooDeep;
    std::unique_ptr<Tag> root(parser.ParseString(Nested(XML_Parser::kMaxDepth)));
    boundRead = root != nullptr;
    if (!root) return;
    XML_Parser::Writer writer;
    if (!writer.Open(dir.path() / "deep.xml")) return;
    root->Write(writer);
    if (writer.Close()) written = testsupport::ReadFile(dir.path() / "deep.xml");
  });
  EXPECT_TRUE(deepRefused);
  EXPECT_TRUE(boundRead);
  EXPECT_NE(written.find("x</E>"), std::string::npos);
}

// Whether a document was read whole: the shared files are never rewritten
// from one that was not. Both readings say the same.
TEST(XmlParser, SaysWhetherTheDocumentWasReadWhole) {
  using XML_Parser::ParseProblem;
  const std::string doc = std::string(kParserDecl) +
                          "\r\n<R a=\"1\">\r\n\t<A>&lt;x&gt;</A>\r\n\t<B c=\"2\"/>\r\n\t<D>z</D>\r\n</R>";
  struct Case {
    const char* what;
    std::string text;
    ParseProblem problem;
    bool tree;
  } cases[] = {
      {"whole", doc, ParseProblem::None, true},
      {"whole, text after the root", doc + "\r\n", ParseProblem::None, true},
      {"cut in the middle", doc.substr(0, doc.size() / 2), ParseProblem::Damaged, false},
      {"cut before the root's end", doc.substr(0, doc.size() - 4), ParseProblem::Damaged, false},
      {"a NUL in a child", std::string(doc).replace(doc.find("z"), 1, std::string(1, '\0')), ParseProblem::Damaged,
       true},
      {"a stray &", std::string(doc).replace(doc.find("z"), 1, "&"), ParseProblem::Damaged, false},
      {"a bad element", std::string(doc).replace(doc.find("c=\"2\""), 5, "c=2"), ParseProblem::Damaged, true},
      {"a flipped '=' in a name", std::string(doc).replace(doc.find("c=\"2\""), 2, "c-"), ParseProblem::Damaged, true},
      // A start tag's '<' lost to a flipped bit: the element is text, and
      // its closing tag ends the root's list early.
      {"a flipped '<' of a start tag", std::string(doc).replace(doc.find("<D>"), 1, "|"), ParseProblem::Damaged, true},
      {"a closing tag naming another element", std::string(doc).replace(doc.find("</D>"), 4, "</X>"),
       ParseProblem::Damaged, true},
      {"a closing tag with blanks before its '>'", std::string(doc).replace(doc.find("</D>"), 4, "</D \r\n>"),
       ParseProblem::None, true},
      {"empty", "", ParseProblem::Damaged, false},
      {"no declaration", "<R/>", ParseProblem::Damaged, false},
  };
  for (const Case& c : cases) {
    for (const bool cp1251 : {false, true}) {
      ParseProblem quick = ParseProblem::Unreadable, careful = ParseProblem::Unreadable;
      std::unique_ptr<Tag> a(XML_Parser::detail::ParseDocument(c.text, cp1251, &quick));
      std::unique_ptr<Tag> b(XML_Parser::detail::ParseCarefully(c.text, cp1251, &careful));
      EXPECT_EQ(quick, c.problem) << c.what;
      EXPECT_EQ(careful, c.problem) << c.what;
      EXPECT_EQ(a != nullptr, c.tree) << c.what;
    }
  }
  testsupport::TempDir dir;
  Parser parser;
  EXPECT_EQ(parser.ParseFile(dir.path() / "missing.xml"), nullptr);
  EXPECT_EQ(parser.Problem(), ParseProblem::Unreadable);
  EXPECT_EQ(parser.ParseFile(dir.path()), nullptr);
  EXPECT_EQ(parser.Problem(), ParseProblem::Unreadable);
}

// Only a regular file within the caller's bound is read: a FIFO is not
// waited on, a device is not opened (/dev/zero would never end, /dev/null
// would pass for an empty document), a longer file is not read at all.
TEST(XmlParser, OnlyARegularFileWithinItsBoundIsRead) {
  namespace fs = std::filesystem;
  using XML_Parser::ParseProblem;
  testsupport::TempDir dir;
  const std::string doc = std::string(kParserDecl) + "<R a=\"1\"/>";
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    std::uint64_t bound;
    ParseProblem problem;
  } cases[] = {
      {"a file", [&](const fs::path& p) { testsupport::WriteFile(p, doc); }, doc.size(), ParseProblem::None},
      {"a file past the bound", [&](const fs::path& p) { testsupport::WriteFile(p, doc); }, doc.size() - 1,
       ParseProblem::TooLarge},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, UINT64_MAX,
       ParseProblem::NotAFile},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, UINT64_MAX,
       ParseProblem::NotAFile},
      {"a link to /dev/null", [](const fs::path& p) { fs::create_symlink("/dev/null", p); }, UINT64_MAX,
       ParseProblem::NotAFile},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, UINT64_MAX, ParseProblem::Unreadable},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir.path() / ("f" + std::to_string(n++));
    c.make(path);
    const auto read = testsupport::RunBounded([&] {
      Parser parser;
      std::unique_ptr<Tag> root(parser.ParseFile(path, c.bound));
      return std::to_string(static_cast<int>(parser.Problem())) + (root ? " tree" : " none");
    });
    EXPECT_EQ(read,
              std::to_string(static_cast<int>(c.problem)) + (c.problem == ParseProblem::None ? " tree" : " none"));
  }
}

// A shared settings file that is no file, or too long to be one, is set
// aside by its name without being read: the FIFO or the link itself is
// what "<file>.damaged" holds afterwards, and a long file's bytes are
// there whole.
TEST(XmlParser, ASharedFileThatIsNoFileIsSetAsideUnread) {
  namespace fs = std::filesystem;
  using XML_Parser::ParseProblem;
  testsupport::TempDir dir;
  const fs::path path = dir.path() / "ini.xml", kept = dir.path() / "ini.xml.damaged";
  const std::string tooLong =
      std::string(kParserDecl) + "<R>" + std::string(XML_Parser::kMaxSharedFileBytes, ' ') + "</R>";
  struct Case {
    const char* what;
    std::function<void()> make;
    ParseProblem problem;
    std::function<bool()> keptWhole;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, ParseProblem::NotAFile,
       [&] { return fs::is_fifo(fs::symlink_status(kept)); }},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", path); }, ParseProblem::NotAFile,
       [&] { return fs::read_symlink(kept) == "/dev/zero"; }},
      {"a file too long", [&] { testsupport::WriteFile(path, tooLong); }, ParseProblem::TooLarge,
       [&] { return testsupport::ReadFile(kept) == tooLong; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(kept);
    c.make();
    const auto read = testsupport::RunBounded([&] {
      XML_Parser::SharedFileDamage damage;
      std::unique_ptr<Tag> root(XML_Parser::ParseSharedFile(path, "Settings", &damage));
      return std::to_string(static_cast<int>(damage.problem)) + " " + damage.kept.string() + (root ? " tree" : " none");
    });
    EXPECT_EQ(read, std::to_string(static_cast<int>(c.problem)) + " " + kept.string() + " none");
    EXPECT_TRUE(c.keptWhole());
    EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "nothing is written in its place";
  }
}

class XmlTagAccessors : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = Parse(
        "<R id=\"42\" name=\"Счёт\">"
        "<I>-17x</I><D>2.5</D><T>true</T><F>TRUE</F><E></E>"
        "<K key=\"a\">first</K><K key=\"b\">second</K>"
        "<Color R=\"257\" G=\"2\" B=\"3\"/>"
        "<When Y=\"2009\" M=\"1\" D=\"5\" H=\"12\" N=\"30\" S=\"15\"/>"
        "<Bad Y=\"2009\" M=\"1\" H=\"5\"/>"
        "</R>");
    ASSERT_TRUE(root_);
  }
  std::unique_ptr<Tag> root_;
};

TEST_F(XmlTagAccessors, AttributesAndChildren) {
  EXPECT_STREQ(root_->GetAttribute("name"), "Счёт");
  EXPECT_STREQ(root_->GetAttribute("none"), "");
  EXPECT_EQ(root_->GetIntAttribute("id"), 42);
  EXPECT_EQ(root_->GetIntAttribute("none"), 0);
  EXPECT_EQ(root_->GetChild(root_->GetChildCount()), nullptr);
  EXPECT_EQ(root_->GetChild(-1), nullptr);
  EXPECT_STREQ(root_->GetChild(1)->GetName(), "D");
  EXPECT_STREQ(root_->FindChild("K")->GetText(), "first");
  EXPECT_EQ(root_->FindChild("k"), nullptr);  // names are compared with case
  EXPECT_STREQ(root_->FindChildByAttribute("key", std::string("b"))->GetText(), "second");
  EXPECT_EQ(root_->FindChildByAttribute("key", "c"), nullptr);
}

TEST_F(XmlTagAccessors, TypedChildValues) {
  EXPECT_STREQ(root_->GetChildText("K", "def"), "first");
  EXPECT_STREQ(root_->GetChildText("E", "def"), "");  // child without text
  EXPECT_STREQ(root_->GetChildText("none", "def"), "def");
  EXPECT_EQ(root_->GetInt("I", 0), -17);
  EXPECT_EQ(root_->GetInt("E", 9), 9);
  EXPECT_EQ(root_->GetInt("none", 9), 9);
  EXPECT_EQ(root_->FindChild("I")->ToInt(0), -17);
  EXPECT_TRUE(root_->GetChildBool("T", false));
  EXPECT_FALSE(root_->GetChildBool("F", true));  // only "true" exactly
  EXPECT_TRUE(root_->GetChildBool("E", true));
  EXPECT_EQ(root_->GetColor("Color", 0xABCDEF), 0x030201u);  // low 8 bits of each
  EXPECT_EQ(root_->GetColor("none", 0xABCDEF), 0xABCDEFu);
}

TEST_F(XmlTagAccessors, DoublesIgnoreTheUserLocale) {
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (!russian.ok()) GTEST_SKIP() << "no ru_RU.UTF-8 locale";
  EXPECT_DOUBLE_EQ(root_->GetDouble("D", 0), 2.5);
  EXPECT_DOUBLE_EQ(root_->GetDouble("none", -1), -1);
}

TEST_F(XmlTagAccessors, Times) {
  const OleDateTime when = root_->GetTime("When");
  ASSERT_EQ(when.GetStatus(), OleDateTime::valid);
  EXPECT_EQ(when.GetYear(), 2009);
  EXPECT_EQ(when.GetDay(), 5);
  EXPECT_EQ(when.GetSecond(), 15);
  EXPECT_EQ(root_->GetTime("Bad").GetStatus(), OleDateTime::invalid);  // no day: 0
  const OleDateTime now = OleDateTime::GetCurrentTime();
  const OleDateTime missing = root_->GetTime("none");
  ASSERT_EQ(missing.GetStatus(), OleDateTime::valid);
  EXPECT_NEAR(missing.GetDays(), now.GetDays(), 5.0 / 86400);
}

}  // namespace

TEST(XmlTagParsedTime, TextDatesAsTheStoresWriteThem) {
  struct Case {
    const char* text;
    const char* expected;  // "%Y-%m-%d %H:%M:%S", or "invalid"
  };
  const Case cases[] = {
      {"2009/03/05 10:15:07", "2009-03-05 10:15:07"}, {"2009-03-05 10:15", "2009-03-05 10:15:00"},
      {"2009/03/05", "2009-03-05 00:00:00"},          {"05.03.2009 23:59:58", "2009-03-05 23:59:58"},
      {"  2009/3/5 1:2:3  ", "2009-03-05 01:02:03"},  {"2009/02/30 10:00:00", "invalid"},
      {"2009/03-05", "invalid"},                      {"yesterday", "invalid"},
      {"2009/03/05 10:15:07 and more", "invalid"},    {"99999999999/1/1", "invalid"},
  };
  Parser parser;
  for (const Case& c : cases) {
    const std::unique_ptr<Tag> root(parser.ParseString(std::string("<?xml version=\"1.0\"?><E><time>") + c.text +
                                                       "</time></E>"));
    ASSERT_TRUE(root) << c.text;
    const OleDateTime time = root->GetParsedTime("time");
    if (std::string(c.expected) == "invalid")
      EXPECT_EQ(time.GetStatus(), OleDateTime::invalid) << c.text;
    else
      EXPECT_EQ(time.Format("%Y-%m-%d %H:%M:%S"), c.expected) << c.text;
  }
  const std::unique_ptr<Tag> root(parser.ParseString("<?xml version=\"1.0\"?><E><time/></E>"));
  const double now = OleDateTime::GetCurrentTime().GetDays();
  EXPECT_NEAR(root->GetParsedTime("time").GetDays(), now, 5.0 / 86400) << "no text: now";
  EXPECT_NEAR(root->GetParsedTime("missing").GetDays(), now, 5.0 / 86400) << "no child: now";
}

// The quick reading (bytes as they stand) against the careful one (the whole
// text prepared first) on documents made of the pieces where they could
// part: line ends, entities sound and broken, Cyrillic letters, bytes that
// are marks, delimiters out of place.
TEST(XmlParser, QuickAndCarefulReadingsGiveTheSameTrees) {
  const std::string ru = "Жёлтый";
  const std::string pieces[] = {
      "<R a=\"1\" b=\"2\">", "</R>", "<C/>", "<D>v</D>", "<A", "<B x=\"", "\"", "=", "/>", "</", "<", ">",
      " ", "\t", "\r", "\n", "\r\n", "\r\r", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&l", "&", "&x;",
      "&am\rp;", "text", ru, "\xFE", "\xFF", "\xFD", "?", "/", std::string(1, '\0'), "<E k=\"v\"\r>",
      "<F k=\"v\"&amp;>", "<G k=\"v\"\xD0>", "<H/\r>", "<I k=\r\"v\"/>", "<J>" + ru + "\r\n" + ru + "</J>",
      // Closing names as they may stand: right, wrong, with blanks, with
      // what a reading converts.
      "</D>", "</D \r>", "</A>", "<" + ru + ">", "</" + ru + ">", "</" + ru + "\r>", "<a&quot;b>", "</a&quot;b>",
      "</a\"b>", "<a&lt;b>", "</a&lt;b>", "</a<b>", "<a\xFD" "b>", "</a\xFD" "b>", "</a?b>"};
  std::mt19937 rng(7);
  auto shape = [](const Tag* root) { return root ? Shape(root) : std::string("(none)"); };
  for (int round = 0; round < 20000; ++round) {
    std::string utf8 = round % 3 ? std::string(kParserDecl) : "";
    for (int k = static_cast<int>(rng() % 24); k > 0; --k) utf8 += pieces[rng() % std::size(pieces)];
    const bool cp1251 = round % 2 == 0;
    const std::string text = cp1251 ? platform::text::ToCp1251(utf8) : utf8;
    XML_Parser::ParseProblem quickProblem{}, carefulProblem{};
    std::unique_ptr<Tag> quick(XML_Parser::detail::ParseDocument(text, cp1251, &quickProblem));
    std::unique_ptr<Tag> careful(XML_Parser::detail::ParseCarefully(text, cp1251, &carefulProblem));
    ASSERT_EQ(shape(quick.get()), shape(careful.get())) << "round " << round << ": " << testing::PrintToString(text);
    ASSERT_EQ(quickProblem, carefulProblem) << "round " << round << ": " << testing::PrintToString(text);
  }
}
