// What the session does when the server fails it: time-outs cancel their
// request, a killed or closing server and a damaged reply wake the waiting
// callers at once (each told why), a held-back reply still arrives, and
// refused connects fail fast.
#include <future>

#include "tests/dealer/dealer_fixture.h"

using namespace dealertest;
using namespace std::chrono_literals;

TEST_F(DealerSession, TimedOutRequestIsCancelled) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(2004, [](auto& r) { r.silent = true; }));
  auto query = Query(2004);
  std::unique_ptr<CCommand<>> reply;
  const auto took = Elapsed([&] { reply = Ask(*query, 500); });
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kTimedOut);
  EXPECT_GE(took, 500ms);
  const auto data = session.GetConnection(SessionManager::kDataSlot);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->PendingRequests(), 0u) << "the request's id is no longer registered";
}

TEST_F(DealerSession, DelayedReplyArrivesWithinItsTimeOut) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(3002, [](auto& r) {
    r.count = 1;
    r.bytes = "t";
    r.delayMs = 300;
  }));
  auto first = Query(3002);
  auto second = Query(133);
  const EventHandle slow = platform::sync::CreateEvent();
  ASSERT_TRUE(session.Send(first.get(), slow, false));
  // A later request is not held up by the delayed one.
  EXPECT_TRUE(Ask(*second));
  EXPECT_FALSE(slow->IsSet());
  ASSERT_TRUE(slow->Wait(kSessionTimeout));
  std::unique_ptr<CCommand<>> reply(session.TakeResponse(first.get(), slow));
  ASSERT_TRUE(reply);
  EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetRecordCount(), 1u);
}

TEST_F(DealerSession, KilledServerWakesAWaitingRequestAtOnce) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(117, [](auto& r) { r.silent = true; }));
  auto query = Query(117);  // the user information: asked without a time limit
  auto waiting = std::async(std::launch::async, [&] {
    return std::unique_ptr<CCommand<>>(session.Request(query.get(), session_timeouts::kNoLimit, false));
  });
  ASSERT_TRUE(server.WaitForLog("query 117", 2000));
  std::this_thread::sleep_for(50ms);
  const auto took = Elapsed([&] {
    server.Stop();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  });
  EXPECT_EQ(waiting.get(), nullptr);
  EXPECT_LT(took, 1000ms) << "returned after " << took.count() << " ms";
  RecordProperty("killed_server_return_ms", static_cast<int>(took.count()));

  // Connecting to the closed port fails fast.
  bool connected = true;
  const auto refused = Elapsed([&] { connected = Connect(); });
  EXPECT_FALSE(connected);
  EXPECT_LT(refused, 1000ms);
}

TEST_F(DealerSession, DisconnectWakesARequestWithoutTimeLimit) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(117, [](auto& r) { r.silent = true; }));
  auto query = Query(117);
  auto waiting = std::async(std::launch::async, [&] {
    return std::unique_ptr<CCommand<>>(session.Request(query.get(), session_timeouts::kNoLimit, false));
  });
  ASSERT_TRUE(server.WaitForLog("query 117", 2000));
  session.Disconnect();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), nullptr);
}

TEST_F(DealerSession, ScriptedDisconnectEndsTheRequestAndTheNextOneReconnects) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(2009, [](auto& r) { r.disconnect = true; }));
  auto query = Query(2009);
  std::unique_ptr<CCommand<>> reply;
  const auto took = Elapsed([&] { reply = Ask(*query, 60000); });
  EXPECT_EQ(reply, nullptr);
  EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kClosed);
  EXPECT_LT(took, 5000ms);
  auto account = Query(133);
  EXPECT_TRUE(Ask(*account));
  EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
  EXPECT_EQ(LogCount(server, "data connection logged on"), 2);
}

TEST_F(DealerSession, SilentServerFailsTheLogonWithinTheSessionTimeOut) {
  server.SetSilent(true);
  ASSERT_TRUE(session.SetServer(platform::net::kLoopback, server.Port(), 300));
  EXPECT_FALSE(session.Logon("1001", "secret", 0, &info));
  EXPECT_EQ(session.GetConnection(SessionManager::kTradingSlot), nullptr);
}

TEST_F(DealerSession, WaitingRequestHoldsNoLockOthersNeed) {
  // One caller waits without limit for a reply that never comes; others
  // send, take and connect meanwhile.
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(117, [](auto& r) { r.silent = true; }));
  auto silent = Query(117);
  auto waiting = std::async(std::launch::async, [&] {
    return std::unique_ptr<CCommand<>>(session.Request(silent.get(), session_timeouts::kNoLimit, false));
  });
  ASSERT_TRUE(server.WaitForLog("query 117", 2000));
  auto others = std::async(std::launch::async, [&] {
    int answered = 0;
    for (const std::uint32_t number : {133u, 122u, 2001u, 3002u}) {
      auto query = Query(number);
      answered += Ask(*query) ? 1 : 0;
    }
    return answered;
  });
  ASSERT_EQ(others.wait_for(10s), std::future_status::ready) << "a waiting request blocked the others";
  EXPECT_EQ(others.get(), 4);
  EXPECT_EQ(waiting.wait_for(0s), std::future_status::timeout);
  session.Disconnect();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(waiting.get(), nullptr);
}

TEST_F(DealerSession, DamagedReplyFailsItsRequestAtOnceAndTheConnectionGoesOn) {
  ASSERT_TRUE(LogOn());
  auto first = Query(133);
  ASSERT_TRUE(Ask(*first));
  const std::pair<const char*, dealer::ReplyFault::Kind> faults[] = {
      {"header dropped", dealer::ReplyFault::Drop},
      {"lengthened", dealer::ReplyFault::Lengthen},
      {"unknown mode", dealer::ReplyFault::Mode},
  };
  for (const auto& [name, kind] : faults) {
    SCOPED_TRACE(name);
    dealer::ReplyFault fault;
    fault.commandId = cmdTransparent;
    fault.queryNumber = 133;
    fault.kind = kind;
    server.AddFault(fault);
    auto damaged = Query(133);
    // A reply lost for good would end in this time-out, and say so.
    EXPECT_EQ(Ask(*damaged, 60000), nullptr);
    EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kDamaged);
    auto again = Query(133);
    EXPECT_TRUE(Ask(*again));
    EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
  }
  EXPECT_EQ(LogCount(server, "as scripted"), 3);
  EXPECT_EQ(LogCount(server, "data connection logged on"), 1) << "one data connection carried them all";
}

TEST_F(DealerSession, AReplyThatStallsOrIsHeldBackStillServesItsRequest) {
  // A line that stops in the middle of a frame (TCP's retransmission
  // back-off) or a server slow to answer: the reply is waited for and
  // serves its own request; only the request's time-out would end it.
  ASSERT_TRUE(LogOn());
  auto first = Query(133);
  ASSERT_TRUE(Ask(*first));
  struct Case {
    const char* name;
    dealer::ReplyFault::Kind kind;
    int ms;
  };
  for (const Case& c : {Case{"paused 6 s inside the frame", dealer::ReplyFault::Pause, 6000},
                        Case{"paused 30 s inside the frame", dealer::ReplyFault::Pause, 30000},
                        Case{"held back 6 s", dealer::ReplyFault::Delay, 6000}}) {
    SCOPED_TRACE(c.name);
    dealer::ReplyFault fault;
    fault.commandId = cmdTransparent;
    fault.queryNumber = 133;
    fault.kind = c.kind;
    fault.delayMs = c.ms;
    server.AddFault(fault);
    auto held = Query(133);
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CCommand<>> reply = Ask(*held, 100000);
    ASSERT_TRUE(reply);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.ms));
    EXPECT_EQ(reply->GetRequestId(), held->GetRequestId());
    EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetRecordCount(), 2u);
    EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
  }
  EXPECT_EQ(LogCount(server, "paused in the middle as scripted"), 2);
  EXPECT_EQ(LogCount(server, "delayed as scripted"), 1);
  EXPECT_EQ(LogCount(server, "data connection logged on"), 1);
}
