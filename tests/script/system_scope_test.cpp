/*
 * Checks how a script function name is resolved to a word: a built-in wins, then a library in the
 * scripts folder, then a single function file there. The fixture points the process-wide scripts
 * folder at a temporary directory, and the tests write compiled functions into it and ask the
 * scope for them by name. Successful loads stay in the scope's cache until it is cleared, so the
 * order of saving, looking up and clearing decides which version a test sees. The last test covers
 * the limit on nested user calls, which needs no files.
 */
#include <gtest/gtest.h>

#include <thread>

#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "tests/script/builtin_test_support.h"
#include "tests/support/test_support.h"

namespace script {
namespace {

class SystemScopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EL_SetScriptsFolder(Scripts());
    // The folder has to exist before a test saves into it, and the cache is emptied so that no
    // lookup is answered from an earlier load.
    std::filesystem::create_directories(Scripts());
    m_scope.ClearFunctionCache();
  }
  void TearDown() override {
    // The folder setting and the name list outlive the fixture, so both are reset here; otherwise
    // names added by SaveFunction would reach later tests.
    EL_SetScriptsFolder({});
    EL_GetFunctionNames().Clear();
  }
  std::filesystem::path Scripts() const { return m_dir.path() / "SCRIPTS"; }

  // Compiles a function `name` whose body is `body` to `path`.
  static void SaveFunction(const std::filesystem::path& path, const std::string& name, const std::string& body) {
    EL_GetFunctionNames().Add(name);  // the own name is then the result
    EL_VedeRedovavuParser parser(name, body, EL_ModeFunction);
    auto root = parser.Parse();
    // A fatal assertion leaves only this helper. The calling test runs on, without the file.
    ASSERT_NE(root, nullptr);
    EL_SaveFunctionFile(path, root.get(), EL_FunctionInfo{}, &body);
  }
  std::string BodyOf(const std::string& name) {
    auto f = m_scope.LoadUserFunction(name);
    return f ? f->ToSource() : "(none)";
  }

  testsupport::TempDir m_dir;
  EL_BuiltinSystemScope m_scope;
};

TEST_F(SystemScopeTest, RegistersTheBuiltInsInOrder) {
  const auto names = m_scope.BuiltinNames();
  // With 59 names the last index is 58, so names[57] below is the one just before back().
  ASSERT_EQ(names.size(), 59u);
  EXPECT_EQ(names.front(), "IFF");
  EXPECT_EQ(names[4], "ADVANCEDECLINEDIFF");
  EXPECT_EQ(names[19], "POWER");
  EXPECT_EQ(names[20], "POW");
  EXPECT_EQ(names[22], "FILE");
  EXPECT_EQ(names[57], "%FORMAT%");
  EXPECT_EQ(names.back(), "PLAYSOUND");
  for (const auto& name : names) {
    EXPECT_TRUE(m_scope.Contains(name)) << name;
    std::unique_ptr<EL_Word> word(m_scope.CreateWord(name));
    ASSERT_NE(word, nullptr) << name;
    EXPECT_EQ(word->Name().Text(), name);
  }
  EXPECT_EQ(m_scope.Name(), "System Scope");
  for (const char* name : {"POW", "POWER"}) {
    // 3 to the power 2 is 9, while swapped arguments would give 8, so the result also pins the
    // argument order.
    BoundCall call(name, Args(3, 2));
    EXPECT_EQ(call.Number(), 9) << name;
  }
}

TEST_F(SystemScopeTest, BuiltInsShadowFilesAndTheLibraryShadowsTheFolder) {
  SaveFunction(Scripts() / "AVERAGE.ftl", "AVERAGE", "AVERAGE = 1;");
  EXPECT_TRUE(m_scope.Contains("AVERAGE"));
  std::unique_ptr<EL_Word> avg(m_scope.CreateWord("AVERAGE"));
  EXPECT_EQ(dynamic_cast<EL_UserFunctionWord*>(avg.get()), nullptr);
  EXPECT_FALSE(m_scope.IsCached("AVERAGE"));

  // This source lies beside the scripts folder, not in it, so until myf.ftl is saved only the
  // library can supply MYF.
  SaveFunction(m_dir.path() / "MyF.ftl", "MYF", "MYF = 1;");
  EL_ScriptLibraryWriter sys(Scripts() / "sys.tll");
  sys.WriteFiles({m_dir.path() / "MyF.ftl"}, true);
  sys.Commit();
  SaveFunction(Scripts() / "myf.ftl", "MYF", "MYF = 2;");
  EXPECT_NE(BodyOf("MYF").find("MYF = 1"), std::string::npos) << BodyOf("MYF");
  std::filesystem::remove(Scripts() / "sys.tll");
  // No cache clear comes between the two lookups: once the library is gone, the load itself has to
  // fall through to the folder's file.
  EXPECT_NE(BodyOf("MYF").find("MYF = 2"), std::string::npos) << BodyOf("MYF");
}

TEST_F(SystemScopeTest, FailuresAreNotCachedAndClearingReloads) {
  EXPECT_FALSE(m_scope.Contains("LATER"));
  EXPECT_EQ(m_scope.CreateWord("LATER"), nullptr);
  EXPECT_FALSE(m_scope.IsCached("LATER"));
  SaveFunction(Scripts() / "later.ftl", "LATER", "LATER = 1;");
  EXPECT_TRUE(m_scope.Contains("LATER"));  // found now, without a clear
  EXPECT_TRUE(m_scope.IsCached("LATER"));

  std::unique_ptr<EL_Word> before(m_scope.CreateWord("LATER"));
  auto* word = dynamic_cast<EL_UserFunctionWord*>(before.get());
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->Name().Text(), "LATER");
  // Rewriting the file does not touch the cached function. The next word still holds LATER = 1,
  // and only the clear below brings in 5.
  SaveFunction(Scripts() / "later.ftl", "LATER", "LATER = 5;");
  std::unique_ptr<EL_Word> cached(m_scope.CreateWord("LATER"));
  EXPECT_NE(static_cast<EL_UserFunctionWord*>(cached.get())->Script()->ToSource().find("LATER = 1"), std::string::npos);
  m_scope.ClearFunctionCache();
  EXPECT_FALSE(m_scope.IsCached("LATER"));
  std::unique_ptr<EL_Word> after(m_scope.CreateWord("LATER"));
  EXPECT_NE(static_cast<EL_UserFunctionWord*>(after.get())->Script()->ToSource().find("LATER = 5"), std::string::npos);
  // The copy handed out before the clear is its own tree.
  EXPECT_NE(word->Script()->ToSource().find("LATER = 1"), std::string::npos);

  // A damaged file is no function, and is looked for again next time.
  testsupport::WriteFile(Scripts() / "BAD.ftl", "QVCS garbage");
  EXPECT_FALSE(m_scope.Contains("BAD"));
  EXPECT_FALSE(m_scope.IsCached("BAD"));
  // Nor is one whose header promises a tree but whose settings are cut off.
  testsupport::WriteFile(Scripts() / "CUT.ftl", std::string("QVCS\x06\0\0\0\x05\0\0\0ab", 14));
  // The length 14 is passed because the bytes contain NULs: 4 for the tag, 4 and 4 for the two
  // numbers, 2 for "ab". Without it the string would end at the first NUL.
  EXPECT_FALSE(m_scope.Contains("CUT"));
  EXPECT_EQ(m_scope.CreateWord("CUT"), nullptr);
}

TEST_F(SystemScopeTest, NamesThatAreNoFileOfTheFolderAreNoFunction) {
  // A name starting with a NUL once named the scripts folder itself, and a
  // folder read as a library ended the process.
  std::filesystem::create_directories(Scripts() / "DIR.ftl");
  // OUT.ftl really exists one level above the scripts folder, so a lookup that followed "../OUT"
  // would find a valid function and fail the test.
  SaveFunction(m_dir.path() / "OUT.ftl", "OUT", "OUT = 1;");
  for (const std::string& name : {std::string("\0X", 2), std::string("", 0), std::string("DIR"),
                                  std::string("../OUT"), std::string("X\0/../../OUT", 12)}) {
    EXPECT_FALSE(m_scope.Contains(name)) << testing::PrintToString(name);
    EXPECT_EQ(m_scope.CreateWord(name), nullptr);
  }
  EXPECT_THROW(EL_LibraryReader(Scripts() / "DIR.ftl"), EL_DeserializationError);
}

TEST_F(SystemScopeTest, LookupsFromSeveralThreads) {
  SaveFunction(Scripts() / "SHARED.ftl", "SHARED", "SHARED = 1;");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run. Odd rounds ask for the
    // file, even ones for the built-in, and thread 0 clears the cache in rounds 0, 10, 20, 30 and
    // 40, so loads and clears can overlap.
    threads.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        std::unique_ptr<EL_Word> w(m_scope.CreateWord(i % 2 ? "SHARED" : "AVERAGE"));
        EXPECT_NE(w, nullptr);
        if (t == 0 && i % 10 == 0) m_scope.ClearFunctionCache();
      }
    });
  }
  for (auto& t : threads) t.join();
}

TEST(UserCallDepth, The65thNestedCallEndsTheRun) {
  // Each object counts as one level for as long as it lives, so the vector holds the depth at the
  // limit while one more is tried.
  std::vector<std::unique_ptr<EL_UserCallDepth>> levels;
  for (int i = 0; i < EL_MaxUserCallDepth; ++i) levels.push_back(std::make_unique<EL_UserCallDepth>("F"));
  EXPECT_EQ(ErrorText([] { EL_UserCallDepth again("MYFUNC"); }),
            "Слишком глубокая вложенность вызовов: MYFUNC");
  levels.clear();
  // Zero also shows that the refused call left no level behind; had it been counted before
  // throwing, 1 would remain.
  EXPECT_EQ(EL_UserCallDepth::Current(), 0);
}

}  // namespace
}  // namespace script
