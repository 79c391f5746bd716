// The daily high/low cache: the start-up load and reloads from the dealer,
// the moves made by rates, failures, and a reload that leaves the rates
// path free while its request is out.
#include "data/daily_hilo_cache.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "tests/client/client_fixture.h"

namespace {

using clienttest::ClientSession;

class DailyHiLo : public ClientSession {
 protected:
  std::pair<double, double> HiLo(std::int32_t id) const {
    double high = -1, low = -1;
    EXPECT_TRUE(cache.Get(id, high, low));
    return {high, low};
  }

  DailyHiLoCache cache{session};
};

using Pair = std::pair<double, double>;

TEST_F(DailyHiLo, LoadedAtStartUpMovedByRatesAndReloaded) {
  ASSERT_TRUE(LogOn());
  EXPECT_TRUE(cache.Init(platform::ui::kNoWindow));
  EXPECT_EQ(HiLo(1), Pair(1.24, 1.23));
  EXPECT_EQ(HiLo(2), Pair(111.5, 109.75));
  EXPECT_EQ(HiLo(3), Pair(0, 0)) << "not in the reply";
  EXPECT_EQ(HiLo(42), Pair(0, 0)) << "never seen";

  struct Move {
    std::int32_t id;
    double ask, bid;
    Pair after;
  } moves[] = {
      {1, 1.2450, 1.2440, {1.245, 1.23}},   // a higher ask raises the high
      {1, 1.2420, 1.2310, {1.245, 1.23}},   // a bid above the low changes nothing
      {1, 1.2300, 1.2290, {1.245, 1.229}},  // a lower bid lowers the low
      {3, 1.6000, 1.4000, {0, 0}},          // never given by the server: stays unknown
  };
  for (const Move& m : moves) {
    cache.Update(m.id, m.ask, m.bid);
    EXPECT_EQ(HiLo(m.id), m.after) << m.id << " " << m.ask << " " << m.bid;
  }

  // A reload asks with "1"; instruments left out of its reply keep theirs.
  dealer::QueryReply reload;
  reload.number = dealer::kDailyHiLoQuery;
  reload.matchParams = true;
  reload.params = {"1"};
  std::string error;
  ASSERT_TRUE(dealer::SetTypedRows(reload, {{{"InstrumentId", "2"}, {"High", "112"}, {"Low", "109"}}}, error)) << error;
  server.SetQueryReply(reload);
  cache.Reload();
  EXPECT_EQ(HiLo(2), Pair(112, 109));
  EXPECT_EQ(HiLo(1), Pair(1.245, 1.229));
  EXPECT_EQ(clienttest::ParamsOf(server, dealer::kDailyHiLoQuery),
            (std::vector<std::vector<std::string>>{{"0"}, {"1"}}));
}

TEST_F(DailyHiLo, AFailedLoadChangesNothing) {
  EXPECT_FALSE(cache.Load(true)) << "not logged on";
  ASSERT_TRUE(LogOn());
  ASSERT_TRUE(cache.Load(true));
  dealer::QueryReply refused;
  refused.number = dealer::kDailyHiLoQuery;
  refused.status = 4;
  server.SetQueryReply(refused);
  EXPECT_FALSE(cache.Load(false));
  EXPECT_EQ(HiLo(1), Pair(1.24, 1.23));
  EXPECT_EQ(session.GetLastStatus(), 4);
}

// While a reload waits for the server, the rates task's updates and the
// view's reads go on.
TEST_F(DailyHiLo, AReloadHoldsNoLockWhileItsRequestIsOut) {
  ASSERT_TRUE(LogOn());
  ASSERT_TRUE(cache.Load(true));
  std::promise<void> asked, answer;
  auto answered = answer.get_future().share();
  server.SetQueryHandler(dealer::kDailyHiLoQuery, [&](const dealer::QueryContext& q) -> std::optional<dealer::QueryReply> {
    if (q.params == std::vector<std::string>{"1"}) {
      asked.set_value();
      answered.wait();
    }
    return std::nullopt;
  });
  std::thread reload([&] { cache.Reload(); });
  asked.get_future().wait();
  auto ratesPath = std::async(std::launch::async, [&] {
    cache.Update(1, 1.25, 1.2);
    return HiLo(1);
  });
  const bool free = ratesPath.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  answer.set_value();
  reload.join();
  ASSERT_TRUE(free) << "the rates path waited for the reload's request";
  EXPECT_EQ(ratesPath.get(), Pair(1.25, 1.2));
  EXPECT_EQ(HiLo(1), Pair(1.24, 1.23)) << "the reload's answer is merged after the request";
}

}  // namespace
