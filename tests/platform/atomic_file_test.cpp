#include "platform/files/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// A save killed mid-write leaves its temporary file; the next save of the
// same file removes such leftovers of writers that no longer run, and
// nothing else.
TEST(ReplaceFileContents, RemovesTemporaryFilesOfWritersThatDied) {
  testsupport::TempDir dir;
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);  // its id now names no process
  const std::string dead = std::to_string(child);
  const std::string self = std::to_string(::getpid());
  const struct {
    std::string name;
    bool kept;
  } files[] = {
      {".data.cfg." + dead + ".0.tmp", false},
      {".data.cfg." + dead + ".17.tmp", false},
      {".data.cfg." + self + ".3.tmp", true},  // a save of this process under way
      {".data.cfg.1.0.tmp", true},             // a live process
      {".other.cfg." + dead + ".0.tmp", true},  // another file's
      {".data.cfg.notes.tmp", true},            // not our pattern
      {".data.cfg." + dead + ".0.tmp.bak", true},
  };
  for (const auto& f : files) testsupport::WriteFile(dir.path() / f.name, "left over");
  ASSERT_TRUE(platform::files::ReplaceFileContents(dir.path() / "data.cfg", "saved"));
  for (const auto& f : files) EXPECT_EQ(std::filesystem::exists(dir.path() / f.name), f.kept) << f.name;
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "data.cfg"), "saved");
}

// A folder takes names of at most 255 bytes: a target whose own name is
// close to that (ASCII or Cyrillic, two bytes a letter) is still written,
// its temporary file's name cut short between characters.
TEST(ReplaceFileContents, TargetsWithNamesNearTheLimitAreWritten) {
  testsupport::TempDir dir;
  std::string cyrillic;
  for (int i = 0; i < 125; ++i) cyrillic += "ж";
  for (const std::string& name : {std::string(240, 'a') + ".ftl", std::string(255, 'b'), cyrillic + ".ftl",
                                  "x" + cyrillic + ".ft"}) {
    SCOPED_TRACE(name.size());
    const auto file = dir.path() / name;
    ASSERT_TRUE(platform::files::ReplaceFileContents(file, "saved"));
    EXPECT_EQ(testsupport::ReadFile(file), "saved");
    ASSERT_TRUE(platform::files::ReplaceFileContents(file, "again"));
    EXPECT_EQ(testsupport::ReadFile(file), "again");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
    std::filesystem::remove(file);
  }
}

// A write that fails tells why: the system's error number of the step that
// failed, whether the temporary file could not be made, a real write went
// past the process's file-size limit, or a full disk was set for the target
// alone; the old file stays and no temporary file is left.
TEST(ReplaceFileContents, AFailureTellsItsErrorNumber) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "data.cfg";
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct Case {
    const char* what;
    std::filesystem::path target;
    std::function<void()> harm, heal;
    int error;
  } cases[] = {
      {"no folder", dir.path() / "no" / "data.cfg", [] {}, [] {}, ENOENT},
      {"past the size limit", file,
       [&saved] {
         rlimit small = saved;
         small.rlim_cur = 4;
         ::setrlimit(RLIMIT_FSIZE, &small);
       },
       [&saved] { ::setrlimit(RLIMIT_FSIZE, &saved); }, EFBIG},
      {"a full disk for this file", file,
       [&file] { platform::files::SetWriteFault([file](const auto& t) { return t == file ? ENOSPC : 0; }); },
       [] { platform::files::SetWriteFault({}); }, ENOSPC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(file, "old");
    c.harm();
    bool written = false;
    int error = 0;
    {
      platform::files::AtomicFile out;
      written = out.Open(c.target) && out.Write("new contents") && out.Commit();
      error = out.Error();
    }
    const bool other = platform::files::ReplaceFileContents(dir.path() / "other.cfg", "x");
    c.heal();
    EXPECT_FALSE(written);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(testsupport::ReadFile(file), "old");
    EXPECT_TRUE(other) << "a one-byte file of another name is still written";
    std::filesystem::remove(dir.path() / "other.cfg");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
  }
  std::signal(SIGXFSZ, previous);
  platform::files::AtomicFile out;
  EXPECT_TRUE(out.Open(file) && out.Write("new") && out.Commit());
  EXPECT_EQ(out.Error(), 0);
  EXPECT_EQ(testsupport::ReadFile(file), "new");
}

// A bound on the file's length: a write past it fails as one past the
// system's file-size limit does (EFBIG), nothing is put in place, and a
// file of exactly the bound is written.
TEST(ReplaceFileContents, AFileLongerThanItsBoundIsNeverPutInPlace) {
  testsupport::TempDir dir;
  const auto file = dir.path() / "ini.xml";
  testsupport::WriteFile(file, "old");
  struct Case {
    std::vector<std::string> writes;
    bool written;
  } cases[] = {
      {{"0123456789"}, true},
      {{"01234", "56789"}, true},
      {{"01234", "567890"}, false},
      {{"0123456789x"}, false},
  };
  for (const Case& c : cases) {
    platform::files::AtomicFile out;
    ASSERT_TRUE(out.Open(file));
    out.SetMaxBytes(10);
    bool ok = true;
    for (const std::string& bytes : c.writes) ok = out.Write(bytes) && ok;
    ok = out.Commit() && ok;
    EXPECT_EQ(ok, c.written);
    if (!c.written) {
      EXPECT_EQ(out.Error(), EFBIG);
      EXPECT_TRUE(out.PastMaxBytes());
      EXPECT_EQ(testsupport::ReadFile(file), "old");
    } else {
      EXPECT_EQ(testsupport::ReadFile(file).size(), 10u);
      testsupport::WriteFile(file, "old");
    }
  }
}
