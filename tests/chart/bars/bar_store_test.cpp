// The chunked bar store: numbering of blocks after rebuild, reads through
// the read cursor, the walk over missing blocks, fresh bars and rates.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "chart/bars/bar_store.h"

namespace {

// A block of n bars at times start, start + 60, ...; each bar's open is its
// time, so a read names the bar it found.
std::unique_ptr<Gpp_BarBlock> Block(std::int32_t start, int n, bool closesOpen, std::int64_t position = 8) {
  auto b = std::make_unique<Gpp_BarBlock>(start, start + 60 * n, position);
  b->allocate(n);
  for (int i = 0; i < n; ++i) {
    (*b)[i].time = start + 60 * i;
    (*b)[i].open = (*b)[i].time;
  }
  b->m_closesOpen = closesOpen;
  return b;
}

Gpp_Bar BarAt(std::int32_t time, double close = 1) {
  Gpp_Bar b = Gpp_Bar::fromValue(close);
  b.time = time;
  b.open = time;
  return b;
}

TEST(BarStoreRebuild, BlocksThatCloseOpenShareTheirLastBar) {
  Gpp_BarStore store(1);
  store.addBlock(Block(0, 100, true));
  store.addBlock(Block(6000, 100, true));
  store.rebuild();
  EXPECT_EQ(store.total(), 198);
  EXPECT_EQ(store.freshBars().size(), 1u);
  EXPECT_EQ(store.count(), 199);
  EXPECT_EQ(store.time(98), 98 * 60);
  EXPECT_EQ(store.time(99), 6000);  // the second block's first bar
  EXPECT_EQ(store.time(198), 6000 + 99 * 60);  // its last bar, now the first fresh bar
  EXPECT_EQ(store.time(-1), 6000 + 99 * 60);
}

TEST(BarStoreRebuild, AnImportedBlockKeepsItsLastBar) {
  Gpp_BarStore store(1);
  store.addBlock(Block(0, 100, false));
  store.addBlock(Block(6000, 100, true));
  store.rebuild();
  EXPECT_EQ(store.total(), 199);
  EXPECT_EQ(store.time(99), 99 * 60);
  EXPECT_EQ(store.time(100), 6000);
}

TEST(BarStoreRebuild, EmptyBlocksAreDroppedAndAnAllEmptyStoreStaysEmpty) {
  Gpp_BarStore empty(1);
  empty.addBlock(std::make_unique<Gpp_BarBlock>(0, 100));
  empty.addBlock(std::make_unique<Gpp_BarBlock>(100, 200, 16));
  empty.rebuild();
  EXPECT_EQ(empty.blockCount(), 0);
  EXPECT_EQ(empty.count(), 0);
  EXPECT_EQ(empty.time(0), 0);

  Gpp_BarStore store(1);
  store.addBlock(std::make_unique<Gpp_BarBlock>(0, 100));
  store.addBlock(Block(600, 3, true));
  store.addBlock(std::make_unique<Gpp_BarBlock>(780, 900, 16));
  store.rebuild();
  EXPECT_EQ(store.blockCount(), 1);
  EXPECT_EQ(store.count(), 3);
  EXPECT_EQ(store.time(0), 600);
}

// Reads in any order give the bar a plain concatenation gives: every read
// cursor path (forwards, backwards, jumps, outside the range).
TEST(BarStoreReads, AnyOrderMatchesTheConcatenatedBars) {
  Gpp_BarStore store(1);
  std::vector<std::int32_t> expected;
  std::int32_t start = 0;
  const struct {
    int n;
    bool closesOpen;
  } blocks[] = {{5, true}, {1, true}, {7, false}, {1, false}, {4, true}, {3, true}};
  for (std::size_t k = 0; k < std::size(blocks); ++k) {
    store.addBlock(Block(start, blocks[k].n, blocks[k].closesOpen));
    const bool last = k + 1 == std::size(blocks);
    const int numbered = blocks[k].closesOpen || last ? blocks[k].n - 1 : blocks[k].n;
    for (int i = 0; i < numbered; ++i) expected.push_back(start + 60 * i);
    if (last) expected.push_back(start + 60 * (blocks[k].n - 1));  // the first fresh bar
    start += 60 * blocks[k].n + 600;
  }
  store.rebuild();
  ASSERT_EQ(store.count(), static_cast<int>(expected.size()));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> index(-2, store.count() + 1);
  for (int round = 0; round < 2000; ++round) {
    const int i = round < store.count() ? round : index(random);
    const Gpp_Bar* bar = store.bar(i);
    if (i >= store.count()) {
      EXPECT_EQ(bar->time, 0) << i;
      EXPECT_EQ(bar->open, 0) << i;
    } else {
      const std::int32_t want = expected[static_cast<std::size_t>(i < 0 ? store.count() - 1 : i)];
      ASSERT_EQ(bar->time, want) << "index " << i << " round " << round;
    }
  }
  for (int i = store.count() - 1; i >= 0; --i) ASSERT_EQ(store.time(i), expected[static_cast<std::size_t>(i)]);
}

TEST(BarStoreBlocks, MissingBlockWalkAndTheCompletenessTests) {
  Gpp_BarStore store(60);
  EXPECT_TRUE(store.isComplete());
  EXPECT_TRUE(store.isEmpty());
  EXPECT_EQ(store.lastBlock(), nullptr);
  store.addBlock(std::make_unique<Gpp_BarBlock>(0, 100));
  EXPECT_TRUE(store.isSingleGap());
  store.addBlock(std::make_unique<Gpp_BarBlock>(100, 200, 8));
  store.addBlock(std::make_unique<Gpp_BarBlock>(200, 0));
  EXPECT_FALSE(store.isComplete());
  EXPECT_FALSE(store.isEmpty());
  EXPECT_FALSE(store.isSingleGap());
  EXPECT_EQ(store.currentBlock(), nullptr);
  ASSERT_TRUE(store.nextMissingBlock());
  EXPECT_EQ(store.currentBlock()->m_from, 0);
  ASSERT_TRUE(store.nextMissingBlock());
  EXPECT_EQ(store.currentBlock()->m_from, 200);
  EXPECT_EQ(store.currentBlock()->m_to, 0);
  EXPECT_FALSE(store.nextMissingBlock());
  EXPECT_EQ(store.cursor(), 2);  // unchanged
  store.resetCursor();
  EXPECT_EQ(store.cursor(), -1);

  auto other = std::make_unique<Gpp_BarStore>(60);
  other->addBlock(std::make_unique<Gpp_BarBlock>(300, 400, 24));
  EXPECT_TRUE(store.absorb(std::move(other)));
  EXPECT_EQ(store.blockCount(), 4);
  EXPECT_FALSE(store.absorb(std::make_unique<Gpp_BarStore>(60)));
  const auto last = store.removeLastBlock();
  EXPECT_EQ(last->m_from, 300);
  EXPECT_EQ(store.blockCount(), 3);

  Gpp_BarStore complete(60);
  complete.addBlock(std::make_unique<Gpp_BarBlock>(0, 100, 8));
  EXPECT_FALSE(complete.nextMissingBlock());
  EXPECT_EQ(complete.cursor(), -1);
}

TEST(BarStoreFresh, MergeReplacesTheOverlapAndTheCheckSkipsKnownBars) {
  Gpp_BarStore store(1);
  store.addBlock(Block(0, 3, true));
  store.rebuild();  // fresh: the bar at 120
  const std::vector<Gpp_Bar> first{BarAt(120, 2), BarAt(180), BarAt(240)};
  EXPECT_TRUE(store.mergeFreshBars(first, true));
  EXPECT_EQ(store.freshBars().size(), 3u);
  EXPECT_EQ(store.close(store.total()), 2);  // the block's last bar was replaced
  // The same range again, new prices: with the check nothing changes.
  const std::vector<Gpp_Bar> again{BarAt(180, 5), BarAt(240, 5)};
  EXPECT_FALSE(store.mergeFreshBars(again, true));
  EXPECT_EQ(store.close(-1), 1);
  // Without the check the bars are replaced, but the list did not grow.
  EXPECT_FALSE(store.mergeFreshBars(again, false));
  EXPECT_EQ(store.close(-1), 5);
  const std::vector<Gpp_Bar> newer{BarAt(240, 6), BarAt(300, 7)};
  EXPECT_TRUE(store.mergeFreshBars(newer, true));
  EXPECT_EQ(store.count(), store.total() + 4);
  EXPECT_EQ(store.time(-1), 300);
  EXPECT_FALSE(store.mergeFreshBars({}, false));
}

TEST(BarStoreFresh, RatesFoldIntoTheLastFreshBar) {
  Gpp_BarStore store(1);
  store.updateFromRate(1.10, 1.12, 600);  // an empty list gets a bar of the rate
  ASSERT_EQ(store.freshBars().size(), 1u);
  Gpp_Bar bar = store.freshBars().back();
  EXPECT_EQ(bar.time, 600);
  EXPECT_EQ(bar.open, 1.10);
  EXPECT_EQ(bar.low, 1.10);
  EXPECT_EQ(bar.close, 1.12);
  EXPECT_EQ(bar.high, 1.12);
  store.updateFromRate(1.05, 1.20, 630);
  store.updateFromRate(1.00, 1.50, 599);  // older than the bar: ignored
  bar = store.freshBars().back();
  EXPECT_EQ(store.freshBars().size(), 1u);  // never a new bar
  EXPECT_EQ(bar.close, 1.20);
  EXPECT_EQ(bar.high, 1.20);
  EXPECT_EQ(bar.low, 1.05);
  EXPECT_EQ(bar.open, 1.10);
}

// A reader on another thread while fresh bars are merged and rates arrive
// sees whole bars and never a list being reallocated (run under the thread
// sanitizer to see it fail without the store lock).
TEST(BarStoreFresh, ReadsWhileTheFreshListGrows) {
  Gpp_BarStore store(1);
  store.addBlock(Block(0, 50, true));
  store.rebuild();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      const int n = store.count();
      for (int i = 0; i < n; i += 7) ASSERT_GE(store.time(i), 0);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const std::vector<Gpp_Bar> more{BarAt(49 * 60 + i * 60), BarAt(50 * 60 + i * 60)};
    store.mergeFreshBars(more, false);
    store.updateFromRate(1, 2, 50 * 60 + i * 60);
  }
  done = true;
  reader.join();
  EXPECT_EQ(store.time(-1), 50 * 60 + 1999 * 60);
}

}  // namespace
