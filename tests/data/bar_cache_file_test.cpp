// One bar cache file: its layout, the index and its plans, reading blocks,
// extension and deletion, what is left after a crash, and a second copy of
// the program working on the same file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>

#include "data/bar_cache_file.h"
#include "tests/data/bar_cache_support.h"

namespace {

using bartest::Bars;
using bartest::Bytes;
using bartest::Times;

struct PlannedBlock {
  bool stored;
  std::int32_t from, to;
  bool operator==(const PlannedBlock&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PlannedBlock& b) {
  return out << (b.stored ? "stored[" : "gap[") << b.from << "," << b.to << ")";
}

std::vector<PlannedBlock> Plan(Npp_BarsRepositoryFile& file, std::int32_t from, std::int32_t to) {
  std::vector<PlannedBlock> out;
  const auto store = file.plan(from, to, 1);
  for (int i = 0; i < store->blockCount(); ++i)
    out.push_back({store->block(i)->hasData(), store->block(i)->m_from, store->block(i)->m_to});
  return out;
}

std::vector<std::int32_t> Loaded(Npp_BarsRepositoryFile& file, std::int32_t from, std::int32_t to) {
  const auto store = file.planAndLoad(1, from, to, true);
  std::vector<std::int32_t> times;
  for (int i = 0; i < store->blockCount(); ++i)
    for (const Gpp_Bar& b : *store->block(i)) times.push_back(b.time);
  return times;
}

class BarCacheFile : public ::testing::Test {
 protected:
  testsupport::TempDir m_dir;
  std::filesystem::path m_path = m_dir.path() / "BARS_001_001.qva";
};

TEST_F(BarCacheFile, ANewFileIsTheHeaderAlone) {
  Npp_BarsRepositoryFile file(m_path);
  EXPECT_EQ(Bytes(m_path), bartest::FileHeader());
  EXPECT_EQ(file.lastSegment(), nullptr);
  EXPECT_TRUE(file.takeNotices().empty());
  EXPECT_EQ(Plan(file, 0, 100), (std::vector<PlannedBlock>{{false, 0, 100}}));
}

// A file that is not a bar cache file is replaced by a new one only after
// it was kept aside and the user told; an empty file just gets its header.
TEST_F(BarCacheFile, AForeignFileIsKeptAsideAndTheUserTold) {
  const struct {
    const char* what;
    std::string bytes;
    bool damaged;
  } cases[] = {
      {"wrong magic", "qvsx\x01\x00\x00\x00" + bartest::SegmentBytes(0, 10, 0, Bars(0, 10, 5)), true},
      {"shorter than its header", "qvs", true},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(m_path, c.bytes);
    std::filesystem::path kept = m_path;
    kept += ".damaged";
    std::filesystem::remove(kept);
    Npp_BarsRepositoryFile file(m_path);
    EXPECT_EQ(Bytes(m_path), bartest::FileHeader());
    const auto notices = file.takeNotices();
    if (c.damaged) {
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(kept.string()), std::string::npos) << notices[0];
      EXPECT_EQ(Bytes(kept), c.bytes);
    } else {
      EXPECT_TRUE(notices.empty());
      EXPECT_FALSE(std::filesystem::exists(kept));
    }
  }
}

// Bars come again from the server: a second foreign file keeps the first
// copy beside its own, a third makes the oldest give way.
TEST_F(BarCacheFile, ForeignFilesKeepTheTwoLatestCopies) {
  const std::string first = "qvsx\x01\x00\x00\x00", second = "qvs", third = "xyz";
  for (const std::string& bytes : {first, second}) {
    testsupport::WriteFile(m_path, bytes);
    Npp_BarsRepositoryFile file(m_path);
    EXPECT_EQ(file.takeNotices().size(), 1u);
  }
  EXPECT_EQ(Bytes(std::filesystem::path(m_path.string() + ".damaged")), first);
  EXPECT_EQ(Bytes(std::filesystem::path(m_path.string() + ".damaged.2")), second);
  testsupport::WriteFile(m_path, third);
  Npp_BarsRepositoryFile file(m_path);
  const std::vector<std::string> notices = file.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(m_path.string() + ".damaged.2"), std::string::npos) << notices[0];
  EXPECT_EQ(Bytes(std::filesystem::path(m_path.string() + ".damaged")), second);
  EXPECT_EQ(Bytes(std::filesystem::path(m_path.string() + ".damaged.2")), third);
  EXPECT_FALSE(std::filesystem::exists(m_path.string() + ".damaged.3"));
}

TEST_F(BarCacheFile, AnOverlappingSegmentIsRefusedAndLeavesTheFileAsItWas) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(150, 300, 50), 150, 300, 0));
  const std::string before = Bytes(m_path);
  const struct {
    std::int32_t first, last;
  } overlapping[] = {{100, 200}, {150, 300}, {200, 250}, {100, 400}, {299, 301}};
  for (const auto& o : overlapping) {
    EXPECT_THROW(file.appendSegment(Bars(o.first, o.last, 50), o.first, o.last, 0), KRedBlackTree::EKeyCollision)
        << o.first << "-" << o.last;
    EXPECT_EQ(Bytes(m_path), before);
  }
  EXPECT_EQ(file.lastSegment()->m_first, 150);
  // Touching segments are both accepted.
  EXPECT_TRUE(file.appendSegment(Bars(300, 400, 50), 300, 400, 0));
  EXPECT_TRUE(file.appendSegment(Bars(100, 150, 50), 100, 150, 0));
  EXPECT_EQ(Npp_BarsRepositoryFile(m_path).segments().size(), 3u);
}

TEST_F(BarCacheFile, PlansOverTheIndex) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(300, 400, 10), 300, 400, 0));
  ASSERT_TRUE(file.appendSegment(Bars(100, 200, 10), 100, 200, 0));
  using B = PlannedBlock;
  EXPECT_EQ(Plan(file, 0, 1000),
            (std::vector<B>{{false, 0, 100}, {true, 100, 200}, {false, 200, 300}, {true, 300, 400}, {false, 400, 1000}}));
  EXPECT_EQ(Plan(file, 0, 0),
            (std::vector<B>{{false, 0, 100}, {true, 100, 200}, {false, 200, 300}, {true, 300, 400}, {false, 400, 0}}));
  EXPECT_EQ(Plan(file, 150, 350), (std::vector<B>{{true, 150, 200}, {false, 200, 300}, {true, 300, 350}}));
  EXPECT_EQ(Plan(file, 200, 300), (std::vector<B>{{false, 200, 300}}));
  EXPECT_EQ(Plan(file, 400, 500), (std::vector<B>{{false, 400, 500}}));
  EXPECT_EQ(Plan(file, 120, 180), (std::vector<B>{{true, 120, 180}}));
}

TEST_F(BarCacheFile, BlocksLoadTheBarsOfTheirRange) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(0, 990, 10), 0, 1000, 0));
  ASSERT_TRUE(file.appendSegment(Bars(1000, 1100, 10), 1000, 1100, Npp_BarsRepositoryFile::kImported));
  // A segment whose bars stray outside its interval (an archive with a bar
  // of the next month): only the bars inside are read.
  ASSERT_TRUE(file.appendSegment(Bars(1950, 2250, 50), 2000, 2200, Npp_BarsRepositoryFile::kImported));
  ASSERT_TRUE(file.appendSegment({}, 3000, 3100, Npp_BarsRepositoryFile::kImported));
  EXPECT_EQ(Loaded(file, 105, 505), Times(Bars(110, 500, 10)));
  EXPECT_EQ(Loaded(file, 2000, 2200), Times(Bars(2000, 2200, 50)));
  EXPECT_EQ(Loaded(file, 2060, 2090), std::vector<std::int32_t>{});  // between two bars
  EXPECT_EQ(Loaded(file, 2210, 2300), std::vector<std::int32_t>{});

  // Touching segments both deliver the bar at their common boundary.
  const auto store = file.planAndLoad(1, 900, 1050, true);
  ASSERT_EQ(store->blockCount(), 2);
  EXPECT_EQ(store->block(0)->at(store->block(0)->size() - 1).time, 990);
  EXPECT_TRUE(store->block(0)->m_closesOpen);  // not imported
  EXPECT_EQ(store->block(1)->at(0).time, 1000);
  EXPECT_FALSE(store->block(1)->m_closesOpen);  // imported

  // A damaged segment whose bars are out of order still gives only bars of
  // the block's range.
  std::vector<Gpp_Bar> unordered = Bars(2450, 2950, 50);
  std::reverse(unordered.begin(), unordered.end());
  ASSERT_TRUE(file.appendSegment(unordered, 2400, 2900, 0));
  for (std::int32_t t : Loaded(file, 2500, 2700)) EXPECT_TRUE(t >= 2500 && t <= 2700) << t;

  // A segment without bars is a stored block without bars.
  const auto empty = file.planAndLoad(1, 3000, 3100, true);
  ASSERT_EQ(empty->blockCount(), 1);
  EXPECT_TRUE(empty->block(0)->hasData());
  EXPECT_EQ(empty->block(0)->size(), 0);
  EXPECT_TRUE(empty->isComplete());
}

TEST_F(BarCacheFile, AppendTableKeepsTheBarsOfItsRangeAndNeedsTwo) {
  Npp_BarsRepositoryFile file(m_path);
  const auto table = bartest::Table(Bars(0, 500, 100));
  const auto before = std::filesystem::file_size(m_path);
  EXPECT_FALSE(file.appendTable(table, 350, 450));  // one bar inside
  EXPECT_EQ(std::filesystem::file_size(m_path), before);
  EXPECT_TRUE(file.appendTable(table, 100, 300));
  EXPECT_EQ(Loaded(file, 100, 300), (std::vector<std::int32_t>{100, 200, 300}));
  EXPECT_EQ(file.segments().back().header.count, 3);
}

TEST_F(BarCacheFile, DeletedSegmentsBecomeGapsAndTheFileKeepsItsLength) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(100, 200, 10), 100, 200, 0));
  ASSERT_TRUE(file.appendSegment(Bars(300, 400, 10), 300, 400, 0));
  const auto length = std::filesystem::file_size(m_path);
  auto store = file.plan(250, 350, 1);
  ASSERT_TRUE(file.deleteSegment(*store->block(1), true));
  EXPECT_FALSE(file.deleteSegment(*store->block(0), true));  // a gap
  EXPECT_EQ(std::filesystem::file_size(m_path), length);
  EXPECT_EQ(Plan(file, 0, 500), (std::vector<PlannedBlock>{{false, 0, 100}, {true, 100, 200}, {false, 200, 500}}));
  EXPECT_EQ(file.lastSegment(), nullptr);  // the file ends with a deleted segment
  EXPECT_FALSE(file.extendWithArray(Bars(400, 500, 10), 400, 500));
  const auto segments = Npp_BarsRepositoryFile(m_path).segments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[1].header.flags, Npp_BarsRepositoryFile::kDeleted);
}

TEST_F(BarCacheFile, ExtensionLengthensTheSegmentThatEndsTheFile) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(500, 600, 50), 500, 600, 0));
  ASSERT_TRUE(file.appendSegment(Bars(100, 200, 50), 100, 200, 0));
  ASSERT_EQ(file.lastSegment()->m_first, 100);
  // The first new bar repeats the segment's last one and is left out.
  ASSERT_TRUE(file.extendWithArray(Bars(200, 300, 50), 200, 300));
  ASSERT_TRUE(file.extendWithTable(bartest::Table(Bars(300, 400, 50)), 300, 400));
  EXPECT_EQ(file.lastSegment()->m_last, 400);
  Npp_BarsRepositoryFile reopened(m_path);
  for (Npp_BarsRepositoryFile* f : {&file, &reopened}) {
    EXPECT_EQ(Loaded(*f, 100, 400), Times(Bars(100, 400, 50)));
    EXPECT_EQ(f->segments().back().header.count, 7);
    EXPECT_EQ(f->segments().back().header.last, 400);
  }
  // Growing into the next segment would make the file unreadable: refused.
  const std::string before = Bytes(m_path);
  EXPECT_FALSE(file.extendWithArray(Bars(400, 550, 50), 400, 550));
  EXPECT_EQ(Bytes(m_path), before);
}

// A crash while writing leaves bytes that no header counts; reading leaves
// them, the next write keeps a copy and takes them back, and the previous
// state reads as it was.
TEST_F(BarCacheFile, AWriteCutOffByACrashIsTakenBack) {
  const std::string base = bartest::FileHeader() + bartest::SegmentBytes(100, 200, 0, Bars(100, 200, 50));
  Gpp_Bar zero;  // a bar of zeros read as a header: still not one
  zero.time = 250;
  const std::string zeroBar(reinterpret_cast<const char*>(&zero), sizeof zero);
  const std::string barsOfAnExtension(reinterpret_cast<const char*>(Bars(250, 300, 50).data()), 2 * sizeof(Gpp_Bar));
  const std::string appended = bartest::SegmentBytes(300, 400, 0, Bars(300, 400, 25));
  const struct {
    const char* what;
    std::string tail;
  } cases[] = {
      {"segment header cut", appended.substr(0, 10)},
      {"bars cut", appended.substr(0, 16 + 48 * 2 + 7)},
      {"extension bars without their header", barsOfAnExtension},
      {"extension bar of zeros", zeroBar + zeroBar},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(m_path, base + c.tail);
    Npp_BarsRepositoryFile file(m_path);
    EXPECT_EQ(Loaded(file, 0, 0), Times(Bars(100, 200, 50)));
    EXPECT_EQ(Bytes(m_path), base + c.tail);
    ASSERT_NE(file.lastSegment(), nullptr);
    ASSERT_TRUE(file.extendWithArray(Bars(200, 300, 50), 200, 300));
    EXPECT_EQ(Bytes(std::filesystem::path(m_path.string() + ".damaged")), base + c.tail);
    EXPECT_EQ(file.takeNotices().size(), 1u);
    ASSERT_TRUE(file.appendSegment(Bars(400, 500, 50), 400, 500, 0));
    Npp_BarsRepositoryFile reopened(m_path);
    EXPECT_EQ(Loaded(reopened, 0, 0), (std::vector<std::int32_t>{100, 150, 200, 250, 300, 400, 450, 500}));
    std::filesystem::remove(m_path.string() + ".damaged");  // the next case's copy takes the first name again
  }
}

// A damaged segment header in the middle of the file: reading (a dump, a
// plan, a load) gives the segments in front of it and leaves the file as it
// is; the first write keeps the whole file as "<name>.damaged" and tells
// the user before the unreadable rest goes.
TEST_F(BarCacheFile, ADamagedSegmentIsNeverCutOffByAReadAndIsKeptOnAWrite) {
  const std::string first = bartest::SegmentBytes(100, 200, 0, Bars(100, 200, 50));
  const std::string third = bartest::SegmentBytes(500, 600, 0, Bars(500, 600, 50));
  const struct {
    const char* what;
    std::string second;
  } cases[] = {
      {"count -1", bartest::SegmentBytes(300, 400, 0, Bars(300, 400, 50)).replace(8, 4, "\xFF\xFF\xFF\xFF")},
      {"first after last", bartest::SegmentBytes(400, 300, 0, Bars(300, 400, 50))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string original = bartest::FileHeader() + first + c.second + third;
    testsupport::WriteFile(m_path, original);
    const std::filesystem::path kept = m_path.string() + ".damaged";
    std::filesystem::remove(kept);
    {
      Npp_BarsRepositoryFile file(m_path);
      EXPECT_EQ(file.segments().size(), 1u);
      EXPECT_EQ(Loaded(file, 0, 0), Times(Bars(100, 200, 50)));
      EXPECT_EQ(file.segmentBars(8).size(), 3u);
      EXPECT_EQ(Bytes(m_path), original) << "a read never writes";
      EXPECT_FALSE(std::filesystem::exists(kept));
      ASSERT_TRUE(file.appendSegment(Bars(700, 800, 50), 700, 800, 0));
      EXPECT_EQ(Bytes(kept), original);
      const auto notices = file.takeNotices();
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(kept.string()), std::string::npos) << notices[0];
    }
    Npp_BarsRepositoryFile reopened(m_path);
    EXPECT_EQ(Loaded(reopened, 0, 0), (std::vector<std::int32_t>{100, 150, 200, 700, 750, 800}));
  }
}

// A file whose index would cost memory and time without bound: a hole of
// gigabytes after its segments (sixteen zero bytes are no segment header),
// or more segments than an index takes. The index holds what lies in front
// in few reads and little memory; the rest is the damaged end a write
// keeps a copy of. The time is counted in reads, which a sanitizer or a
// loaded machine does not change: the file's bytes once or twice (index and
// copy), in reads of many headers each, never a read per segment header or
// the hole read through.
TEST_F(BarCacheFile, AHoleOrEndlessSegmentsCostNeitherMemoryNorTime) {
  const std::string base = bartest::FileHeader() + bartest::SegmentBytes(100, 200, 0, Bars(100, 200, 50));
  std::string many;
  for (std::int64_t i = 0; i < Npp_BarsRepositoryFile::kMaxSegments + 10; ++i)
    many += bartest::SegmentBytes(static_cast<std::int32_t>(1000 + 2 * i), static_cast<std::int32_t>(1001 + 2 * i), 0, {});
  const struct {
    const char* what;
    std::string tail;
    std::uint64_t length;  // the file lengthened so, unwritten
    std::size_t segments;
  } cases[] = {
      {"a hole of 3 GiB", "", std::uint64_t{3} << 30, 1},
      {"more segments than an index takes", many, 0, static_cast<std::size_t>(Npp_BarsRepositoryFile::kMaxSegments)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(m_path, base + c.tail);
    if (c.length) {
      ASSERT_EQ(::truncate(m_path.c_str(), static_cast<off_t>(c.length)), 0);
    }
    const std::size_t before = testsupport::ResidentBytes();
    const auto readsBefore = testsupport::ThreadReadCounts();
    std::optional<testsupport::ThreadReads> readsAfter;
    std::size_t peak = 0;
    {
      testsupport::RssSampler rss;
      Npp_BarsRepositoryFile file(m_path);
      EXPECT_EQ(Loaded(file, 0, 300), Times(Bars(100, 200, 50)));
      EXPECT_EQ(file.segments().size(), c.segments);
      // The first write keeps the whole file aside before the rest goes; a
      // hole stays a hole in the copy.
      ASSERT_TRUE(file.appendSegment(Bars(300, 400, 50), 300, 400, 0));
      EXPECT_EQ(Loaded(file, 0, 500), (std::vector<std::int32_t>{100, 150, 200, 300, 350, 400}));
      peak = rss.PeakBytes();
      readsAfter = testsupport::ThreadReadCounts();
    }
    if (readsBefore && readsAfter) {
      EXPECT_LT(readsAfter->calls - readsBefore->calls, 2000u) << "a read per segment header";
      EXPECT_LT(readsAfter->bytes - readsBefore->bytes, std::uint64_t{64} << 20) << "the hole was read through";
    } else {
      std::cout << "This system keeps no read counts of a thread: the reads are not checked.\n";
    }
    EXPECT_LT(peak, before + (std::size_t{256} << 20)) << "memory grew with the file";
    const std::filesystem::path kept = m_path.string() + ".damaged";
    struct stat st {};
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), c.length ? c.length : (base + c.tail).size());
    if (c.length) {
      EXPECT_LT(static_cast<std::uint64_t>(st.st_blocks) * 512, std::uint64_t{1} << 20) << "the hole was written out";
    } else {
      EXPECT_EQ(Bytes(kept), base + c.tail);
    }
    std::filesystem::remove(m_path);
    std::filesystem::remove(kept);
  }
}

// Another copy of the program holds the file: the operation gives up rather
// than write beside it, and works again once the lock is free.
TEST_F(BarCacheFile, AFileLockedByAnotherProgramIsLeftAlone) {
  Npp_BarsRepositoryFile file(m_path);
  ASSERT_TRUE(file.appendSegment(Bars(100, 200, 50), 100, 200, 0));
  Npp_BarsRepositoryFile::setLockWait(std::chrono::milliseconds(20));
  const int other = ::open(m_path.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const std::string before = Bytes(m_path);
  EXPECT_FALSE(file.appendSegment(Bars(300, 400, 50), 300, 400, 0));
  EXPECT_FALSE(file.extendWithArray(Bars(200, 300, 50), 200, 300));
  EXPECT_EQ(Bytes(m_path), before);
  ::close(other);
  Npp_BarsRepositoryFile::setLockWait(std::chrono::milliseconds(2000));
  EXPECT_TRUE(file.appendSegment(Bars(300, 400, 50), 300, 400, 0));
}

// Two copies of the program on one file: each sees what the other wrote, so
// neither can add a segment overlapping the other's.
TEST_F(BarCacheFile, TwoCopiesSeeEachOthersSegments) {
  Npp_BarsRepositoryFile first(m_path);
  Npp_BarsRepositoryFile second(m_path);
  ASSERT_TRUE(first.appendSegment(Bars(100, 200, 50), 100, 200, 0));
  EXPECT_EQ(Plan(second, 0, 300), (std::vector<PlannedBlock>{{false, 0, 100}, {true, 100, 200}, {false, 200, 300}}));
  EXPECT_THROW(second.appendSegment(Bars(150, 250, 50), 150, 250, 0), KRedBlackTree::EKeyCollision);
  ASSERT_TRUE(second.extendWithArray(Bars(200, 300, 50), 200, 300));
  EXPECT_EQ(Loaded(first, 0, 0), Times(Bars(100, 300, 50)));
  EXPECT_EQ(first.lastSegment()->m_last, 300);
}

}  // namespace
