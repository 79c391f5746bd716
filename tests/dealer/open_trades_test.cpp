// The open trades of a dealer's book: the order they were opened in holds
// through any mix of additions and removals (the trades query reports that
// order), lookups find each trade wherever the holes left it, a copy of a
// book stands on its own, and stops reached by one push settle in the
// book's order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tools/corvant-dealer/server/dealer_book.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace {

dealer::BookTrade Trade(std::int32_t id) {
  dealer::BookTrade trade;
  trade.id = id;
  trade.instrument = 1;
  trade.lots = id % 5 + 1;
  trade.openRate = 1.08;
  return trade;
}

std::vector<std::int32_t> Ids(const dealer::OpenTrades& trades) {
  std::vector<std::int32_t> ids;
  for (const dealer::BookTrade& t : trades) ids.push_back(t.id);
  return ids;
}

// Random additions (ids rising, or falling as a seeded book may have them)
// and removals (any trade, the newest, the oldest), checked step by step
// against a plain list of the ids in the order they were opened.
TEST(OpenTrades, AnyMixOfAdditionsAndRemovalsKeepsTheOrderOpened) {
  std::mt19937 random(7);
  dealer::OpenTrades trades;
  std::vector<std::int32_t> model;
  std::int32_t rising = 100000, falling = 99999;
  for (int step = 0; step < 20000; ++step) {
    const int what = static_cast<int>(random() % 10);
    if (what < 5 || model.empty()) {
      const std::int32_t id = what == 0 ? falling-- : rising++;
      ASSERT_TRUE(trades.Add(Trade(id)));
      model.push_back(id);
    } else {
      const std::size_t at = what == 5 ? model.size() - 1 : what == 6 ? 0 : random() % model.size();
      const std::int32_t id = model[at];
      ASSERT_TRUE(trades.Remove(id));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      EXPECT_EQ(trades.Find(id), nullptr);
      EXPECT_FALSE(trades.Remove(id)) << "removed twice";
    }
    ASSERT_EQ(trades.size(), model.size());
    if (model.empty()) continue;
    ASSERT_EQ(trades.front().id, model.front()) << "step " << step;
    ASSERT_EQ(trades.back().id, model.back()) << "step " << step;
    const std::int32_t probe = model[random() % model.size()];
    ASSERT_NE(trades.Find(probe), nullptr);
    ASSERT_EQ(trades.Find(probe)->id, probe);
    if (step % 500 == 0) {
      ASSERT_EQ(Ids(trades), model) << "step " << step;
    }
  }
  EXPECT_EQ(Ids(trades), model);
  EXPECT_FALSE(trades.Add(Trade(model.front()))) << "an id open already";
  EXPECT_EQ(trades.size(), model.size());
}

TEST(OpenTrades, ACopyStandsOnItsOwnAndEmptiesCleanly) {
  dealer::OpenTrades trades;
  for (std::int32_t id = 1; id <= 100; ++id) trades.Add(Trade(id));
  for (std::int32_t id = 1; id <= 90; ++id) trades.Remove(id);  // holes squeezed out
  dealer::OpenTrades copy = trades;
  copy.Find(95)->lots = 77;
  copy.Remove(100);
  EXPECT_EQ(trades.Find(95)->lots, Trade(95).lots);
  EXPECT_EQ(trades.back().id, 100);
  EXPECT_EQ(copy.back().id, 99);
  EXPECT_EQ(Ids(copy), (std::vector<std::int32_t>{91, 92, 93, 94, 95, 96, 97, 98, 99}));
  for (std::int32_t id = 91; id <= 99; ++id) copy.Remove(id);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(copy.begin(), copy.end());
  EXPECT_TRUE(copy.Add(Trade(5)));
  EXPECT_EQ(copy.front().id, 5);
}

// Stops and limits reached by one push settle every trade they reach, in the
// order the trades were opened, and leave the others and the margin whole.
TEST(OpenTrades, OnePushSettlesEveryTradeItReachesInTheBooksOrder) {
  std::string error;
  auto data = dealer::ParseDealerData(R"(
account 1001 secret number=1 kind=10 access=0
instrument 1 EUR/USD pips=0.0001 bid=1.2345 ask=1.2348 margin=1000
balance 1001 100000
trade 1001 7004 1 buy 1 1.2300 stop=1.2200
trade 1001 7001 1 buy 1 1.2300
trade 1001 7003 1 sell 1 1.2300 limit=1.2250
trade 1001 7002 1 buy 1 1.2300 stop=1.2210
trade 1001 7005 1 buy 2 1.2300
)",
                                        error);
  ASSERT_TRUE(data) << error;
  dealer::DealerBooks books(data->books, {});
  data->instruments[0].lastBid = 1.2190;
  data->instruments[0].lastAsk = 1.2193;
  dealer::BookNews news;
  books.OnPrices(*data, 46000.5, news);
  const dealer::AccountBook& book = *books.Find("1001");
  std::vector<std::int32_t> settled;
  for (const dealer::BookSettled& s : book.settled) settled.push_back(s.trade.id);
  EXPECT_EQ(settled, (std::vector<std::int32_t>{7004, 7003, 7002}));
  EXPECT_EQ(Ids(book.trades), (std::vector<std::int32_t>{7001, 7005}));
  ASSERT_EQ(book.exposure.size(), 1u);
  EXPECT_DOUBLE_EQ(book.exposure.begin()->second.lots, 3);
}

}  // namespace
