// The look in the open trades that the order window and the strategies
// share, and when an automatic order looks.
#include <gtest/gtest.h>

#include <vector>

#include "trading/core/look_schedule.h"
#include "trading/core/trade_look.h"

using namespace trading;

namespace {

TradeProof Trade(int id, bool buy, int lots, double opened, std::int32_t group = 0, int instrument = 1) {
  TradeProof t;
  t.trade = id;
  t.instrument = instrument;
  t.buy = buy;
  t.lots = lots;
  t.openTime = opened;
  t.group = group;
  return t;
}

std::vector<int> Ids(const std::vector<TradeProof>& trades) {
  std::vector<int> ids;
  for (const TradeProof& t : trades) ids.push_back(t.trade);
  return ids;
}

constexpr double kDay = 45000.0;  // an OLE date
constexpr double kSecond = 1.0 / 86400;

}  // namespace

// An opening order's own trade is the one that carries its group number on
// its first appearance; those alike but for the number are candidates.
TEST(TradeLook, AnOpeningOrderOwnsOnlyTheNewTradeCarryingItsGroupNumber) {
  const TradeProof old = Trade(5001, true, 10, kDay, 777);
  LookedFor order;
  order.instrument = 1;
  order.buy = true;
  order.lots = 10;
  order.group = 777;
  struct Case {
    const char* name;
    std::vector<TradeProof> now;
    std::vector<TradeProof> taken;
    TradeLook::Kind kind;
    int own;
    std::vector<int> candidates;
  };
  const Case cases[] = {
      {"its trade", {old, Trade(5002, true, 10, kDay + 1, 777)}, {}, TradeLook::kOwn, 5002, {}},
      {"its trade beside a hand trade alike", {old, Trade(5003, true, 10, kDay + 1), Trade(5002, true, 10, kDay + 1, 777)},
       {}, TradeLook::kOwn, 5002, {}},
      {"a trade open before it went carries its number (a position's stop)", {old}, {}, TradeLook::kNothing, 0, {}},
      {"alike but for the number", {old, Trade(5002, true, 10, kDay + 1, 0)}, {}, TradeLook::kCandidates, 0, {5002}},
      {"two carry its number: neither is proven", {old, Trade(5003, true, 10, kDay + 1, 777),
       Trade(5002, true, 10, kDay + 1, 777)}, {}, TradeLook::kCandidates, 0, {5002, 5003}},
      {"another order's trade", {old, Trade(5002, true, 10, kDay + 1, 777)}, {Trade(5002, true, 10, kDay + 1)},
       TradeLook::kNothing, 0, {}},
      {"another size, side or instrument",
       {old, Trade(5002, true, 20, kDay, 777), Trade(5003, false, 10, kDay, 777), Trade(5004, true, 10, kDay, 777, 2)},
       {}, TradeLook::kNothing, 0, {}},
      // A fresh book numbers from the start again: the number of a trade
      // open before is no proof the new one was.
      {"a fresh book's trade under an old number", {Trade(5001, true, 10, kDay + 1, 777)}, {}, TradeLook::kOwn, 5001, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TradeLook look = LookInOpenTrades(order, std::vector<TradeProof>{old}, c.now, c.taken);
    EXPECT_EQ(look.kind, c.kind);
    EXPECT_EQ(look.own ? look.own->trade : 0, c.own);
    EXPECT_EQ(Ids(look.candidates), c.candidates);
  }
}

// A close is judged by its trade's proof: gone, smaller, or its number now
// another trade's; never by the number alone, never by the group number.
TEST(TradeLook, ACloseIsJudgedByItsTradesProof) {
  const TradeProof held = Trade(5014, true, 10, kDay, 777);
  LookedFor close;
  close.closes = held;
  struct Case {
    const char* name;
    std::vector<TradeProof> now;
    TradeLook::Kind kind;
    int reused;
  };
  const Case cases[] = {
      {"still open, its group number emptied", {Trade(5014, true, 10, kDay, 0)}, TradeLook::kNothing, 0},
      {"read again, kept to the second", {Trade(5014, true, 10, kDay + 0.6 * kSecond, 3)}, TradeLook::kNothing, 0},
      {"opened a second later", {Trade(5014, true, 10, kDay + kSecond, 777)}, TradeLook::kClosed, 5014},
      {"gone", {Trade(5015, true, 10, kDay)}, TradeLook::kClosed, 0},
      {"smaller", {Trade(5014, true, 4, kDay)}, TradeLook::kClosed, 0},
      {"its number given to the trader's trade", {Trade(5014, true, 10, kDay + 1, 777)}, TradeLook::kClosed, 5014},
      {"its number given to a trade of the other side", {Trade(5014, false, 10, kDay)}, TradeLook::kClosed, 5014},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Known by its proof, as when the trades could not be read before it went.
    const TradeLook look = LookInOpenTrades(close, std::nullopt, c.now, {});
    EXPECT_EQ(look.kind, c.kind);
    EXPECT_EQ(look.reused ? look.reused->trade : 0, c.reused);
  }
  // By number alone (the order window's close): it must have been open when
  // the order went.
  LookedFor byNumber;
  byNumber.closes = TradeProof{5014};
  EXPECT_EQ(LookInOpenTrades(byNumber, std::nullopt, {}, {}).kind, TradeLook::kNothing);
  EXPECT_EQ(LookInOpenTrades(byNumber, std::vector<TradeProof>{held}, {}, {}).kind, TradeLook::kClosed);
}

// The looks of a waiting order: at 1.5 s, then each step half as long again
// as the one before, up to 30 s; a loss looks at once and starts over.
TEST(LookSchedule, LooksAreSpacedOutAndALossStartsThemOver) {
  using namespace std::chrono;
  const LookSchedule::Clock::time_point start{};
  LookSchedule schedule(start);
  std::vector<long long> looks;
  for (milliseconds t{0}; t <= seconds(300); t += milliseconds(100)) {
    if (!schedule.Due(start + t)) continue;
    looks.push_back(t.count());
    schedule.Looked(start + t);
  }
  const std::vector<long long> expected = {1500,  3000,   5300,   8700,   13800,  21400,  32800,  49900,
                                           75600, 105600, 135600, 165600, 195600, 225600, 255600, 285600};
  EXPECT_EQ(looks, expected) << "16 looks in five minutes, never more than 30 s apart";

  const auto lost = start + seconds(100);
  schedule.Lost(lost);
  EXPECT_TRUE(schedule.Due(lost));
  schedule.Looked(lost);
  EXPECT_FALSE(schedule.Due(lost + milliseconds(1400)));
  EXPECT_TRUE(schedule.Due(lost + milliseconds(1500)));
}
