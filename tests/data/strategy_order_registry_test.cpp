// The process's record of strategy orders: ids, trade bindings and the
// executed marks, also under concurrent use.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "data/strategy_order_registry.h"

TEST(StrategyOrderRegistry, IdsStartAtTwoAndBindingsAreKeptOnce) {
  Gpp_StrategyOrderRegistry registry;
  EXPECT_EQ(registry.newOrderId(), 2);
  EXPECT_EQ(registry.newOrderId(), 3);

  registry.bindTrade(2, 0);  // no trade: nothing bound
  EXPECT_EQ(registry.tradeIdOf(2), 0);
  registry.bindTrade(2, 501);
  registry.bindTrade(2, 777);  // a later binding does not replace the first
  EXPECT_EQ(registry.tradeIdOf(2), 501);
  EXPECT_EQ(registry.tradeIdOf(3), 0);
  EXPECT_EQ(registry.tradeIdOf(0), 0);
  EXPECT_EQ(registry.tradeIdOf(-1), 0);

  EXPECT_FALSE(registry.isExecuted(9));
  registry.markExecuted(9);
  EXPECT_TRUE(registry.isExecuted(9));
  EXPECT_FALSE(registry.isExecuted(10));

  // A trade that could not be learnt is remembered until one is bound; an
  // order with a trade never counts as such.
  registry.markTradeUnknown(3);
  registry.markTradeUnknown(2);
  EXPECT_TRUE(registry.isTradeUnknown(3));
  EXPECT_FALSE(registry.isTradeUnknown(2));
  registry.bindTrade(3, 502);
  EXPECT_FALSE(registry.isTradeUnknown(3));
}

TEST(StrategyOrderRegistry, IdsFromManyThreadsAreDistinctAndConsecutive) {
  Gpp_StrategyOrderRegistry registry;
  std::vector<std::vector<int>> drawn(4);
  std::vector<std::thread> threads;
  for (auto& ids : drawn)
    threads.emplace_back([&registry, &ids] {
      for (int i = 0; i < 500; ++i) {
        ids.push_back(registry.newOrderId());
        registry.markExecuted(ids.back());
      }
    });
  for (auto& t : threads) t.join();
  std::set<int> all;
  for (const auto& ids : drawn) all.insert(ids.begin(), ids.end());
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(*all.begin(), 2);
  EXPECT_EQ(*all.rbegin(), 2001);
  EXPECT_TRUE(registry.isExecuted(1000));
}

// A trade is known again by its open time to the second, however the
// fraction was kept: a book kept over a server's restart or a screen holds
// the second (the fraction dropped or rounded), the live book may hold
// more. A second apart is another trade, and so is one a fraction later in
// the next second when both times keep their fraction.
TEST(StrategyOrderRegistry, ATradesOpenTimeIsItsProofToTheSecond) {
  const double second = 1.0 / 86400;
  Gpp_TradeProof held;
  held.trade = 5080;
  held.instrument = 1;
  held.buy = false;
  held.lots = 10;
  held.openTime = 46374.0 + 30.6 * second;  // 00:00:30.6
  const struct Case {
    const char* name;
    double seconds;
    bool same;
  } cases[] = {{"the fraction dropped", 30.0, true},
               {"the fraction rounded", 31.0, true},
               {"as the live book has it", 30.6, true},
               {"a second later", 31.6, false},
               {"another trade a fraction later, in the next second", 31.1, false},
               {"a second earlier", 29.5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gpp_TradeProof row = held;
    row.openTime = 46374.0 + c.seconds * second;
    EXPECT_EQ(Gpp_SameTrade(held, row), c.same);
    EXPECT_EQ(Gpp_SameTrade(row, held), c.same) << "the other way round";
  }
}
