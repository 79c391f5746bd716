/*
 * Checks that a lock, taken by name or by folder, has one holder at a time, both within a process
 * and between processes. Forked children play the other process and hand their Result back as the
 * exit status. Named locks live in files under the runtime folder, which the fixture points at a
 * temporary directory, while a folder's lock follows the folder itself.
 */
#include "platform/instance_lock/instance_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/test_support.h"

namespace il = platform::instance_lock;
using Result = il::InstanceLock::Result;

namespace {

struct InstanceLockTest : ::testing::Test {
  testsupport::TempDir dir;
  // Initialised from dir, so it has to stay declared after it.
  testsupport::ScopedEnv run{"XDG_RUNTIME_DIR", dir.path().string()};
};

// What a lock of `name` gives in a child process.
Result AcquireInChild(const std::string& name) {
  // The child leaves through _exit, which skips destructors and exit handlers, so the copied test
  // framework does not finish a second time. An exit status carries eight bits, so Result values
  // must fit in 0 to 255.
  pid_t pid = ::fork();
  if (pid == 0) {
    il::InstanceLock lock;
    ::_exit(static_cast<int>(lock.Acquire(name)));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return static_cast<Result>(WEXITSTATUS(status));
}

}  // namespace

TEST_F(InstanceLockTest, OneHolderPerNameUntilReleased) {
  il::InstanceLock a;
  ASSERT_EQ(a.Acquire("C__Trade_"), Result::kAcquired);
  EXPECT_EQ(AcquireInChild("C__Trade_"), Result::kHeldElsewhere);
  EXPECT_EQ(AcquireInChild("C__Other_"), Result::kAcquired);
  il::InstanceLock b;
  EXPECT_EQ(b.Acquire("C__Trade_"), Result::kHeldElsewhere);
  EXPECT_FALSE(b.Held());
  a.Release();
  EXPECT_EQ(AcquireInChild("C__Trade_"), Result::kAcquired);
  // The child above got the lock and ended without releasing it, so this also shows that the end
  // of a process frees its lock.
  EXPECT_EQ(b.Acquire("C__Trade_"), Result::kAcquired);

  struct stat st {};
  ASSERT_EQ(::stat(il::LockFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(InstanceLockTest, NamesStayInsideTheLockFolder) {
  // The 600-character name is longer than the 255 bytes a file name may have, and must still give
  // a usable lock.
  for (const std::string& name : std::vector<std::string>{"../../x", "/etc/passwd", ".", "..", "a/b", std::string(600, 'n')}) {
    const auto file = il::LockFileName(name);
    EXPECT_EQ(file.find('/'), std::string::npos) << name;
    EXPECT_NE(file.front(), '.') << name;
    EXPECT_LE(file.size(), 255u) << name;
    il::InstanceLock lock;
    EXPECT_EQ(lock.Acquire(name), Result::kAcquired) << name;
  }
  // Long names that differ only at the end are still different locks.
  EXPECT_NE(il::LockFileName(std::string(600, 'n') + "1"), il::LockFileName(std::string(600, 'n') + "2"));
  // Merely replacing the slash with an underscore would make these two names share one lock.
  EXPECT_NE(il::LockFileName("a/b"), il::LockFileName("a_b"));
}

TEST_F(InstanceLockTest, RefusesAFolderThatIsNotAFolder) {
  // A plain file now sits where the lock folder has to go, which must count as a failure and not
  // as a lock held by someone else.
  testsupport::WriteFile(dir.path() / "corvant", "x");
  il::InstanceLock lock;
  EXPECT_EQ(lock.Acquire("n"), Result::kFailed);
}

// A folder's lock is the folder's own: no other way of naming it, and no
// other runtime folder, gets a second holder past it.
TEST_F(InstanceLockTest, AFolderIsLockedWhateverPathReachesIt) {
  const auto home = dir.path() / "home";
  std::filesystem::create_directories(home / "sub");
  std::filesystem::create_directory_symlink(home, dir.path() / "link");
  il::InstanceLock holder;
  ASSERT_EQ(holder.AcquireFolder(home), Result::kAcquired);

  const std::string h = home.string();
  // Each spelling leads to the same directory: trailing, doubled and dotted slashes, the symbolic
  // link, and a step into sub and back.
  for (const std::string& path : {h, h + "/", (dir.path() / "link").string(), (dir.path() / "link/").string(),
                                  dir.path().string() + "//home", dir.path().string() + "/./home",
                                  h + "/sub/..", (dir.path() / "link" / "sub" / "..").string()}) {
    const pid_t pid = ::fork();
    // The changed variable stays in the child, so the parent's runtime folder is untouched for the
    // next round.
    if (pid == 0) {
      ::setenv("XDG_RUNTIME_DIR", (dir.path() / "elsewhere").c_str(), 1);
      il::InstanceLock lock;
      ::_exit(static_cast<int>(lock.AcquireFolder(path)));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(static_cast<Result>(WEXITSTATUS(status)), Result::kHeldElsewhere) << path;
  }
  il::InstanceLock other;
  EXPECT_EQ(other.AcquireFolder(dir.path() / "link"), Result::kHeldElsewhere);
  // Holding a folder does not cover its subfolders; sub has a lock of its own.
  EXPECT_EQ(other.AcquireFolder(home / "sub"), Result::kAcquired);
  other.Release();
  EXPECT_EQ(other.AcquireFolder(dir.path() / "missing"), Result::kFailed);
  EXPECT_EQ(other.AcquireFolder(dir.path() / "link" / "sub" / "nothing"), Result::kFailed);

  holder.Release();
  EXPECT_EQ(other.AcquireFolder(dir.path() / "link"), Result::kAcquired);
}
