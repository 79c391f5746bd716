// The pushed streams through the session manager: rates for the
// subscribed instruments after the one rates request, bursts kept whole and
// in order while the reader is slow, the paced stream's changed rates only,
// and system events without a request.
#include <algorithm>
#include <map>
#include <set>

#include "tests/dealer/dealer_fixture.h"

using namespace dealertest;

namespace {

using Rates = CCommand<ctResponse, cmdRates>;

std::vector<int> TickInstruments(const CCommand<>* message) {
  std::vector<int> ids;
  for (const RateTick& tick : static_cast<const Rates*>(message)->Ticks()) ids.push_back(tick.instrumentId);
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

class DealerStreams : public DealerSession {
 protected:
  // Writes the subscription list and asks for the rates stream, as the
  // rate subscriptions and the rates task do.
  void Subscribe(const std::string& list) {
    CCommand<ctRequest, cmdSetUserProfile> profile;
    profile.SetKey("SEND_RATE_INSTRUMENT");
    profile.SetValue(list);
    const auto written = Ask(profile);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->GetStatus(), 0);
    ASSERT_TRUE(session.Send(&ratesRequest, nullptr, false));
    EXPECT_EQ(ratesRequest.GetRequestId(), kRatesStreamId);
  }

  CCommand<ctRequest, cmdRates> ratesRequest;
};

TEST_F(DealerStreams, RatesComeOnlyForSubscribedInstrumentsAfterTheRatesRequest) {
  ASSERT_TRUE(LogOn());
  server.PushRates(3);
  EXPECT_FALSE(session.WaitRates(200)) << "no rates before the session asked for them";

  Subscribe("3,1");
  ASSERT_TRUE(session.WaitRates(kSessionTimeout));
  std::unique_ptr<CCommand<>> first(session.TakeRates());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->GetRequestId(), kRatesStreamId);
  EXPECT_EQ(TickInstruments(first.get()), (std::vector<int>{1, 3}));
  EXPECT_EQ(server.ProfileValue("1001", "SEND_RATE_INSTRUMENT"), "3,1");

  // A new list changes what the next pushes carry; "0" stops them.
  CCommand<ctRequest, cmdSetUserProfile> all;
  all.SetKey("SEND_RATE_INSTRUMENT");
  all.SetValue("");
  ASSERT_TRUE(Ask(all));
  server.PushRates(1);
  ASSERT_TRUE(session.WaitRates(kSessionTimeout));
  std::unique_ptr<CCommand<>> every(session.TakeRates());
  EXPECT_EQ(TickInstruments(every.get()), (std::vector<int>{1, 2, 3}));
}

TEST_F(DealerStreams, ProfileKeysPerLoginAreCapped) {
  ASSERT_TRUE(LogOn());
  const auto set = [&](const std::string& key, const std::string& value) {
    CCommand<ctRequest, cmdSetUserProfile> profile;
    profile.SetKey(key);
    profile.SetValue(value);
    const auto reply = Ask(profile);
    return reply ? reply->GetStatus() : -1;
  };
  for (std::size_t i = 0; i < dealer::kMaxProfileKeys + 5; ++i)
    EXPECT_EQ(set("K" + std::to_string(i), "v"), i < dealer::kMaxProfileKeys ? 0 : dealer::kStatusUnsupported) << i;
  EXPECT_EQ(server.ProfileValue("1001", "K300"), "");
  // A key already there still changes.
  EXPECT_EQ(set("K0", "w"), 0);
  EXPECT_EQ(server.ProfileValue("1001", "K0"), "w");
}

TEST_F(DealerStreams, BurstOfAThousandReachesASlowReaderWholeAndInOrder) {
  ASSERT_TRUE(LogOn());
  Subscribe("1");
  ASSERT_TRUE(session.WaitRates(kSessionTimeout));
  std::unique_ptr<CCommand<>> answer(session.TakeRates());  // the answer to the rates request
  ASSERT_TRUE(answer);

  server.PushRates(1000);
  // The reader takes a few messages per pass, with pauses, while the
  // connection goes on receiving.
  std::vector<double> times;
  while (times.size() < 1000) {
    if (!session.WaitRates(kSessionTimeout)) break;
    for (int i = 0; i < 50; ++i) {
      std::unique_ptr<CCommand<>> message(session.TakeRates());
      if (!message) break;
      for (const RateTick& tick : static_cast<Rates*>(message.get())->Ticks()) times.push_back(tick.time);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(times.size(), 1000u);
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
  EXPECT_EQ(std::adjacent_find(times.begin(), times.end()), times.end()) << "every message is a different one";
  EXPECT_EQ(session.TakeRates(), nullptr);
}

TEST_F(DealerStreams, SystemEventsArriveWithoutARequest) {
  ASSERT_TRUE(LogOn());
  server.PushSysEvent(28, 7);
  server.PushSysEvent(1, 8);
  for (const int expected : {28, 1}) {
    ASSERT_TRUE(session.WaitSysEvents(kSessionTimeout));
    std::unique_ptr<CCommand<>> message(session.TakeSysEvents());
    ASSERT_TRUE(message);
    EXPECT_EQ(message->GetRequestId(), kSysEventsStreamId);
    const auto& event = static_cast<CCommand<ctResponse, cmdSysEvents>*>(message.get())->Events().at(0);
    EXPECT_EQ(event.eventId, expected);
    EXPECT_EQ(event.account, 123456);
  }
  EXPECT_FALSE(session.WaitSysEvents(0));
}

TEST_F(DealerStreams, StreamsNeedATradingConnection) {
  EXPECT_FALSE(session.WaitRates(1000));
  EXPECT_FALSE(session.WaitSysEvents(1000));
  EXPECT_EQ(session.TakeRates(), nullptr);
  EXPECT_EQ(session.TakeSysEvents(), nullptr);
}

// The stream that `push rates every=` paces, on a clock the test holds
// (a Wednesday noon: the market is open). At the pace of the market's ticks
// a connection is pushed only the rates that changed since it was last sent
// them, and nothing when none did, as a dealing server pushes; a faster
// stream can only repeat them and stays a steady stream of every rate (the
// load the benchmarks and stress checks put on the terminal).
struct Pace {
  int everyMs;
  bool changedOnly;
};

class DealerPacedStream : public DealerSession, public ::testing::WithParamInterface<Pace> {
 protected:
  DealerPacedStream() : DealerSession(DemoData("push rates every=" + std::to_string(GetParam().everyMs) + "\n")) {}

  // Each instrument's bid and spread in points.
  using Prices = std::map<int, std::pair<std::uint32_t, std::uint32_t>>;

  static void Note(const CCommand<>& message, Prices& prices) {
    for (const RateTick& tick : static_cast<const RatesCommand&>(message).Ticks())
      prices[tick.instrumentId] = {tick.bidPoints, tick.spreadPoints};
  }
  // The market now, as the dealer answers a rate request.
  Prices Market() {
    Prices market;
    for (int id = 1; id <= 3; ++id) {
      CCommand<ctRequest, cmdGetRate> rate;
      rate.SetInstrumentId(static_cast<std::uint32_t>(id));
      const auto reply = Ask(rate);
      if (reply) Note(*reply, market);
    }
    return market;
  }
};

TEST_P(DealerPacedStream, PushesChangedRatesOnlyAtTheMarketsPace) {
  const Pace pace = GetParam();
  server.SetChartNow(39876.5);  // 2009-03-04 12:00
  ASSERT_TRUE(LogOn());
  CCommand<ctRequest, cmdRates> ratesRequest;
  ASSERT_TRUE(session.Send(&ratesRequest, nullptr, false));
  ASSERT_TRUE(session.WaitRates(kSessionTimeout));
  Prices seen;  // what the client was sent, from the answer on
  Note(*std::unique_ptr<CCommand<>>(session.TakeRates()), seen);
  ASSERT_EQ(seen.size(), 3u);

  int quiet = 0, moved = 0;
  for (int step = 0; step < 40; ++step) {
    const int pushed = server.AdvanceClock(pace.everyMs);
    const Prices market = Market();
    // A reply on the trading connection comes after what was pushed there
    // before the request.
    ASSERT_TRUE(Ask(*Query(122)));
    std::vector<std::unique_ptr<CCommand<>>> messages;
    while (CCommand<>* message = session.TakeRates()) messages.emplace_back(message);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(pushed)) << step;

    std::set<int> changed, carried;
    for (const auto& [id, price] : market)
      if (seen[id] != price) changed.insert(id);
    for (const auto& message : messages)
      for (const RateTick& tick : static_cast<const RatesCommand&>(*message).Ticks()) carried.insert(tick.instrumentId);
    if (pace.changedOnly) {
      EXPECT_EQ(carried, changed) << "step " << step;
      EXPECT_EQ(messages.size(), changed.empty() ? 0u : 1u) << "step " << step;
    } else {
      EXPECT_EQ(carried, (std::set<int>{1, 2, 3})) << "step " << step;
      EXPECT_EQ(messages.size(), 1u) << "step " << step;
    }
    for (const auto& message : messages) Note(*message, seen);
    EXPECT_EQ(seen, market) << "step " << step << ": the client is left with the market's rates";
    (changed.empty() ? quiet : moved) += 1;
  }
  // Ten seconds of the market hold steps with changes and steps without.
  EXPECT_GT(quiet, 0);
  EXPECT_GT(moved, 0);
}

INSTANTIATE_TEST_SUITE_P(Paces, DealerPacedStream, ::testing::Values(Pace{250, true}, Pace{100, false}),
                         [](const ::testing::TestParamInfo<Pace>& info) {
                           return "Every" + std::to_string(info.param.everyMs) + "Ms";
                         });
