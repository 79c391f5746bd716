// The pushed streams through the session manager: rates for the
// subscribed instruments after the one rates request, bursts kept whole and
// in order while the reader is slow, and system events without a request.
#include <algorithm>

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
