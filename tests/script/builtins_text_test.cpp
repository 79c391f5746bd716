/*
 * Exercises the words that produce text, play sounds, print and open files. Text cases go through
 * BoundCall and compare whole strings, while sounds are caught by a recording player. File tests
 * share a fixture with a temporary folder and one context, whose address identifies the run that
 * owns an open file. A file number from Open() goes to PRINT as its first argument, and PRINT
 * appends one line and closes the file, so each further line needs a new Open().
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/sound/play_sound.h"
#include "script/builtins_text.h"
#include "script/el_context.h"
#include "tests/script/builtin_test_support.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

std::string TextOf(const char* name, std::vector<EL_ExprPtr> args) {
  BoundCall call(name, std::move(args));
  return call.String();
}

std::vector<EL_ExprPtr> TextArgs(const char* text, std::vector<double> rest) {
  std::vector<EL_ExprPtr> args;
  args.push_back(Text(text));
  for (double r : rest) args.push_back(Num(r));
  return args;
}

TEST(TextBuiltins, FormatAndCutAsDocumented) {
  // Without a second argument NUMTOSTR shows no decimals. For %FORMAT% the arguments are value,
  // width and decimals; a negative width pads on the right, so -6 turns -2.5 into six characters.
  EXPECT_EQ(TextOf("NUMTOSTR", Args(3.14159)), "3");
  EXPECT_EQ(TextOf("NUMTOSTR", Args(3.14159, 2)), "3.14");
  EXPECT_EQ(TextOf("%FORMAT%", Args(3.14159, 8, 3)), "   3.142");
  EXPECT_EQ(TextOf("%FORMAT%", Args(7)), "7");
  EXPECT_EQ(TextOf("%FORMAT%", Args(-2.5, -6, 1)), "-2.5  ");
  const struct {
    const char* name;
    const char* text;
    std::vector<double> rest;
    const char* expected;
  } cases[] = {
      {"MIDSTR", "abcdef", {2, 3}, "bcd"},  {"MIDSTR", "abcdef", {0, 2}, "ab"},
      {"MIDSTR", "abcdef", {5, 10}, "ef"},  {"MIDSTR", "abcdef", {9, 1}, ""},
      {"MIDSTR", "abcdef", {2, -1}, ""},    {"LEFTSTR", "abc", {5}, "abc"},
      {"LEFTSTR", "abc", {-1}, ""},         {"RIGHTSTR", "abc", {-1}, ""},
      {"RIGHTSTR", "abc", {2}, "bc"},       {"RIGHTSTR", "abc", {7}, "abc"},
      // Characters, not bytes.
      {"MIDSTR", "Привет", {2, 3}, "рив"},  {"LEFTSTR", "Ёлка", {1}, "Ё"},
      {"RIGHTSTR", "цена €", {1}, "€"},     {"UPPERSTR", "привет, world", {}, "ПРИВЕТ, WORLD"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.name, TextArgs(c.text, c.rest)), c.expected) << c.name << " " << c.text;
}

TEST(TextBuiltins, HugePrecisionIsBounded) {
  // Taken literally, 1e9 decimals would build a string of about a gigabyte.
  EXPECT_LT(TextOf("NUMTOSTR", Args(1, 1e9)).size(), 400u);
  EXPECT_LT(TextOf("%FORMAT%", Args(1, 1e9, 1e9)).size(), 1500u);
}

TEST(TextBuiltins, KindsAndInertWords) {
  BoundCall upper("UPPERSTR", TextArgs("a", {}));
  EXPECT_EQ(upper.Word().ResultType(), EL_TypeText);
  EXPECT_EQ(upper.Number(), 0);
  // A text word read as a number quietly gives 0, but read as a condition it throws.
  EXPECT_EQ(ErrorText([&] { upper.Truth(); }), "Wrong Exp Type");
  std::string log;
  std::vector<EL_ExprPtr> args;
  args.push_back(std::make_unique<Logged>(1, "x", &log));
  BoundCall messageLog("MESSAGELOG", std::move(args));
  EXPECT_EQ(messageLog.Number(), 0);
  // The empty log proves that MESSAGELOG does not even read its argument, so a call inside it
  // would have no effect.
  EXPECT_EQ(log, "");
  BoundCall halt("HALT", {});
  EXPECT_EQ(halt.Number(), 0);
}

TEST(TextBuiltins, PlaySoundTellsSystemSoundsFromFiles) {
  std::vector<std::pair<std::string, unsigned>> played;
  // The player refers to the local list, so the previous one must be put back before the list goes
  // away.
  auto previous = platform::sound::SetPlayer([&](const std::string& f, unsigned flags) { played.emplace_back(f, flags); });
  for (const char* s : {"SystemHand", "systemhand", "", "alert.wav"}) {
    BoundCall call("PLAYSOUND", TextArgs(s, {}));
    EXPECT_TRUE(call.Truth());
  }
  ASSERT_EQ(played.size(), 4u);
  BoundCall asNumber("PLAYSOUND", TextArgs("ding.wav", {}));
  EXPECT_EQ(asNumber.Number(), 1);
  platform::sound::SetPlayer(previous);
  EXPECT_EQ(played[0], std::make_pair(std::string("SystemHand"), platform::sound::SND_ALIAS | platform::sound::SND_ASYNC));
  // The match is case-sensitive: "systemhand" is taken for a file name. An empty name, checked
  // next, counts as a system sound, and only its alias bit is fixed here.
  EXPECT_EQ(played[1], std::make_pair(std::string("systemhand"), platform::sound::SND_FILENAME));
  EXPECT_EQ(played[2].second & platform::sound::SND_ALIAS, platform::sound::SND_ALIAS);
  EXPECT_EQ(played[3], std::make_pair(std::string("alert.wav"), platform::sound::SND_FILENAME));
  // Without a player nothing plays, and PLAYSOUND says so.
  BoundCall call("PLAYSOUND", TextArgs("SystemHand", {}));
  // This relies on no player having been set before the test began.
  EXPECT_FALSE(call.Truth());
}

class ScriptFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { EL_ScriptFiles::SetFolder(m_dir.path() / "FILES"); }
  void TearDown() override {
    // Closes what the fixture's run left open, then anything opened without a run, so the next
    // test starts with none and no file is open when m_dir is destroyed.
    EL_ScriptFiles::CloseRun(&m_context);
    EL_ScriptFiles::CloseRun(nullptr);
  }
  double Open(const std::string& name) { return EL_ScriptFiles::Open(&m_context, name); }

  // Evaluates PRINT over the arguments as the run `m_context` does.
  std::vector<std::string> Print(std::vector<EL_ExprPtr> args) {
    struct Lines : EL_PrintOutput {
      std::vector<std::string> lines;
      void AppendOutput(const std::string& line) override { lines.push_back(line); }
    } out;
    // The word keeps pointers to the output and, through SetArgs, to the arguments; both live
    // until this function returns.
    auto word = EL_MakePrintWord(&out);
    std::vector<ELang_Expression*> raw;
    for (auto& a : args) raw.push_back(a.get());
    word->SetArgs(raw);
    EL_RunState state;
    // Must be the context that Open() used, or PRINT would treat the file number as one more value
    // to print.
    state.m_context = &m_context;
    EXPECT_EQ(word->GetNumber(state, 0, nullptr), 0);
    return out.lines;
  }

  testsupport::TempDir m_dir;
  EL_ExecutionContext m_context;
};

TEST_F(ScriptFilesTest, PrintWritesPiecesWithoutSeparators) {
  std::vector<EL_ExprPtr> args;
  args.push_back(Text("a"));
  args.push_back(Num(1));
  args.push_back(Bool(true));
  EXPECT_EQ(Print(std::move(args)), std::vector<std::string>{"a1true"});
  EXPECT_EQ(Print(Args(2.5)), std::vector<std::string>{"2.5"});
}

TEST_F(ScriptFilesTest, PrintOfASmallNumberLeavesDescriptorsAlone) {
  const int fd = ::open((m_dir.path() / "mine").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  std::vector<EL_ExprPtr> args;
  // A descriptor is a small integer, just the kind of number a script may print first. It must
  // come out as text, with the open file neither written nor closed.
  args.push_back(Num(fd));
  args.push_back(Text("x"));
  EXPECT_EQ(Print(std::move(args)), std::vector<std::string>{std::to_string(fd) + "x"});
  struct stat st {};
  EXPECT_EQ(::fstat(fd, &st), 0);  // still open
  EXPECT_EQ(st.st_size, 0);
  ::close(fd);
}

TEST_F(ScriptFilesTest, FileAndPrintAppendOneLineEach) {
  for (const char* text : {"a", "Цена"}) {
    std::vector<EL_ExprPtr> args;
    // The second Open() succeeds only because PRINT closed the file after the first line. The
    // missing folder "out" is created on the way.
    args.push_back(Num(Open("out/log.txt")));
    args.push_back(Text(text));
    EXPECT_TRUE(Print(std::move(args)).empty());
  }
  // Lines end in CR LF and the text is stored in Windows-1251, one byte for each Cyrillic letter,
  // though the script holds UTF-8.
  EXPECT_EQ(testsupport::ReadFile(m_dir.path() / "FILES/out/log.txt"), "a\r\n\xd6\xe5\xed\xe0\r\n");
  EXPECT_EQ(EL_ScriptFiles::OpenCount(), 0);  // PRINT closed them
}

TEST_F(ScriptFilesTest, FileRefusesUnsafeNamesAndSecondOpens) {
  // Refused are an empty name, absolute paths, drive letters, backslashes and "." or ".." as a
  // step inside the path.
  for (const char* name : {"", "../x.txt", "a/../../x", "/etc/passwd", "..\\x", "C:\\x.txt", "a/./b"})
    EXPECT_EQ(Open(name), EL_ScriptFiles::InvalidId) << name;
  const double id = Open("one.txt");
  EXPECT_NE(id, EL_ScriptFiles::InvalidId);
  EXPECT_GE(id, 65536);  // never a small number a script prints
  EXPECT_EQ(Open("one.txt"), EL_ScriptFiles::InvalidId);
  EXPECT_EQ(Open("./one.txt"), EL_ScriptFiles::InvalidId);
  // Another run cannot print to this run's file; the number is printed.
  EXPECT_FALSE(EL_ScriptFiles::AppendAndClose(nullptr, id, "x"));
  // Ending the run releases its names, so the same file can be opened again.
  EL_ScriptFiles::CloseRun(&m_context);
  EXPECT_NE(Open("one.txt"), EL_ScriptFiles::InvalidId);
}

TEST_F(ScriptFilesTest, AtMost256FilesOpen) {
  for (int i = 0; i < EL_ScriptFiles::MaxOpen; ++i) ASSERT_NE(Open("f" + std::to_string(i)), EL_ScriptFiles::InvalidId);
  // The limit counts files open at the same time: the refusal comes with MaxOpen files still held,
  // and closing the run frees them together.
  EXPECT_EQ(Open("one-more"), EL_ScriptFiles::InvalidId);
  EL_ScriptFiles::CloseRun(&m_context);
  EXPECT_EQ(EL_ScriptFiles::OpenCount(), 0);
}

TEST_F(ScriptFilesTest, FileWordOpensRelativeToTheFilesFolder) {
  BoundCall call("FILE", TextArgs("w.txt", {}));
  const double id = call.Number();
  EXPECT_TRUE(EL_ScriptFiles::IsOpen(&call.Context(), id));
  EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "FILES/w.txt"));
  // FILE opened this under the call's own context, which TearDown does not know, so it is closed
  // here while that context still exists.
  EL_ScriptFiles::CloseRun(&call.Context());
}

}  // namespace
}  // namespace script
