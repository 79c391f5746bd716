/*
 * Checks that the program folder comes from CORVANT_HOME first and XDG_DATA_HOME second, and that
 * asking for a folder also creates it on disk.
 */
#include "platform/paths/paths.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace p = platform::paths;

TEST(Paths, ProgramFolderFromCorvantHomeWithSubFoldersCreated) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv home("CORVANT_HOME", (dir.path() / "prog").string());
  // Nothing here makes prog beforehand, so the call itself must.
  EXPECT_EQ(p::ProgramFolder(), dir.path() / "prog");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "prog"));
  for (const char* name : {"CACHE", "DB", "SCRIPTS", "HISTORY"}) {
    EXPECT_EQ(p::SubFolder(name), dir.path() / "prog" / name);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "prog" / name)) << name;
  }
  EXPECT_EQ(p::CacheFolder(), dir.path() / "prog" / "CACHE");
}

TEST(Paths, FallsBackToXdgDataHome) {
  testsupport::TempDir dir;
  // An empty CORVANT_HOME counts as unset, so the result is the folder corvant under
  // XDG_DATA_HOME.
  testsupport::ScopedEnv home("CORVANT_HOME", "");
  testsupport::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  EXPECT_EQ(p::ProgramFolder(), dir.path() / "corvant");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "corvant"));
}
