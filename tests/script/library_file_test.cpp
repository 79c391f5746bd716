#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "script/el_library_file.h"
#include "script/el_node_stream.h"
#include "script/el_parser.h"
#include "platform/ui/dialogs.h"
#include "script/el_script_library.h"
#include "tests/script/script_test_support.h"
#include "foundation/threads/stack_room.h"
#include "tests/support/stack_thread.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

std::unique_ptr<ELang_Script> Compile(const std::string& text, int mode = EL_ModeIndicator,
                                      const std::string& name = "T") {
  EL_VedeRedovavuParser parser(name, text, mode);
  return parser.Parse();
}

std::string Bytes(const ELang_Script* root) { return EL_TreeBytes(*root); }

// A node stream as bytes (Stream below writes a file header first).
std::unique_ptr<ELang_Script> ReadBack(const std::string& bytes) {
  EL_ByteReader reader(bytes);
  return EL_ReadNodeStream(reader);
}

std::unique_ptr<ELang_Script> ReadFileBack(const std::string& bytes) {
  EL_LibraryReader reader(bytes);
  return reader.ReadTree();
}

// A fixture with its own scripts folder.
class ScriptFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    EL_GetFunctionNames().Clear();
    EL_SetScriptsFolder(m_dir.path() / "SCRIPTS");
    std::filesystem::create_directories(m_dir.path() / "SCRIPTS");
  }
  void TearDown() override { EL_SetScriptsFolder({}); }
  std::filesystem::path Scripts() const { return m_dir.path() / "SCRIPTS"; }
  testsupport::TempDir m_dir;
};

TEST_F(ScriptFiles, ContainerLayout) {
  const std::string source = "Value1 = 1;";
  auto root = Compile(source);
  EL_SaveIndicatorFile(Scripts() / "T.itl", root.get(), EL_IndicatorSettings{}, &source);
  const std::string bytes = testsupport::ReadFile(Scripts() / "T.itl");
  ASSERT_EQ(bytes.size(), 264u);
  EXPECT_EQ(bytes.substr(0, 8), std::string("QVCS\x0d\0\0\0", 8));
  // The settings follow the source: an empty description, two bytes, the first plot's colour.
  EXPECT_EQ(bytes.substr(23, 10), std::string("\0\0\0\0\0\0\0\0\0\0", 10));
  EXPECT_EQ(bytes.substr(33, 4), std::string("\0\0\xff\0", 4));
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(8, '\0'));

  // Ids: root 1, VALUE1 2, block 3, assignment 4, name reference 5, literal 6.
  EL_LibraryReader reader(Scripts() / "T.itl");
  EXPECT_TRUE(reader.HasFlags(EL_FlagIndicator | EL_FlagTree | EL_FlagSource));
  reader.Seek(97);
  struct Record {
    int type;
    uint32_t id;
  } expected[] = {{17, 2}, {12, 5}, {9, 6}, {1, 4}, {10, 3}, {7, 1}};
  std::size_t positions[] = {97, 119, 149, 165, 181, 197};
  for (std::size_t i = 0; i < 6; ++i) {
    reader.Seek(positions[i]);
    EXPECT_EQ(reader.ReadInt(), expected[i].type) << i;
    EXPECT_EQ(reader.ReadDword(), expected[i].id) << i;
  }

  // A function without a tree: flags 2 + 8, the end record right after the source.
  EL_SaveFunctionFile(Scripts() / "F.ftl", nullptr, EL_FunctionInfo{}, &source);
  const std::string f = testsupport::ReadFile(Scripts() / "F.ftl");
  EXPECT_EQ(f.substr(4, 4), std::string("\x0a\0\0\0", 4));
  EXPECT_EQ(f.size(), 8u + 4 + source.size() + 8);
  // An empty text is four zero bytes.
  const std::string empty;
  EL_SaveSignalFile(Scripts() / "S.stl", nullptr, EL_SignalInfo{}, &empty);
  EXPECT_EQ(testsupport::ReadFile(Scripts() / "S.stl"), std::string("QVCS\x28\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));

  testsupport::WriteFile(Scripts() / "bad.itl", "QVCX\x0d\0\0\0");
  EXPECT_THROW(EL_LibraryReader(Scripts() / "bad.itl"), EL_DeserializationError);
  EXPECT_THROW(EL_LibraryReader(Scripts() / "missing.itl"), EL_DeserializationError);
}

// A header whose flags name a kind but neither a source nor a tree (a cut
// or hostile file) is no script of that kind, whatever follows it.
TEST_F(ScriptFiles, AFileWithNeitherSourceNorTreeIsRefused) {
  const std::string tails[] = {"", std::string("\0\0", 2), "ab", std::string(8, '\0')};
  for (const uint32_t kind : std::initializer_list<uint32_t>{EL_FlagIndicator, EL_FlagFunction, EL_FlagSignal,
                                                              EL_FlagSignal | EL_FlagFromLibrary}) {
    for (const auto& tail : tails) {
      SCOPED_TRACE("flags " + std::to_string(kind) + ", " + std::to_string(tail.size()) + " bytes after them");
      EL_LibraryWriter header("unused", kind);
      const std::string bytes = header.Bytes() + tail;
      EL_IndicatorSettings settings;
      EL_FunctionInfo function;
      EL_SignalInfo signal;
      std::string source;
      EXPECT_THROW(EL_LibraryReader(bytes).ReadIndicator(settings, &source, true), EL_DeserializationError);
      EXPECT_THROW(EL_LibraryReader(bytes).ReadFunction(function, &source, true), EL_DeserializationError);
      EXPECT_THROW(EL_LibraryReader(bytes).ReadSignal(signal, nullptr, false), EL_DeserializationError);
    }
  }
  // Either section alone still reads: an empty source, and a tree without one.
  const std::string empty;
  EL_SaveSignalFile(Scripts() / "S.stl", nullptr, EL_SignalInfo{}, &empty);
  EL_SignalInfo info;
  std::string source = "before";
  EXPECT_EQ(EL_LibraryReader(Scripts() / "S.stl").ReadSignal(info, &source, true), nullptr);
  EXPECT_EQ(source, "");
  auto root = Compile("Value1 = 1;");
  EL_SaveIndicatorFile(Scripts() / "T.itl", root.get(), EL_IndicatorSettings{}, nullptr);
  EL_IndicatorSettings settings;
  EXPECT_NE(EL_LibraryReader(Scripts() / "T.itl").ReadIndicator(settings, nullptr, true), nullptr);
}

TEST_F(ScriptFiles, NodeStreamRoundTrip) {
  EL_GetFunctionNames().Replace({"AVERAGE"});
  const std::string text =
      "Inputs: Length(14), Price(Close); Vars: Avg(0), Up(false); Arrays: A[3,4](0);\n"
      "Avg = Average(Price, Length)[1] + A[1,2];\n"
      "If Avg crosses above Close Then Up = true Else Begin Up = false; A[0,0] = Close of Data2; End;\n"
      "For Value1 = 1 To 3 Begin Value2 = -Value2 + 2 points; End;\n"
      "While Value1 > 0 Begin Value1 = Value1 - 1; End;\n"
      "Print(Close:8:2, \"Цена\");\n";
  auto root = Compile(text);
  const std::string first = Bytes(root.get());
  auto back = ReadBack(first);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(root->IsEqual(back.get()));
  EXPECT_EQ(back->ToSource(), root->ToSource());
  EXPECT_EQ(Bytes(back.get()), first);  // written twice, the same bytes
  EXPECT_EQ(back->Calls().size(), root->Calls().size());
  EXPECT_EQ(back->ArrayDimCount("A"), 2);
  EXPECT_EQ(back->InputNames(), root->InputNames());
  // A call both listed and in the statements is one node, owned by the tree.
  const auto* assignment =
      static_cast<const ELang_Assignment*>(static_cast<const ELang_Block*>(back->Body())->Statements()[0].get());
  const auto* sum = static_cast<const ELang_BinaryOp*>(assignment->Value());
  const auto& calls = back->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), sum->Left()), calls.end());
  EXPECT_EQ(assignment->Target()->Owner(), back.get());

  auto orders = Compile("Buy (\"B\") 2 lots next bar at Close + 1 stop; ExitLong from entry (\"B\") next bar at$ 5 limit;",
                        EL_ModeSignal);
  auto ordersBack = ReadBack(Bytes(orders.get()));
  ASSERT_NE(ordersBack, nullptr);
  EXPECT_EQ(ordersBack->ToSource(), orders->ToSource());

  // Names are looked up as files of the scripts folder: a word or variable
  // name holding a NUL or a path separator is a damaged stream, not a path.
  EL_GetFunctionNames().Replace({"MYFUNC"});
  const std::string called = Bytes(Compile("Vars: Avg(0); Value1 = MyFunc(Close) + Avg;").get());
  for (const std::string& bad : {std::string("\0YFUNC", 6), std::string("MY/UNC"), std::string("MY\\UNC"),
                                 std::string("A\0g", 3), std::string("A/g")}) {
    std::string bytes = called;
    const std::string good = bad.size() == 6 ? "MYFUNC" : "AVG";
    for (auto at = bytes.find(good); at != std::string::npos; at = bytes.find(good, at + 1))
      bytes.replace(at, good.size(), bad);
    EXPECT_NE(bytes, called);
    EXPECT_THROW(ReadBack(bytes), EL_DeserializationError) << testing::PrintToString(bad);
  }

  // Only the end record: no nodes, no root.
  EXPECT_EQ(ReadFileBack(std::string("QVCS\x05\0\0\0\0\0\0\0\0\0\0\0", 16)), nullptr);
}

// Hand-made node streams for the reader's checks.
struct Stream : EL_LibraryWriter {
  Stream() : EL_LibraryWriter("unused", EL_FlagIndicator | EL_FlagTree) {}
  Stream& Rec(int type, uint32_t id) {
    WriteInt(type);
    WriteDword(id);
    return *this;
  }
  Stream& I(int32_t v) {
    WriteInt(v);
    return *this;
  }
  Stream& S(const std::string& t) {
    WriteString(t);
    return *this;
  }
  Stream& D(double v) {
    WriteDouble(v);
    return *this;
  }
  // The records of "VALUE1 = -(-(...-(1)))" with `depth` minus signs (the
  // end record not yet written).
  Stream& Nested(int depth) {
    const uint32_t first = 10, literal = first + static_cast<uint32_t>(depth);
    Rec(9, literal).D(1);
    for (uint32_t id = literal - 1; id >= first; --id) Rec(3, id).I(0).I(static_cast<int32_t>(id + 1));
    Rec(12, 5).S("VALUE1").I(0).I(1).I(0).Rec(1, 4).I(5).I(static_cast<int32_t>(first));
    return Rec(10, 2).I(1).I(4).Root(1, 2);
  }
  // A script record whose statements are `body`.
  Stream& Root(uint32_t id, uint32_t body) {
    Rec(7, id).S("T").I(0).I(0).I(0).I(0).I(0).I(static_cast<int32_t>(body)).I(0).I(0);
    return I(0).I(0);
  }
};

// Where a hand-made stream is cut short. A short stream is cut at every
// byte. A long one (the deeply nested stream repeats one record thousands of
// times) at every byte of its first and last 256 and, between them, at a
// prime stride, so that the cuts still fall in every phase of the repeated
// record: each cut re-reads all that comes before it, and cutting a long
// stream at every few bytes costs the square of its length.
std::vector<std::size_t> Cuts(std::size_t size) {
  constexpr std::size_t kEdge = 256, kStride = 251;
  std::vector<std::size_t> cuts;
  const std::size_t tail = size > kEdge ? size - kEdge : 0;
  for (std::size_t n = 0; n < size; n = (n < kEdge || n >= tail) ? n + 1 : std::min(n + kStride, tail))
    cuts.push_back(n);
  return cuts;
}

TEST_F(ScriptFiles, HostileStreamsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Stream&)> build;
  } cases[] = {
      {"dangling reference", [](Stream& s) { s.Rec(10, 2).I(1).I(9).Root(1, 2); }},
      {"shared node", [](Stream& s) {
         s.Rec(9, 3).D(1).Rec(12, 4).S("VALUE1").I(0).I(1).I(0);
         s.Rec(1, 5).I(4).I(3).Rec(1, 6).I(4).I(3).Rec(10, 2).I(2).I(5).I(6).Root(1, 2);
       }},
      {"cycle", [](Stream& s) { s.Rec(10, 2).I(1).I(3).Rec(10, 3).I(1).I(2).Root(1, 2); }},
      {"root as a child", [](Stream& s) { s.Rec(10, 2).I(1).I(1).Root(1, 2); }},
      {"assignment target no name", [](Stream& s) {
         s.Rec(9, 3).D(1).Rec(1, 4).I(3).I(3).Rec(10, 2).I(1).I(4).Root(1, 2);
       }},
      {"owner not the root", [](Stream& s) {
         s.Rec(9, 3).D(1).Rec(12, 5).S("X").I(0).I(3).I(0).Rec(1, 4).I(5).I(3).Rec(10, 2).I(1).I(4).Root(1, 2);
       }},
      {"21 indices", [](Stream& s) {
         for (int i = 0; i < 21; ++i) s.Rec(9, 10 + i).D(0);
         s.Rec(12, 5).S("A").I(0).I(1).I(21);
         for (int i = 0; i < 21; ++i) s.I(10 + i);
         s.Rec(9, 3).D(1).Rec(1, 4).I(5).I(3).Rec(10, 2).I(1).I(4).Root(1, 2);
       }},
      {"huge array", [](Stream& s) {
         s.Rec(23, 3).I(0).S("A").I(2).I(100000).I(100000);
         s.Rec(7, 1).S("T").I(1).S("A").I(1).I(3).I(0).I(0).I(0).I(0).I(0).I(0).I(0);
       }},
      {"length past the end", [](Stream& s) { s.Rec(11, 2).I(1000000); }},
      {"count past the end", [](Stream& s) { s.Rec(10, 2).I(0x7fffffff); }},
      {"unknown type", [](Stream& s) { s.Rec(21, 2).I(0).S("X").Root(1, 0); }},
      {"root of another type", [](Stream& s) { s.Rec(9, 1).D(1); }},
      {"statement where an expression goes", [](Stream& s) {
         s.Rec(10, 3).I(0).Rec(2, 4).I(0).I(3).I(3).Rec(10, 2).I(1).I(4).Root(1, 2);
       }},
      {"deep nesting", [](Stream& s) { s.Nested(5000); }},
  };
  for (const auto& c : cases) {
    Stream s;
    c.build(s);
    s.WriteInt(0);
    s.WriteInt(0);
    EXPECT_THROW(ReadFileBack(s.Bytes()), EL_DeserializationError) << c.what;
    // Every stream cut short fails cleanly too.
    for (const std::size_t n : Cuts(s.Bytes().size())) {
      try {
        ReadFileBack(s.Bytes().substr(0, n));
      } catch (const EL_DeserializationError&) {
      }
    }
  }
  // A sound hand-made stream reads.
  Stream ok;
  ok.Rec(17, 3).I(0).S("VALUE1");
  ok.Rec(12, 5).S("VALUE1").I(0).I(1).I(0).Rec(9, 6).D(1).Rec(1, 4).I(5).I(6).Rec(10, 2).I(1).I(4);
  ok.Rec(7, 1).S("T").I(1).S("VALUE1").I(1).I(3).I(0).I(0).I(0).I(2).I(0).I(0);
  ok.I(0).I(0);
  auto root = ReadFileBack(ok.Bytes());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->ToSource(), "Variables: VALUE1();\nBEGIN\n\tVALUE1 = 1;\nEND");

  // The kind readers keep the source and settings of a file whose tree is bad.
  EL_IndicatorSettings settings;
  std::string source;
  EL_LibraryWriter file("unused", EL_FlagIndicator | EL_FlagTree | EL_FlagSource);
  file.WriteString("text");
  EL_IndicatorSettings written;
  written.comment = "note";
  EL_WriteIndicatorSettings(file, written);
  file.WriteInt(10);
  file.WriteInt(2);
  file.WriteInt(1);
  file.WriteInt(99);
  EL_LibraryReader reader(file.Bytes());
  EXPECT_EQ(reader.ReadIndicator(settings, &source, true), nullptr);
  EXPECT_EQ(source, "text");
  EXPECT_EQ(settings.comment, "note");
}

// A stream nested far deeper than any bound is refused as a damaged file,
// also on a thread whose stack is small, in every build: the reader stops
// on its count or on the stack it has left, whichever comes first.
TEST_F(ScriptFiles, AStreamNestedFarTooDeepIsRefusedOnAnyStack) {
  Stream deep;
  deep.Nested(100000);
  deep.WriteInt(0);
  deep.WriteInt(0);
  const std::string bytes = deep.Bytes();
  EXPECT_THROW(ReadFileBack(bytes), EL_DeserializationError) << "on this thread";
  for (const std::size_t stack : {std::size_t{512} * 1024, std::size_t{8} << 20}) {
    testsupport::RunOnStack(stack, [&] {
      EXPECT_THROW(ReadFileBack(bytes), EL_DeserializationError) << stack;
    });
  }
  // A shallower tree still reads on the small stack.
  Stream sound;
  sound.Nested(100);
  sound.WriteInt(0);
  sound.WriteInt(0);
  testsupport::RunOnStack(512 * 1024, [&] { EXPECT_NE(ReadFileBack(sound.Bytes()), nullptr); });
}

// What one level of the stream reader costs in stack, in this build: the
// figure the reader's stack reserve and the smallest worker stack are
// weighed against. It is reported, and the deepest stream the count lets
// through must fit in the stack every program thread has by default.
TEST_F(ScriptFiles, StreamReaderStackPerLevel) {
  const auto usedFor = [](int depth) {
    Stream s;
    s.Nested(depth);
    s.WriteInt(0);
    s.WriteInt(0);
    const std::string bytes = s.Bytes();
    return testsupport::RunOnStack(std::size_t{16} << 20, [&] { ReadFileBack(bytes); });
  };
  const std::size_t shallow = usedFor(100), deep = usedFor(1100);
  ASSERT_GT(deep, shallow);
  const std::size_t perLevel = (deep - shallow) / 1000;
  RecordProperty("stack_bytes_per_level", static_cast<int>(perLevel));
  std::printf("stream reader: %zu bytes of stack per level\n", perLevel);
  EXPECT_LT(perLevel * EL_MaxStreamDepth + foundation::StackReserve(), std::size_t{8} << 20);
}

std::filesystem::path SaveScript(const std::filesystem::path& folder, const std::string& name, const std::string& text,
                                 int kind) {
  auto root = Compile(text, kind, name);
  const auto path = folder / (name + (kind == 0 ? ".ftl" : kind == 1 ? ".itl" : ".stl"));
  if (kind == 0) EL_SaveFunctionFile(path, root.get(), EL_FunctionInfo{}, &text);
  if (kind == 1) EL_SaveIndicatorFile(path, root.get(), EL_IndicatorSettings{}, &text);
  if (kind == 2) EL_SaveSignalFile(path, root.get(), EL_SignalInfo{}, &text);
  return path;
}

TEST_F(ScriptFiles, Libraries) {
  EL_GetFunctionNames().Replace({"AVERAGE", "MOM"});
  const auto avg = SaveScript(Scripts(), "AVERAGE", "Average = Close;", 0);
  const auto mom = SaveScript(Scripts(), "Mom", "Mom = Close - Close[1];", 0);
  const auto ind = SaveScript(Scripts(), "Ind", "Plot1(Average(Close, 3), \"avg\");", 1);

  // No entries: header, a count and the end record.
  EL_ScriptLibraryWriter empty(m_dir.path() / "empty.tll");
  empty.WriteFiles(std::vector<std::filesystem::path>{}, true);
  empty.Commit();
  EXPECT_EQ(std::filesystem::file_size(m_dir.path() / "empty.tll"), 20u);

  for (const bool withSources : {true, false}) {
    const auto path = m_dir.path() / (withSources ? "with.tll" : "without.tll");
    EL_ScriptLibraryWriter writer(path);
    writer.WriteFiles({avg, mom, ind}, withSources);
    writer.Commit();
    EL_ScriptLibrary library(path, "average.FTL");
    EXPECT_TRUE(library.HasFlags(EL_FlagFunction | EL_FlagFromLibrary | EL_FlagTree));
    EXPECT_EQ(library.HasFlags(EL_FlagSource), withSources);
    EL_FunctionInfo info;
    std::string text;
    auto root = library.ReadFunction(info, &text, true);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(text, withSources ? "Average = Close;" : "");
    // Without sources the rest of the entry is the file's bytes as they were.
    const std::string entry = library.ReadEntryBytes("Ind.itl");
    const std::string file = testsupport::ReadFile(ind);
    const std::size_t sourceBytes = 4 + std::string("Plot1(Average(Close, 3), \"avg\");").size();
    // The last entry runs to the end of the library, its end record included.
    const std::string end(8, '\0');
    if (withSources) EXPECT_EQ(entry.substr(8), file.substr(8) + end);
    else EXPECT_EQ(entry.substr(8), file.substr(8 + sourceBytes) + end);
    EXPECT_THROW(library.SelectEntry("nothing.ftl"), EL_DeserializationError);
  }

  // The system library, the folder first, existence.
  EL_ScriptLibraryWriter sys(Scripts() / "SYS.TLL");
  sys.WriteFiles({avg}, true);
  sys.Commit();
  EXPECT_TRUE(EL_ScriptExists("average.ftl"));
  EXPECT_TRUE(EL_IsSystemScript("AVERAGE.ftl"));
  EXPECT_FALSE(EL_IsSystemScript("Mom.ftl"));
  auto opened = EL_OpenCompiledScript("AVERAGE", ".ftl");
  ASSERT_NE(opened, nullptr);
  EXPECT_FALSE(opened->HasFlags(EL_FlagFromLibrary));  // the folder's own file
  std::filesystem::remove(avg);
  opened = EL_OpenCompiledScript("AVERAGE", ".ftl");
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->HasFlags(EL_FlagFromLibrary));
  EXPECT_EQ(EL_OpenCompiledScript("Nothing", ".ftl"), nullptr);

  EL_SharedWordTrie names;
  EL_RefreshFunctionNames(names);
  EXPECT_TRUE(names.Contains("AVERAGE"));
  EXPECT_TRUE(names.Contains("MOM"));
  EXPECT_FALSE(names.Contains("IND"));

  struct Name {
    const char* name;
    bool valid;
  } validNames[] = {{"_MA2", true}, {"MA", true}, {"2MA", false}, {"MA-2", false}, {"", false}, {"M A", false}};
  for (const auto& n : validNames) EXPECT_EQ(EL_IsValidScriptName(n.name), n.valid) << n.name;
}

TEST_F(ScriptFiles, ImportWritesOnlyScriptsIntoTheFolder) {
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>(platform::ui::FaultAnswer::Cancel);
  platform::ui::SetDialogHandler(dialogs);
  EL_GetFunctionNames().Replace({"AVERAGE"});
  const auto source = m_dir.path() / "src";
  std::filesystem::create_directories(source);
  const auto avg = SaveScript(source, "AVERAGE", "Average = Close;", 0);
  const auto ind = SaveScript(source, "Ind", "Value1 = 1;", 1);
  EL_ScriptLibraryWriter writer(m_dir.path() / "in.tll");
  writer.WriteFiles({avg, ind}, true);
  writer.Commit();
  // A library naming its entry as it likes.
  EL_LibraryWriter hostile(m_dir.path() / "hostile.tll", EL_FlagLibrary);
  hostile.WriteInt(1);
  hostile.WriteString("../evil.ftl");
  hostile.WriteInt(0);
  const std::string file = testsupport::ReadFile(avg);
  hostile.WriteRaw(file.substr(0, file.size() - 8));
  hostile.Commit();
  EL_ScriptLibrary evil(m_dir.path() / "hostile.tll", "");
  EXPECT_TRUE(evil.ImportEntries(evil.EntryFileNames(), true).empty());
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "evil.ftl"));

  EL_ScriptLibrary library(m_dir.path() / "in.tll", "");
  SaveScript(Scripts(), "Ind", "Value1 = 2;", 1);  // already there
  auto written = library.ImportEntries({"AVERAGE.ftl", "Ind.itl", "../x.ftl", "a/b.ftl", "x.exe"}, false);
  EXPECT_EQ(written, std::vector<std::string>{"AVERAGE.ftl"});
  EXPECT_TRUE(std::filesystem::exists(Scripts() / "AVERAGE.ftl"));
  EXPECT_FALSE(std::filesystem::exists(m_dir.path() / "x.ftl"));
  int refused = 0, asked = 0;
  for (const auto& r : dialogs->Records()) (r.question ? asked : refused)++;
  EXPECT_EQ(asked, 1);    // Ind.itl exists: asked, answered No
  EXPECT_EQ(refused, 4);  // "../evil.ftl" and three more names that are no script file names

  // Yes replaces; a system script is never replaced.
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  EXPECT_EQ(library.ImportEntries({"Ind.itl"}, false), std::vector<std::string>{"Ind.itl"});
  EL_ScriptLibraryWriter sys(Scripts() / "sys.tll");
  sys.WriteFiles({avg}, true);
  sys.Commit();
  std::filesystem::remove(Scripts() / "AVERAGE.ftl");
  EXPECT_TRUE(library.ImportEntries({"AVERAGE.ftl"}, false).empty());
  EXPECT_FALSE(std::filesystem::exists(Scripts() / "AVERAGE.ftl"));
  platform::ui::SetDialogHandler(nullptr);
}

}  // namespace
}  // namespace script
