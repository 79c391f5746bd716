/*
 * Feeds a tree with integer items and checks order, height, refusal of equal keys and ownership.
 * Items reach the tree as raw pointers and are deleted by it, which their destructor records in a
 * counter shared by the tests. Contents are read back through a visitor that collects the values
 * in walking order, so a plain vector comparison checks the whole tree.
 */
#include "foundation/containers/red_black_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

int g_deleted = 0;

// Two items count as equal when neither comparison holds. The casts require that a tree holds
// IntItem objects only.
struct IntItem : KRedBlackTree::Item {
  explicit IntItem(int v) : value(v) {}
  ~IntItem() override { ++g_deleted; }
  bool IsLessThan(const Item& o) const override { return value < static_cast<const IntItem&>(o).value; }
  bool IsGreaterThan(const Item& o) const override { return value > static_cast<const IntItem&>(o).value; }
  int value;
};

struct Collect : KRedBlackTree::Visitor {
  std::vector<int> values;
  void Visit(KRedBlackTree::Item& item) override { values.push_back(static_cast<IntItem&>(item).value); }
};

std::vector<int> Walk(const KRedBlackTree& tree) {
  Collect c;
  tree.Walk(c);
  return c.values;
}

// The known red-black bound 2 * log2(n + 1), cut down to a whole number: 1000 items give 19.93, so
// 19.
int MaxHeight(int count) { return static_cast<int>(2 * std::log2(count + 1.0)); }

}  // namespace

TEST(RedBlackTree, OrderedWalkAndBalancedHeightForAnyInsertionOrder) {
  std::vector<int> ascending(1000), descending(1000), shuffled(1000);
  for (int i = 0; i < 1000; ++i) ascending[i] = i + 1, descending[i] = 1000 - i, shuffled[i] = i + 1;
  // The fixed seed gives the generator the same sequence on each run.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  std::vector<int> expected(ascending);
  for (const auto* order : {&ascending, &descending, &shuffled}) {
    KRedBlackTree tree;
    for (int v : *order) tree.Insert(new IntItem(v));
    EXPECT_EQ(Walk(tree), expected);
    EXPECT_LE(tree.Height(), MaxHeight(1000));
  }
}

TEST(RedBlackTree, AnEqualKeyIsRefusedAndLeavesEverythingAsItWas) {
  KRedBlackTree tree;
  for (int v : {5, 3, 8}) tree.Insert(new IntItem(v));
  // Lives on the stack, so a refused item must stay with the caller; a tree that kept or deleted
  // it would destroy it wrongly.
  IntItem duplicate(3);
  EXPECT_THROW(tree.Insert(&duplicate), KRedBlackTree::EKeyCollision);
  EXPECT_EQ(Walk(tree), (std::vector<int>{3, 5, 8}));
  tree.Insert(nullptr);
  EXPECT_EQ(Walk(tree), (std::vector<int>{3, 5, 8}));
}

TEST(RedBlackTree, ClearDeletesEachItemOnce) {
  KRedBlackTree tree;
  tree.Clear();
  EXPECT_TRUE(tree.IsEmpty());
  // Other tests delete items too, so the counter is reset just before the measured part.
  g_deleted = 0;
  for (int v = 0; v < 100; ++v) tree.Insert(new IntItem(v));
  tree.Clear();
  EXPECT_EQ(g_deleted, 100);
  EXPECT_TRUE(Walk(tree).empty());
  tree.Insert(new IntItem(1));  // usable again
  EXPECT_EQ(Walk(tree), std::vector<int>{1});
}

TEST(RedBlackTree, TreesOnTwoThreadsStayIndependent) {
  KRedBlackTree a, b;
  // Each thread touches only its own tree, so a fault here would point to state shared between
  // trees. Items are deleted after both joins, on the main thread, so the plain counter is not
  // written by two threads.
  std::thread ta([&] {
    for (int v = 0; v < 5000; ++v) a.Insert(new IntItem(v * 2));
  });
  std::thread tb([&] {
    for (int v = 5000; v > 0; --v) b.Insert(new IntItem(v * 2 + 1));
  });
  ta.join();
  tb.join();
  const auto wa = Walk(a), wb = Walk(b);
  ASSERT_EQ(wa.size(), 5000u);
  ASSERT_EQ(wb.size(), 5000u);
  EXPECT_TRUE(std::is_sorted(wa.begin(), wa.end()));
  EXPECT_TRUE(std::is_sorted(wb.begin(), wb.end()));
  EXPECT_EQ(wa.front(), 0);
  // The smallest key comes from v = 1: 1 * 2 + 1 = 3.
  EXPECT_EQ(wb.front(), 3);
}
