// Rate subscriptions: the reference counts, the list text, and what the
// dealer's profile holds after each publication.
#include "data/rate_subscription_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "data/client_data.h"
#include "tests/client/client_fixture.h"

namespace {

using clienttest::ClientSession;
using Result = RateSubscriptionManager::PublishResult;

constexpr char kWrite[] = "profile of '1001': SEND_RATE_INSTRUMENT = ";

class RateSubscriptions : public ClientSession {
 protected:
  std::string DealerValue() const { return server.ProfileValue("1001", "SEND_RATE_INSTRUMENT"); }
  int Writes() const { return clienttest::LogCount(server, kWrite); }
};

TEST_F(RateSubscriptions, TheDealerSeesEachChangedListOnce) {
  ASSERT_TRUE(LogOn());
  ClientData data(session, logon);
  data.LoadInstruments();
  data.WaitForUserInfoWorker();
  RateSubscriptionManager manager(session, data.Instruments());

  // The first publication of a run always writes, also with nothing wanted.
  EXPECT_EQ(manager.Publish(), Result::Written);
  EXPECT_EQ(DealerValue(), "0");

  manager.Subscribe(5, false);
  manager.Subscribe(3, false);
  EXPECT_EQ(manager.Publish(), Result::Written);
  EXPECT_EQ(DealerValue(), "3,5");
  EXPECT_EQ(manager.Publish(), Result::Unchanged);
  manager.Subscribe(5, true);  // a second reference changes no list
  manager.WaitPublished();
  EXPECT_EQ(Writes(), 2);

  const std::int32_t both[] = {5, 3, 5};
  manager.Update(both, {}, true);
  manager.WaitPublished();
  EXPECT_EQ(DealerValue(), "0");
  EXPECT_EQ(manager.LastPublished(), "0");
  EXPECT_EQ(manager.Publish(), Result::Unchanged);
  EXPECT_EQ(Writes(), 3);

  // Every instrument of the list: the empty text, which means all.
  const std::int32_t all[] = {1, 2, 3, 4, 5, 6};
  manager.Update({}, all, true);
  manager.WaitPublished();
  EXPECT_EQ(DealerValue(), "");
  EXPECT_EQ(clienttest::LogCount(server, std::string(kWrite) + "\"\""), 1);
}

// A start that got no instrument list: what the windows subscribe meanwhile
// (a trades table's instruments, no rates board yet) is not the trader's
// list, and is not written over the one the server keeps; the windows' set
// goes out once the list came and they took it.
// Held (the instrument list awaited; the windows not yet shown at start-up)
// nothing is written over what the server holds; the publication after the
// hold writes the set of that moment.
TEST_F(RateSubscriptions, NothingIsWrittenWhileHeld) {
  ASSERT_TRUE(LogOn());
  for (const bool listAwaited : {true, false}) {
    SCOPED_TRACE(listAwaited ? "the list awaited" : "the windows held for");
    server.SetProfileValue("1001", "SEND_RATE_INSTRUMENT", "2,4");
    const int writesBefore = Writes();
    InstrumentList instruments;
    Npp_Instrument a(1), b(2), c(3);
    if (listAwaited)
      instruments.SetAwaited(true);
    else
      instruments.Replace({a, b, c});
    RateSubscriptionManager manager(session, instruments);
    if (!listAwaited) manager.HoldForWindows(true);
    manager.Subscribe(1, false);
    manager.Subscribe(3, false);
    EXPECT_EQ(manager.Publish(), Result::Held);
    manager.Subscribe(2, true);
    manager.WaitPublished();
    EXPECT_EQ(Writes(), writesBefore);
    EXPECT_EQ(DealerValue(), "2,4");

    if (listAwaited) {
      instruments.Replace({a, b, c});
      instruments.SetAwaited(false);
    } else {
      manager.HoldForWindows(false);
    }
    EXPECT_EQ(manager.Publish(), Result::Written);
    EXPECT_EQ(DealerValue(), "") << "every listed instrument";
  }
}

TEST_F(RateSubscriptions, AFailedWriteIsNotRecordedAsSent) {
  InstrumentList instruments;
  RateSubscriptionManager manager(session, instruments);
  manager.Subscribe(2, false);
  EXPECT_EQ(manager.Publish(), Result::Failed) << "not logged on";
  EXPECT_EQ(manager.LastPublished(), "-1");

  ASSERT_TRUE(LogOn());
  EXPECT_EQ(manager.Publish(), Result::Written) << "the same text goes out once it can";
  EXPECT_EQ(DealerValue(), "2");
  EXPECT_EQ(manager.LastPublished(), "2");
}

// A server that never answers the write: a background publication returns
// at once, a second one asked for meanwhile waits its turn, and the write
// that was never confirmed goes out again with the next publication.
TEST_F(RateSubscriptions, ABackgroundPublicationNeverWaitsForALostReply) {
  ASSERT_TRUE(LogOn());
  InstrumentList instruments;
  RateSubscriptionManager manager(session, instruments);
  manager.Subscribe(4, false);
  server.SetSilent(true);
  const std::size_t before = server.Requests().size();
  const auto start = std::chrono::steady_clock::now();
  manager.PublishSoon();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_TRUE(manager.IsSubscribed(4)) << "lookups never wait for the write";
  for (int i = 0; i < 500 && server.Requests().size() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.Requests().size(), before + 1) << "the write reached the server";
  EXPECT_EQ(manager.LastPublished(), "-1");

  server.DropConnections();  // the reply is lost for good
  manager.WaitPublished();
  EXPECT_EQ(manager.LastPublished(), "-1") << "not confirmed: not recorded as sent";
  server.SetSilent(false);
  ASSERT_TRUE(LogOn());
  EXPECT_EQ(manager.Publish(), Result::Written);
  EXPECT_EQ(DealerValue(), "4");
}

// A window subscribes on the GUI thread (a price alert, the order ticket):
// with the server's reply lost, the call returns once the write is under
// way, and a waited publication (the probe's) ends at its own time-out.
TEST_F(RateSubscriptions, SubscribingNeverWaitsForTheServer) {
  ASSERT_TRUE(LogOn());
  InstrumentList instruments;
  RateSubscriptionManager manager(session, instruments);
  server.SetSilent(true);
  const std::size_t before = server.Requests().size();
  // The call is back while the write is still unanswered (a waited write
  // would hold it for the profile's 100 s).
  auto call = std::async(std::launch::async, [&] { manager.Subscribe(4, true); });
  EXPECT_EQ(call.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  if (call.wait_for(std::chrono::seconds(0)) != std::future_status::ready) server.DropConnections();
  call.wait();
  for (int i = 0; i < 500 && server.Requests().size() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(server.Requests().size(), before + 1);
  EXPECT_EQ(manager.LastPublished(), "-1");
  EXPECT_TRUE(manager.IsSubscribed(4));
  server.DropConnections();
  manager.WaitPublished();

  server.SetSilent(false);
  ASSERT_TRUE(LogOn());
  server.SetSilent(true);
  manager.Subscribe(6, false);
  EXPECT_EQ(manager.Publish(300), Result::Failed);
  server.DropConnections();
}

TEST(RateSubscriptionCounts, CountsAndListTexts) {
  SessionManager session;
  InstrumentList instruments;
  RateSubscriptionManager manager(session, instruments);
  EXPECT_EQ(manager.ListText(), "0");

  // Without an instrument list the ids are named one by one (an empty list
  // must not turn into "all").
  manager.Subscribe(7, false);
  EXPECT_EQ(manager.ListText(), "7");

  // A count that falls below 0 needs as many subscriptions to come back.
  manager.Unsubscribe(7, false);
  EXPECT_FALSE(manager.IsSubscribed(7));
  manager.Unsubscribe(7, false);
  manager.Subscribe(7, false);
  EXPECT_FALSE(manager.IsSubscribed(7));
  manager.Subscribe(7, false);
  EXPECT_TRUE(manager.IsSubscribed(7));

  const std::int32_t twice[] = {12, 12, 3};
  manager.Update({}, twice, false);
  using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;
  EXPECT_EQ(manager.GetSubscriptions(), (Pairs{{3, 1}, {7, 1}, {12, 2}}));
  EXPECT_EQ(manager.ListText(), "3,7,12");

  // Every listed instrument subscribed: all; an extra unknown id changes
  // nothing; one listed instrument missing: the ids.
  Npp_Instrument a(3), b(7);
  instruments.Replace({a, b});
  EXPECT_EQ(manager.ListText(), "");
  manager.Unsubscribe(3, false);
  EXPECT_EQ(manager.ListText(), "7,12");
}

// Publications from two threads: the last write names the latest set.
TEST_F(RateSubscriptions, ConcurrentPublicationsEndWithTheLatestList) {
  ASSERT_TRUE(LogOn());
  InstrumentList instruments;
  RateSubscriptionManager manager(session, instruments);
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) manager.Subscribe(100 + i, true);
  });
  for (int i = 0; i < 20; ++i) manager.Subscribe(200 + i, true);
  other.join();
  manager.Publish();
  EXPECT_EQ(DealerValue(), manager.ListText());
  EXPECT_EQ(DealerValue(), manager.LastPublished());
  EXPECT_EQ(manager.GetSubscriptions().size(), 40u);
}

}  // namespace
