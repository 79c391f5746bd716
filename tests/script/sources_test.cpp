/*
 * Tests the parser thread, with the notices and results a run leaves behind, and the script
 * sources for indicators, signals and functions. The sources compile their text, save it to the
 * scripts folder and are made again from that folder, from XML or from a library. In most thread
 * tests the run is started and joined before its results are read. The source tests work on a
 * global scripts folder, function name list and compile runner, which their fixture puts into a
 * known state before each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "script/el_parser_thread.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

// What the thread reported, in order.
struct Notices {
  std::vector<int> progress;
  std::vector<int> ends;
  // The callbacks write into this object, so it must stay alive and in place until the run has
  // ended. The tests join the thread before they read the lists.
  EL_ParserThread::Notices Make() {
    return {[this](int p) { progress.push_back(p); }, [this](bool f) { ends.push_back(f ? 1 : 0); }};
  }
};

// The end notice carries true for each run that went its full way, even one that met a scanner or
// parse error; only the stopped run reports false. What went wrong has to be asked from the thread
// afterwards.
TEST(ParserThread, Outcomes) {
  {
    EL_ParserThread thread("T", "", EL_ModeIndicator);
    Notices seen;
    thread.Start(seen.Make());
    thread.Join();
    EXPECT_EQ(seen.ends, std::vector<int>{1});
    ASSERT_FALSE(seen.progress.empty());
    // An empty text still reports progress, and the value stays at 0.
    for (const int p : seen.progress) EXPECT_EQ(p, 0);
    auto result = thread.TakeResult();
    ASSERT_NE(result, nullptr);
    // The cast relies on the body of a parsed script being a block; for an empty text it is a
    // block without statements, not null.
    EXPECT_TRUE(static_cast<const ELang_Block*>(result->Body())->Statements().empty());
  }
  {
    EL_ParserThread thread("T", "Value1 = ;", EL_ModeIndicator);
    Notices seen;
    thread.Start(seen.Make());
    thread.Join();
    EXPECT_EQ(seen.ends, std::vector<int>{1});
    EXPECT_FALSE(thread.HasResult());
    ASSERT_TRUE(thread.ParseError().has_value());
    EXPECT_EQ(thread.ParseError()->code, 6);
    EXPECT_EQ(thread.ParseError()->token.text, ";");
    // "Value1 = ;" has ten characters, and the error is at the last of them.
    EXPECT_EQ(thread.Position(), 10);  // the progress reached the end
  }
  {
    EL_ParserThread thread("T", "Value1 = 1; { never closed", EL_ModeIndicator);
    Notices seen;
    thread.Start(seen.Make());
    thread.Join();
    EXPECT_EQ(seen.ends, std::vector<int>{1});
    ASSERT_TRUE(thread.ScannerError().has_value());
    EXPECT_EQ(thread.ScannerError()->kind, 3);
  }
  {
    EL_ParserThread thread("T", "Value1 = 1; Value2 = 2;", EL_ModeIndicator);
    // Stops the run from inside the token callback, so the stop falls in the middle of the parse
    // and does not depend on timing.
    thread.SetTokenObserver([&](int) { thread.Stop(); });
    Notices seen;
    thread.Start(seen.Make());
    thread.Join();
    EXPECT_EQ(seen.ends, std::vector<int>{0});
    EXPECT_FALSE(thread.HasResult());
    // A stopped run leaves neither a result nor an error, which tells it apart from a failed one.
    EXPECT_FALSE(thread.ScannerError() || thread.ParseError());
  }
}

TEST(ParserThread, AnyFailureStillEndsTheRun) {
  EL_ParserThread thread("T", "Value1 = 1;", EL_ModeIndicator);
  // Stands for a failure that is neither a scanner nor a parse error. It must not escape the
  // thread: its text is kept in OtherError and the end is still reported.
  thread.SetTokenObserver([](int) { throw std::runtime_error("out of memory"); });
  Notices seen;
  thread.Start(seen.Make());
  thread.Join();
  EXPECT_EQ(seen.ends, std::vector<int>{1});
  EXPECT_FALSE(thread.HasResult());
  EXPECT_EQ(thread.OtherError(), "out of memory");
}

TEST(ParserThread, DestroyingWaitsForTheRun) {
  std::string text;
  // Long enough that the parse is likely to be still under way when the block below is left.
  for (int i = 0; i < 20000; ++i) text += "Value1 = Value1 + 1;\n";
  std::atomic<bool> ended{false};
  {
    EL_ParserThread thread("T", text, EL_ModeIndicator);
    // There is no Join here, so the destructor alone has to wait. The flag is declared outside the
    // block because the end notice may write to it during destruction.
    thread.Start({nullptr, [&](bool) { ended = true; }});
  }
  EXPECT_TRUE(ended);
}

constexpr const char* kDeclaration = R"(<?xml version="1.0" encoding="windows-1251"?>)";

class ScriptSources : public ::testing::Test {
 protected:
  void SetUp() override {
    EL_GetFunctionNames().Clear();
    EL_SetCompileRunner(nullptr);
    // The scripts folder lies one level below the temporary one, which leaves room beside it for
    // XML files, libraries and files that must stay untouched.
    EL_SetScriptsFolder(m_dir.path() / "SCRIPTS");
  }
  void TearDown() override {
    // These settings are global and would otherwise reach later tests. The function names are not
    // cleared here but in the next SetUp.
    EL_SetScriptsFolder({});
    EL_SetCompileRunner(nullptr);
  }
  testsupport::TempDir m_dir;
};

// Plot without a number and PLOT1 share no test here; plain Plot fills entry 0, Plot2 entry 1,
// Plot3 entry 2. A call with one argument, such as Plot2(Close), does not mark its entry as used.
// The second argument gives the name, either a string as written or the upper-cased word, as with
// VALUE1.
TEST_F(ScriptSources, IndicatorPlotsFromTheCalls) {
  EL_IndicatorSource source("Ind");
  source.m_text =
      "Plot2(Close); Plot3(Close, Open, 1); Plot(High, \"Top\"); Plot2(Low, Value1);";
  ASSERT_TRUE(source.Compile());
  EXPECT_EQ(source.m_settings.plots[0].used, 1);
  EXPECT_EQ(source.m_settings.plots[0].name, "Top");
  EXPECT_EQ(source.m_settings.plots[1].used, 1);  // by the second PLOT2 only
  EXPECT_EQ(source.m_settings.plots[1].name, "VALUE1");
  EXPECT_EQ(source.m_settings.plots[2].used, 1);
  EXPECT_EQ(source.m_settings.plots[3].used, 0);
  EXPECT_TRUE(source.m_plotsAnything);

  EL_IndicatorSource single("One");
  single.m_text = "Plot2(Close);";
  ASSERT_TRUE(single.Compile());
  EXPECT_EQ(single.m_settings.plots[1].used, 0);
  EXPECT_FALSE(single.m_plotsAnything);
}

TEST_F(ScriptSources, SignalsAndFunctions) {
  EL_SignalSource signal("Sig");
  signal.m_text = "Buy next bar at market; ExitLong next bar at market;";
  ASSERT_TRUE(signal.Compile());
  EXPECT_EQ(signal.m_info.flags, 3);

  // Makes MYFUNC the one known function name before sources of that name are compiled.
  EL_GetFunctionNames().Replace({"MYFUNC"});
  EL_FunctionSource none("MyFunc");
  // This text parses, but nothing is assigned to MyFunc, so the error comes from the analysis and
  // not from the parser.
  none.m_text = "Value1 = 1;";
  try {
    none.Compile();
    ADD_FAILURE() << "compiled without a return value";
  } catch (const EL_AnalysisError& e) {
    EXPECT_EQ(e.message, "Функции не присвоено возвращаемое значение");
  }
  EXPECT_FALSE(none.IsCompiled());

  EL_FunctionSource fn("MyFunc");
  fn.m_text = "MyFunc = Close > Open;";
  ASSERT_TRUE(fn.Compile());
  EXPECT_EQ(fn.m_info.resultType, 2);
  EXPECT_EQ(fn.m_info.series, 1);
  ASSERT_TRUE(fn.Save());
  // Saved as MyFunc and found as myfunc: the case of the name does not matter.
  EXPECT_TRUE(EL_FunctionSource::Exists("myfunc"));
  EXPECT_TRUE(EL_GetFunctionNames().Contains("MYFUNC"));  // refreshed from the folder

  EL_FunctionSource broken("MyFunc");
  broken.m_text = "MyFunc = ;";
  // Compile lets parser and scanner errors through with their own types, so a caller has to be
  // ready for both.
  EXPECT_THROW(broken.Compile(), EL_VedeRedovavuParser::Error);
  broken.m_text = "MyFunc = \"open";
  EXPECT_THROW(broken.Compile(), EL_VedeRedovavuScanner::Error);

  // An outcome left at its defaults counts as cancelled: Compile returns false without throwing,
  // and fn loses the compiled state it had from before.
  EL_SetCompileRunner([](const std::string&, const std::string&, int) { return EL_CompileOutcome{}; });
  EXPECT_FALSE(fn.Compile());  // cancelled
  EXPECT_FALSE(fn.IsCompiled());
}

TEST_F(ScriptSources, OpeningAndXml) {
  EL_IndicatorSource source("Ind");
  source.m_text = "Value1 = Close;";
  ASSERT_TRUE(source.Compile());
  ASSERT_TRUE(source.Save());

  auto opened = EL_ScriptSource::Open(".itl", "Ind");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->m_text, "Value1 = Close;");
  EXPECT_TRUE(opened->IsCompiled());
  EXPECT_FALSE(opened->m_readOnly);
  EXPECT_FALSE(opened->m_dirty);
  // An unknown extension and a missing script both give null, not an exception.
  EXPECT_EQ(EL_ScriptSource::Open(".txt", "Ind"), nullptr);
  EXPECT_EQ(EL_ScriptSource::Open(".itl", "NoSuchIndicator"), nullptr);

  // Clean: no text element; the text comes back from the compiled file.
  const auto xml = m_dir.path() / "screen.xml";
  // A failed ASSERT in here leaves only the lambda; the test itself goes on after the call.
  auto save = [&] {
    XML_Parser::Writer w;
    ASSERT_TRUE(w.Open(xml));
    w.OpenElement("View");
    opened->WriteXml(w);
    w.CloseElement("View");
    ASSERT_TRUE(w.Close());
  };
  save();
  // The written file holds no script text, so the text read back below must come from Ind.itl in
  // the scripts folder.
  const std::string written = testsupport::ReadFile(xml);
  EXPECT_EQ(written.find("<text>"), std::string::npos);
  XML_Parser::Parser parser;
  std::unique_ptr<XML_Parser::Tag> root(parser.ParseFile(xml));
  ASSERT_NE(root, nullptr);
  auto back = EL_ScriptSource::CreateFromXml(*root);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Kind(), 1);
  EXPECT_EQ(back->m_text, "Value1 = Close;");

  // Dirty: the unsaved text wins over the stored one.
  opened->m_dirty = true;
  // Changed without saving: the stored script still says Close, so Open can only come from the
  // XML.
  opened->m_text = "Value1 = Open;";
  save();
  root.reset(parser.ParseFile(xml));
  ASSERT_NE(root, nullptr);
  back = EL_ScriptSource::CreateFromXml(*root);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->m_text, "Value1 = Open;");
  EXPECT_TRUE(back->m_dirty);

  // Without a type: a function source.
  root.reset(parser.ParseString(std::string(kDeclaration) + "<View><ScriptSrc><name>F</name></ScriptSrc></View>"));
  ASSERT_NE(root, nullptr);
  back = EL_ScriptSource::CreateFromXml(*root);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Kind(), 0);
  root.reset(parser.ParseString(std::string(kDeclaration) + "<View><ScriptSrc type=\"7\"/></View>"));
  ASSERT_NE(root, nullptr);
  // A type that stands for no kind of source gives null, unlike a missing type, which falls back
  // to 0.
  EXPECT_EQ(EL_ScriptSource::CreateFromXml(*root), nullptr);
}

// A name from outside (a screen file) that is no plain file name saves
// nowhere: not over the trader's own script of its last part, not beside
// or above the scripts folder. Only the name the editor takes where it is
// typed passes the name check.
TEST_F(ScriptSources, ANameThatLeavesTheFolderSavesNowhere) {
  EL_IndicatorSource own("x");
  own.m_text = "Value1 = Close;";
  ASSERT_TRUE(own.Compile());
  ASSERT_TRUE(own.Save());
  // This is the file "../x" would hit, while "foreign/x" cut down to its last part would hit the
  // script saved above. The listing is taken once both exist and must be the same after all the
  // attempts.
  testsupport::WriteFile(m_dir.path() / "x.itl", "the trader's other file");
  const auto before = testsupport::FolderFiles(m_dir.path());
  for (const char* name : {"foreign/x", "../x", "../../x", "a\\x", "..", ".", "/tmp/x", ""}) {
    SCOPED_TRACE(name);
    for (int kind : {0, 1, 2}) {
      auto source = EL_ScriptSource::Make(kind, name);
      source->m_text = "Value1 = Open;";
      EXPECT_THROW(source->Save(), EL_SerializationError);
      EXPECT_TRUE(EL_ScriptNameProblem(name, source->Extension()).has_value());
    }
  }
  EXPECT_EQ(testsupport::FolderFiles(m_dir.path()), before);

  // A plain file name can still be refused: this one starts with a digit. 252 letters and the four
  // characters of ".ftl" make 256, which is too long.
  EXPECT_EQ(EL_ScriptNameProblem("1abc", ".itl"), "Имя содержит недопустимые символы");
  EXPECT_EQ(EL_ScriptNameProblem(std::string(252, 'M'), ".ftl"), EL_NameTooLongText(".ftl"));
  EXPECT_EQ(EL_ScriptNameProblem("_MA2", ".ftl"), std::nullopt);
}

TEST_F(ScriptSources, CopiesFromALibraryAreReadOnly) {
  EL_IndicatorSource source("Ind");
  source.m_text = "Value1 = Close;";
  ASSERT_TRUE(source.Compile());
  ASSERT_TRUE(source.Save());
  const auto folder = m_dir.path() / "SCRIPTS";
  EL_ScriptLibraryWriter writer(m_dir.path() / "lib.tll");
  writer.WriteEntries({"Ind.itl"}, true);
  writer.Commit();
  // Removed once the library holds it, so the script opened below can only have come from the
  // import.
  std::filesystem::remove(folder / "Ind.itl");
  EL_ScriptLibrary library(m_dir.path() / "lib.tll", "");
  ASSERT_EQ(library.ImportEntries({"Ind.itl"}, true).size(), 1u);
  auto imported = EL_ScriptSource::Open(".itl", "Ind");
  ASSERT_NE(imported, nullptr);
  EXPECT_TRUE(imported->m_readOnly);
  EXPECT_EQ(imported->m_text, "Value1 = Close;");

  // A system script wins over the folder's file, and is read-only.
  std::filesystem::rename(m_dir.path() / "lib.tll", folder / "Sys.TLL");
  // The folder's own Ind now says Open and the library's says Close, so the text shows which of
  // the two was opened.
  source.m_text = "Value1 = Open;";
  ASSERT_TRUE(source.Compile());
  ASSERT_TRUE(source.Save());
  auto system = EL_ScriptSource::Open(".itl", "Ind");
  EXPECT_TRUE(system->m_readOnly);
  EXPECT_EQ(system->m_text, "Value1 = Close;");
}

}  // namespace
}  // namespace script
