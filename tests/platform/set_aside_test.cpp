#include "platform/files/set_aside.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files/copy_digest.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using platform::files::CopyAside;
using platform::files::MoveAside;

namespace {

unsigned Mode(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

// Three damages of one file, each set aside by its name: every copy keeps
// the bytes it had, numbered in the order they came; a name something else
// holds (a folder) is passed over, never replaced.
TEST(SetAside, EveryMoveKeepsTheEarlierCopies) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "ini.xml";
  fs::create_directory(dir.path() / "ini.xml.damaged.2");
  const char* damages[] = {"first damage", "second", "third"};
  const char* names[] = {"ini.xml.damaged", "ini.xml.damaged.3", "ini.xml.damaged.4"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(damages[i]);
    testsupport::WriteFile(file, damages[i]);
    const auto moved = MoveAside(file);
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.kept, dir.path() / names[i]);
    EXPECT_FALSE(fs::exists(file));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(testsupport::ReadFile(dir.path() / names[i]), damages[i]);
  EXPECT_TRUE(fs::is_directory(dir.path() / "ini.xml.damaged.2"));
}

// What is no file moves as the entry it is: a FIFO is not opened (no
// writer would ever come), a link moves as a link and what it names stays.
TEST(SetAside, EntriesMoveByTheirNames) {
  testsupport::TempDir dir;
  const fs::path fifo = dir.path() / "a.scr", link = dir.path() / "b.scr", target = dir.path() / "target";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testsupport::WriteFile(target, "named by the link");
  fs::create_symlink(target, link);
  testsupport::WriteFile(dir.path() / "b.scr.deleted", "an earlier removal");

  const auto movedFifo = MoveAside(fifo);
  ASSERT_TRUE(movedFifo) << movedFifo.error;
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir.path() / "a.scr.damaged")));
  const auto movedLink = MoveAside(link, ".deleted");
  ASSERT_TRUE(movedLink) << movedLink.error;
  EXPECT_EQ(movedLink.kept, dir.path() / "b.scr.deleted.2");
  EXPECT_TRUE(fs::is_symlink(movedLink.kept));
  EXPECT_EQ(testsupport::ReadFile(target), "named by the link");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "b.scr.deleted"), "an earlier removal");

  const auto missing = MoveAside(dir.path() / "none");
  EXPECT_FALSE(missing);
  EXPECT_FALSE(missing.error.empty());
}

// A copy of a file that stays where it is (a screen file that is not
// written over is found damaged again at every start): the same damage
// keeps its one copy, a new damage gets a copy of its own, and each copy
// has the file's permission bits.
TEST(SetAside, CopiesAreMadeOncePerDamage) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "alice_Main.scr";
  testsupport::WriteFile(file, "damaged once");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  struct Step {
    const char* bytes;
    const char* kept;
    bool reused;
  } steps[] = {
      {"damaged once", "alice_Main.scr.damaged", false},    {"damaged once", "alice_Main.scr.damaged", true},
      {"damaged twice", "alice_Main.scr.damaged.2", false}, {"damaged once", "alice_Main.scr.damaged", true},
      {"damaged twice", "alice_Main.scr.damaged.2", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    testsupport::WriteFile(file, step.bytes);
    const auto copy = CopyAside(file, 1000);
    ASSERT_TRUE(copy) << copy.error;
    EXPECT_EQ(copy.kept, dir.path() / step.kept);
    EXPECT_EQ(copy.reused, step.reused);
    EXPECT_EQ(testsupport::ReadFile(file), step.bytes);
  }
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "alice_Main.scr.damaged"), "damaged once");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "alice_Main.scr.damaged.2"), "damaged twice");
  EXPECT_EQ(Mode(dir.path() / "alice_Main.scr.damaged.2"), 0600u);
  EXPECT_EQ(Entries(dir.path()), 3u) << "no temporary file is left";
}

TEST(SetAside, NothingIsKeptWhereNothingCanBe) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "x.scr";
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t bound;
  } cases[] = {
      {"missing", "", 0},
      {"over the bound", "0123456789", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file);
    if (c.bound) testsupport::WriteFile(file, c.bytes);
    const auto copy = CopyAside(file, c.bound);
    EXPECT_FALSE(copy);
    EXPECT_FALSE(copy.error.empty());
  }
  // Every name of the series taken: the last copies are not replaced.
  testsupport::WriteFile(file, "new");
  for (int n = 1; n <= platform::files::kMaxSetAsideCopies; ++n)
    testsupport::WriteFile(platform::files::SetAsideName(file, ".damaged", n), "old " + std::to_string(n));
  const auto copy = CopyAside(file, 100);
  EXPECT_FALSE(copy);
  EXPECT_EQ(copy.errorNumber, platform::files::kSeriesFull);
  const auto moved = MoveAside(file);
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.errorNumber, platform::files::kSeriesFull);
  EXPECT_EQ(testsupport::ReadFile(file), "new");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "x.scr.damaged.1000"), "old 1000");
  const platform::files::SetAsideCopies copies = platform::files::CountSetAside(file);
  EXPECT_EQ(copies.count, platform::files::kMaxSetAsideCopies);
  EXPECT_GT(copies.bytes, 5000u);
}

// A bounded series (a cache's): the first free name while there is one,
// then the oldest copy gives way and the others move down, the newest
// always last. Copies past the bound left from before it (ten, one number
// missing) go at the first set-aside but the newest of them; a first name
// that cannot give way (a folder) fails the move and leaves the file in
// place.
TEST(SetAside, ABoundedSeriesKeepsTheLatestCopies) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "TRADES.xml";
  for (int n = 1; n <= 11; ++n)
    if (n != 4) testsupport::WriteFile(platform::files::SetAsideName(file, ".damaged", n), "before " + std::to_string(n));
  for (int damage = 1; damage <= 4; ++damage) {
    testsupport::WriteFile(file, "damage " + std::to_string(damage));
    const auto moved = MoveAside(file, ".damaged", platform::files::kMaxCacheCopies);
    ASSERT_TRUE(moved) << moved.error;
    EXPECT_EQ(moved.kept, dir.path() / "TRADES.xml.damaged.2");
    EXPECT_EQ(testsupport::ReadFile(dir.path() / "TRADES.xml.damaged"),
              damage == 1 ? "before 11" : "damage " + std::to_string(damage - 1));
    EXPECT_EQ(platform::files::CountSetAside(file).count, 2) << Entries(dir.path()) << " entries";
  }
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "TRADES.xml.damaged.2"), "damage 4");

  const auto name = platform::files::FreeSetAsideName(file, ".damaged", platform::files::kMaxCacheCopies);
  EXPECT_EQ(name.kept, dir.path() / "TRADES.xml.damaged.2");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "TRADES.xml.damaged"), "damage 4");

  // A lone copy under a later name moves down before the new one comes.
  const fs::path news = dir.path() / "news.xml";
  testsupport::WriteFile(dir.path() / "news.xml.damaged.3", "older");
  testsupport::WriteFile(news, "newer");
  EXPECT_EQ(MoveAside(news, ".damaged", platform::files::kMaxCacheCopies).kept, dir.path() / "news.xml.damaged.2");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "news.xml.damaged"), "older");
  EXPECT_FALSE(fs::exists(dir.path() / "news.xml.damaged.3"));

  const fs::path stuck = dir.path() / "ii.xml";
  fs::create_directories(dir.path() / "ii.xml.damaged" / "inside");
  testsupport::WriteFile(dir.path() / "ii.xml.damaged.2", "older");
  testsupport::WriteFile(stuck, "new damage");
  const auto moved = MoveAside(stuck, ".damaged", platform::files::kMaxCacheCopies);
  EXPECT_FALSE(moved);
  EXPECT_EQ(moved.errorNumber, EISDIR) << moved.error;
  EXPECT_EQ(testsupport::ReadFile(stuck), "new damage");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "ii.xml.damaged.2"), "older");
}

// The same damage met at every start (a settings file damaged the same way
// ten times): one copy, named again each time while the file goes; another
// damage gets a copy of its own. A link is moved as the entry it is, never
// taken for the bytes it names.
TEST(SetAside, TheSameBytesSetAsideAgainKeepTheirOneCopy) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "ini.xml";
  struct Step {
    const char* bytes;
    const char* kept;
    bool reused;
  } steps[] = {
      {"damage A", "ini.xml.damaged", false}, {"damage A", "ini.xml.damaged", true},
      {"damage B", "ini.xml.damaged.2", false}, {"damage A", "ini.xml.damaged", true},
      {"damage B", "ini.xml.damaged.2", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.bytes);
    for (int start = 0; start < (step.reused ? 9 : 1); ++start) {
      testsupport::WriteFile(file, step.bytes);
      const auto moved = MoveAside(file);
      ASSERT_TRUE(moved) << moved.error;
      EXPECT_EQ(moved.kept, dir.path() / step.kept);
      EXPECT_EQ(moved.reused, step.reused);
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
  }
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "ini.xml.damaged"), "damage A");
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "ini.xml.damaged.2"), "damage B");
  EXPECT_EQ(platform::files::CountSetAside(file).count, 2);

  testsupport::WriteFile(dir.path() / "target", "damage A");
  fs::create_symlink(dir.path() / "target", file);
  const auto link = MoveAside(file);
  EXPECT_EQ(link.kept, dir.path() / "ini.xml.damaged.3");
  EXPECT_FALSE(link.reused);
  EXPECT_TRUE(fs::is_symlink(link.kept));

  // A cache's bounded series the same.
  const fs::path cache = dir.path() / "ORDERS.xml";
  for (int start = 0; start < 3; ++start) {
    testsupport::WriteFile(cache, "cut");
    EXPECT_EQ(MoveAside(cache, ".damaged", platform::files::kMaxCacheCopies).kept, dir.path() / "ORDERS.xml.damaged");
  }
  EXPECT_EQ(platform::files::CountSetAside(cache).count, 1);
}

// Copies of the length of a file set aside are told from it by the digests
// kept with them: the file is read once, no copy is read whole again at
// every set-aside (a folder of 200 same-size copies took minutes to start),
// and only a copy whose digest matches is compared byte for byte. Copies
// from before digests were kept are read once, and the same bytes among
// them still keep their one copy.
TEST(SetAside, CopiesOfTheSameLengthAreReadOnceNotAtEverySetAside) {
  testsupport::TempDir dir;
  {
    const fs::path probe = dir.path() / "probe";
    testsupport::WriteFile(probe, "x");
    platform::files::KeepDigest(probe, 1);
    struct stat info {};
    ASSERT_EQ(::lstat(probe.c_str(), &info), 0);
    if (!platform::files::KeptDigest(probe, info)) GTEST_SKIP() << "the file system keeps no extended attributes";
    fs::remove(probe);
  }
  constexpr std::size_t kSize = 256 * 1024;
  // Bytes of one length that differ only in the middle, where no quick look
  // would tell them apart.
  const auto damage = [](int n) {
    std::string bytes(kSize, 'x');
    bytes.replace(kSize / 2, 8, std::to_string(10000000 + n));
    return bytes;
  };
  const fs::path file = dir.path() / "ini.xml";
  for (int n = 1; n <= 40; ++n) {
    testsupport::WriteFile(file, damage(n));
    ASSERT_EQ(MoveAside(file).kept, platform::files::SetAsideName(file, ".damaged", n));
  }
  const auto readBy = [](const auto& step) {
    const std::uint64_t before = platform::files::CopyBytesRead();
    step();
    return platform::files::CopyBytesRead() - before;
  };
  testsupport::WriteFile(file, damage(41));
  EXPECT_LE(readBy([&] { EXPECT_FALSE(MoveAside(file).reused); }), kSize) << "the new file's digest alone";
  testsupport::WriteFile(file, damage(17));
  platform::files::SetAsideResult again;
  EXPECT_LE(readBy([&] { again = MoveAside(file); }), 3 * kSize) << "its digest and one comparison";
  EXPECT_TRUE(again.reused);
  EXPECT_EQ(again.kept, platform::files::SetAsideName(file, ".damaged", 17));

  // Copies an older program left, without digests.
  const fs::path old = dir.path() / "u_A.scr";
  for (int n = 1; n <= 30; ++n) testsupport::WriteFile(platform::files::SetAsideName(old, ".damaged", n), damage(n));
  testsupport::WriteFile(old, damage(77));
  EXPECT_LE(readBy([&] { again = MoveAside(old); }), 31 * kSize) << "each copy once";
  EXPECT_FALSE(again.reused);
  EXPECT_EQ(again.kept, platform::files::SetAsideName(old, ".damaged", 31));
  testsupport::WriteFile(old, damage(23));
  EXPECT_LE(readBy([&] { again = MoveAside(old); }), 3 * kSize) << "their digests are kept now";
  EXPECT_TRUE(again.reused);
  EXPECT_EQ(again.kept, platform::files::SetAsideName(old, ".damaged", 23));
  testsupport::WriteFile(old, damage(23));
  EXPECT_EQ(CopyAside(old, kSize).kept, platform::files::SetAsideName(old, ".damaged", 23)) << "a copy the same";
  // A copy written over since its digest was made is read again, not
  // taken for what it held.
  const fs::path fifth = platform::files::SetAsideName(old, ".damaged", 5);
  testsupport::WriteFile(fifth, damage(99));
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fifth.c_str(), times, 0), 0);
  testsupport::WriteFile(old, damage(99));
  EXPECT_EQ(MoveAside(old).kept, platform::files::SetAsideName(old, ".damaged", 5));
  EXPECT_EQ(platform::files::CountSetAside(file).count, 41);
}
