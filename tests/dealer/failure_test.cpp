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

TEST_F(DealerSession, ADamagedReplyIsAskedAgainAndTheConnectionGoesOn) {
  // A query's reply comes damaged: the query, which changes nothing, is
  // asked again and its caller gets the reply of that. Damaged each time,
  // it is asked again twice, then its caller is told.
  ASSERT_TRUE(LogOn());
  auto first = Query(133);
  ASSERT_TRUE(Ask(*first));
  const std::pair<const char*, dealer::ReplyFault::Kind> faults[] = {
      {"header dropped", dealer::ReplyFault::Drop},
      {"lengthened", dealer::ReplyFault::Lengthen},
      {"unknown mode", dealer::ReplyFault::Mode},
  };
  for (const int times : {1, 1 + ServerConnection::kMaxReasks}) {
    for (const auto& [name, kind] : faults) {
      SCOPED_TRACE(std::string(name) + ", " + std::to_string(times) + " time(s)");
      dealer::ReplyFault fault;
      fault.commandId = cmdTransparent;
      fault.queryNumber = 133;
      fault.kind = kind;
      fault.count = times;
      server.AddFault(fault);
      auto damaged = Query(133);
      // A reply lost for good would end in this time-out, and say so.
      std::unique_ptr<CCommand<>> reply(Ask(*damaged, 60000));
      EXPECT_EQ(reply != nullptr, times == 1);
      EXPECT_EQ(SessionManager::LastRequestFailure(), times == 1 ? RequestFailure::kNone : RequestFailure::kDamaged);
      auto again = Query(133);
      EXPECT_TRUE(Ask(*again));
      EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
    }
  }
  EXPECT_EQ(LogCount(server, "as scripted"), 3 * (1 + 1 + ServerConnection::kMaxReasks));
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

TEST_F(DealerSession, AReplyDamagedOnItsWayIsAskedAgainOrToldAtOnceAndTheNextOneIsAnswered) {
  // Each kind of reply, each way a line or proxy damages a frame. A damage
  // that leaves the reply's header readable tells an order at once; one
  // that names nobody leaves an order (the server may have filled it)
  // waiting for its own reply or time-out. A request that may be asked
  // again is, and gets the reply of that. No garbage ever reaches the
  // caller, every loss counts (the trading views ask again), and the
  // connection goes on.
  ASSERT_TRUE(LogOn());
  struct Kind {
    const char* name;
    std::uint32_t commandId;
    std::uint32_t queryNumber;
  };
  const Kind kinds[] = {{"order", cmdOrder, 0}, {"instruments", cmdInstruments, 0}, {"query 133", cmdTransparent, 133}};
  const auto request = [](const Kind& kind) -> std::unique_ptr<CCommand<>> {
    if (kind.commandId == cmdInstruments) return std::make_unique<CCommand<ctRequest, cmdInstruments>>();
    if (kind.commandId == cmdTransparent) return Query(kind.queryNumber);
    auto order = std::make_unique<CCommand<ctRequest, cmdOrder>>();
    order->GetRecord() = OrderRecord{1, 1, 0, 1, -1, -1, 0, 0, 35937.0, 0, 0, 1, 0};
    return order;
  };
  const std::pair<const char*, dealer::ReplyFault::Kind> faults[] = {
      {"cut", dealer::ReplyFault::Cut},           {"header dropped", dealer::ReplyFault::Drop},
      {"unknown mode", dealer::ReplyFault::Mode}, {"lengthened", dealer::ReplyFault::Lengthen},
      {"header announcing the frame limit", dealer::ReplyFault::Bloat},
  };
  for (const Kind& kind : kinds) {
    for (const auto& [faultName, faultKind] : faults) {
      SCOPED_TRACE(std::string(kind.name) + ", " + faultName);
      dealer::ReplyFault fault;
      fault.commandId = kind.commandId;
      fault.queryNumber = kind.queryNumber;
      fault.kind = faultKind;
      server.AddFault(fault);
      const bool waitsForItsOwn = kind.commandId == cmdOrder && (faultKind == dealer::ReplyFault::Drop ||
                                                                  faultKind == dealer::ReplyFault::Lengthen);
      const std::uint64_t lost = session.LostFrames();
      const auto damaged = request(kind);
      std::unique_ptr<CCommand<>> reply;
      const auto took = Elapsed([&] { reply = Ask(*damaged, waitsForItsOwn ? 4000 : 100000); });
      if (kind.commandId != cmdOrder) {
        // Asked again: the sound reply of that, under the new id.
        ASSERT_TRUE(reply);
        EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
        EXPECT_EQ(reply->GetCommandId(), kind.commandId);
        EXPECT_NE(reply->GetRequestId(), damaged->GetRequestId());
        EXPECT_LT(took, std::chrono::seconds(20)) << "answered only after " << took.count() << " ms";
      } else if (waitsForItsOwn) {
        EXPECT_EQ(reply, nullptr) << "a damaged reply reached the caller";
        EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kTimedOut);
      } else {
        EXPECT_EQ(reply, nullptr) << "a damaged reply reached the caller";
        EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kDamaged);
        EXPECT_LT(took, std::chrono::seconds(20)) << "told only after " << took.count() << " ms";
      }
      EXPECT_GT(session.LostFrames(), lost);

      const auto again = request(kind);
      reply = Ask(*again);
      ASSERT_TRUE(reply);
      EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
      EXPECT_EQ(reply->GetRequestId(), again->GetRequestId());
      if (kind.commandId == cmdOrder) {
        // Filled, or refused for margin once the trades add up.
        const int status = static_cast<CCommand<ctResponse, cmdOrder>&>(*reply).GetRecord().status;
        EXPECT_TRUE(status == 10 || status == 13) << status;
      }
    }
  }
  EXPECT_EQ(LogCount(server, "as scripted"), 15);
  EXPECT_EQ(LogCount(server, "data connection logged on"), 1) << "one data connection carried them all";
  EXPECT_EQ(LogCount(server, "trading connection logged on"), 1);
}

TEST_F(DealerSession, AnOrderStatusOutsideTheListIsTheServersAnswerAndOnlyTheNoAnswerMarkIsDamaged) {
  // Status 18 is no status the terminal has a text of its own for: it is
  // the server's answer all the same (an error), reaches its caller and
  // loses nothing. -11 is the terminal's own mark of an order without an
  // answer: from the server it cannot be told from one, so its caller hears
  // the answer was lost.
  ASSERT_TRUE(LogOn());
  CCommand<ctRequest, cmdOrder> order;
  order.GetRecord() = OrderRecord{1, 1, 0, 1, -1, -1, 0, 0, 35937.0, 0, 0, 1, 0};
  const auto status = [](const CCommand<>& reply) {
    return static_cast<const CCommand<ctResponse, cmdOrder>&>(reply).GetRecord().status;
  };
  const std::uint64_t lost = session.LostFrames();
  for (const std::int16_t refusal : {18, 0, -5, 32767}) {
    server.QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, refusal});
    std::unique_ptr<CCommand<>> reply = Ask(order, 100000);
    ASSERT_TRUE(reply) << refusal;
    EXPECT_EQ(status(*reply), refusal);
    EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kNone);
  }
  EXPECT_EQ(session.LostFrames(), lost);

  server.QueueDeal({dealer::DealAnswer::Refuse, std::nullopt, kNoAnswerStatus});
  EXPECT_EQ(Ask(order, 100000), nullptr);
  EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kDamaged);
  EXPECT_EQ(session.LostFrames(), lost + 1);
  std::unique_ptr<CCommand<>> reply = Ask(order);
  ASSERT_TRUE(reply);
  EXPECT_EQ(status(*reply), 10);
}
