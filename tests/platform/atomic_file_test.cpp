#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace {

unsigned Mode(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

}  // namespace

TEST(ReplaceFileContents, WritesNewAndReplacesOldFilesKeepingTheirMode) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "data.cfg";
  ASSERT_TRUE(platform::files::ReplaceFileContents(file, std::string("first\0line", 10)));
  EXPECT_EQ(testsupport::ReadFile(file), std::string("first\0line", 10));

  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(platform::files::ReplaceFileContents(file, "second"));
  EXPECT_EQ(testsupport::ReadFile(file), "second");
  EXPECT_EQ(Mode(file), 0640u);
  ASSERT_TRUE(platform::files::ReplaceFileContents(file, ""));
  EXPECT_EQ(testsupport::ReadFile(file), "");

  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

TEST(ReplaceFileContents, FailureKeepsTheOldFile) {
  testsupport::TempDir dir;
  EXPECT_FALSE(platform::files::ReplaceFileContents(dir.path() / "no" / "folder.cfg", "x"));
  EXPECT_FALSE(platform::files::ReplaceFileContents(dir.path() / "", "x"));

  const auto folder = dir.path() / "taken";
  std::filesystem::create_directories(folder / "inside");
  EXPECT_FALSE(platform::files::ReplaceFileContents(folder, "x"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);
}
