// One server connection against a scripted server: request ids, delivery to
// waiters, the pushed streams kept in arrival order, cancels, and what a
// closing or refusing server or a damaged reply leaves behind (nobody left
// waiting), while a late reply still arrives.
#include <gtest/gtest.h>

#include <set>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/net/address.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/server_connection.h"
#include "tests/protocol/fake_server.h"
#include "tests/protocol/protocol_test_util.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using platform::sync::CreateEvent;
using prototest::FakeServer;

namespace {

constexpr int kConnectWait = 5000;

// A connection to `server`, accepted and connected; null where either fails.
ServerConnection::Ptr Connected(FakeServer& server) {
  ServerConnection::Ptr connection = ServerConnection::Create(platform::net::kLoopback, server.Port());
  if (!server.Accept() || !connection->WaitConnected(kConnectWait)) return nullptr;
  return connection;
}

class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = Connected(server);
    ASSERT_TRUE(connection);
  }

  // Sends a query and returns the id the server saw it with.
  std::uint32_t SendQuery(const EventHandle& event, std::uint32_t number = 133) {
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(number);
    const std::uint32_t id = connection->Send(event, &query, false);
    const auto seen = prototest::ReadRequestPassingProbes(server);
    EXPECT_TRUE(seen);
    EXPECT_EQ(seen ? seen->GetRequestId() : 0u, id);
    return id;
  }

  // Waits until the connection holds `n` untaken responses.
  bool WaitStored(std::size_t n) {
    for (int i = 0; i < 1000 && connection->StoredResponses() < n; ++i) std::this_thread::sleep_for(5ms);
    return connection->StoredResponses() == n;
  }

  FakeServer server;
  ServerConnection::Ptr connection;
};

// A serialised reply, framed as the server frames it.
std::string FramePayload(const std::string& payload) {
  FrameCodec codec;
  CIOBufferHolder buffer(new CIOBuffer);
  buffer->AddData(payload.data(), static_cast<std::uint32_t>(payload.size()));
  CIOBufferHolder frame(codec.Encode(buffer.release()));
  return std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed());
}

std::string Serialized(const CCommand<>& command) {
  CIOBufferHolder payload(command.Serialize());
  return std::string(reinterpret_cast<const char*>(payload->GetBuffer()), payload->GetUsed());
}

template <typename Fn>
std::chrono::milliseconds Elapsed(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST_F(Connection, GivesIdsNobodyOutsideCanTellAndTheRatesStreamIdOne) {
  // Nobody outside can tell which ids a connection gives out, nor the next
  // from one: they follow no order, and another connection's differ.
  const EventHandle event = CreateEvent();
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 64; ++i) ids.push_back(SendQuery(event));
  std::set<std::uint32_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), ids.size());
  int steps = 0;
  for (std::size_t i = 1; i < ids.size(); ++i) steps += ids[i] == ids[i - 1] + 1 ? 1 : 0;
  EXPECT_LT(steps, 4) << "ids that count on";
  for (const std::uint32_t id : ids) {
    EXPECT_GE(id, ServerConnection::kFirstRequestId);
    EXPECT_LE(id, ServerConnection::kLastRequestId);
    EXPECT_TRUE(connection->GaveOut(id));
  }
  EXPECT_FALSE(connection->GaveOut(ids.front() + 1) && connection->GaveOut(ids.front() + 2));
  auto other = ServerConnection::Create(platform::net::kLoopback, server.Port());
  std::size_t shared = 0;
  for (const std::uint32_t id : ids) shared += other->GaveOut(id) ? 1 : 0;
  EXPECT_EQ(shared, 0u);
  const EventHandle otherEvent = CreateEvent();
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(133);
  EXPECT_EQ(distinct.count(other->Send(otherEvent, &query, false)), 0u);

  CCommand<ctRequest, cmdRates> rates;
  EXPECT_TRUE(connection->GaveOut(connection->Send(event, &rates, false))) << "with an event it is an ordinary request";
  EXPECT_EQ(connection->Send(nullptr, &rates, false), 1u) << "without one it feeds the rates stream";
  ASSERT_TRUE(server.ReadRequest());
  const auto stream = server.ReadRequest();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetCommandId(), cmdRates);
  EXPECT_EQ(stream->GetRequestId(), 1u);
  EXPECT_EQ(connection->PendingRequests(), ids.size() + 1);
}

TEST_F(Connection, DeliversOneReplyPerRequestAndDropsTheRest) {
  const EventHandle event = CreateEvent();
  const std::uint32_t id = SendQuery(event);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(id, 0, 2, "ab")));
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(id, 0, 3, "abc")));  // a second reply for the same id
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(77, 0, 1, "x")));    // an id nobody asked for
  ASSERT_TRUE(event->Wait(kConnectWait));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(connection->StoredResponses(), 1u);
  std::unique_ptr<CCommand<>> reply(connection->TakeResponse(event));
  ASSERT_TRUE(reply);
  EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetRecordCount(), 2u);
  EXPECT_FALSE(event->IsSet()) << "taking the reply resets the event";
  EXPECT_EQ(connection->PendingRequests(), 0u);
}

TEST_F(Connection, TakingWithNothingStoredLeavesTheEventAsItWas) {
  const EventHandle event = CreateEvent();
  event->Set();
  EXPECT_EQ(connection->TakeResponse(event), nullptr);
  EXPECT_TRUE(event->IsSet());
  EXPECT_EQ(connection->TakeResponse(nullptr), nullptr);
}

TEST_F(Connection, NewerOneShotReplyReplacesAnUntakenOne) {
  // A task that sends again before it took the previous answer keeps only
  // the latest.
  const EventHandle event = CreateEvent();
  const std::uint32_t first = SendQuery(event);
  const std::uint32_t second = SendQuery(event);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(first, 0, 1, "1")));
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(second, 0, 2, "22")));
  for (int i = 0; i < 1000 && connection->PendingRequests(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(connection->StoredResponses(), 1u);
  std::unique_ptr<CCommand<>> reply(connection->TakeResponse(event));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetRequestId(), second);
}

TEST_F(Connection, CancelDropsAStoredReplyAndALateOne) {
  const EventHandle early = CreateEvent();
  const std::uint32_t earlyId = SendQuery(early);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(earlyId, 0, 0, "")));
  ASSERT_TRUE(early->Wait(kConnectWait));
  connection->Cancel(early);
  EXPECT_EQ(connection->TakeResponse(early), nullptr);

  const EventHandle late = CreateEvent();
  const std::uint32_t lateId = SendQuery(late);
  connection->Cancel(late);
  EXPECT_EQ(connection->PendingRequests(), 0u);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(lateId, 0, 0, "")));
  EXPECT_FALSE(late->Wait(200));
  EXPECT_EQ(connection->StoredResponses(), 0u);
}

TEST_F(Connection, PushedBurstIsKeptWholeAndInOrder) {
  // The server pushes 1000 rates and 5 events while nobody reads; the
  // reader then takes every one, oldest first.
  std::string burst;
  for (std::uint16_t i = 1; i <= 1000; ++i) {
    burst += FakeServer::Frame(*prototest::MakeRates(kRatesStreamId, i));
    if (i % 200 == 0) burst += FakeServer::Frame(*prototest::MakeSysEvent(1, i));
  }
  ASSERT_TRUE(server.SendBytes(burst));
  ASSERT_TRUE(WaitStored(1005));

  for (int expected = 1; expected <= 1000; ++expected) {
    ASSERT_TRUE(connection->WaitRates(0)) << "message " << expected;
    std::unique_ptr<CCommand<>> rates(connection->TakeRates());
    ASSERT_EQ(prototest::FirstBidPoints(rates.get()), expected);
  }
  EXPECT_FALSE(connection->WaitRates(0)) << "the stream event clears with the last message";
  EXPECT_EQ(connection->TakeRates(), nullptr);
  for (int expected = 200; expected <= 1000; expected += 200) {
    std::unique_ptr<CCommand<>> events(connection->TakeSysEvents());
    ASSERT_TRUE(events);
    EXPECT_EQ(prototest::FirstEventRef(events.get()), expected);
  }
  EXPECT_FALSE(connection->WaitSysEvents(0));
}

TEST_F(Connection, ExpansionBombsNeitherGrowTheClientNorHoldUpAWaiter) {
  // 19-byte compressed frames, each announcing 64 MiB of one byte value,
  // sent back to back while the client waits for its reply.
  std::string block(10, '\0');
  const std::uint32_t length = 64u << 20;
  std::memcpy(block.data(), &length, 4);
  std::memcpy(block.data() + 5, &length, 4);
  block[9] = 'a';
  FrameCodec::Scramble(reinterpret_cast<std::uint8_t*>(block.data()), 10);
  std::string frame("\x00\xEF\xCD\xAB\x04\x0A\x00\x00\x00", 9);
  frame += block;
  std::string burst;
  for (int i = 0; i < 2000; ++i) burst += frame;

  const EventHandle event = CreateEvent();
  SendQuery(event);
  std::atomic<bool> stop{false};
  std::atomic<int> bursts{0};
  std::thread flood([&] {
    while (!stop && server.SendBytes(burst)) ++bursts;
  });
  testsupport::RssSampler rss;
  // Each bomb is a dropped frame that names no request: the waiter hears
  // that its reply may be lost once the bytes before the first bomb are
  // decoded, not after a whole read of thousands of them, and so does one
  // that asks while the bombs go on. (Nothing else would ever wake them:
  // the bound only has to be far from for ever, on a loaded machine too.)
  // It is asked again a few times, then told.
  constexpr int kHearWait = 20000;
  EXPECT_TRUE(event->Wait(kHearWait));
  EXPECT_EQ(connection->TakeFailure(event), RequestFailure::kDamaged);
  const EventHandle during = CreateEvent();
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(133);
  EXPECT_NE(connection->Send(during, &query, false), 0u);
  EXPECT_TRUE(during->Wait(kHearWait));
  connection->Cancel(during);
  // 200000 bombs, 12 TiB announced, went through the client.
  for (int i = 0; i < 12000 && bursts < 100; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_GE(bursts.load(), 100);
  stop = true;
  server.StopSending();
  flood.join();
  server.CloseClient();
  EXPECT_LT(rss.PeakUse(), 100u << 20);
}

TEST_F(Connection, ReplySentTogetherWithTheCloseIsDelivered) {
  const EventHandle event = CreateEvent();
  const std::uint32_t id = SendQuery(event);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(id, 0, 1, "z")));
  server.CloseClient();
  ASSERT_TRUE(event->Wait(kConnectWait));
  std::unique_ptr<CCommand<>> reply(connection->TakeResponse(event));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetRequestId(), id);
  for (int i = 0; i < 200 && connection->IsRunning(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(connection->IsRunning());
  EXPECT_TRUE(connection->IsClosed());
}

TEST_F(Connection, ServerCloseWakesEveryWaiterAtOnce) {
  const EventHandle first = CreateEvent();
  const EventHandle second = CreateEvent();
  SendQuery(first);
  SendQuery(second);
  server.CloseClient();
  ASSERT_TRUE(first->Wait(kConnectWait));
  ASSERT_TRUE(second->Wait(kConnectWait));
  EXPECT_EQ(connection->TakeResponse(first), nullptr) << "woken with no reply";
  EXPECT_EQ(connection->TakeFailure(first), RequestFailure::kClosed);
  EXPECT_EQ(connection->PendingRequests(), 0u);
  EXPECT_FALSE(connection->WaitRates(0)) << "the streams are not faked";

  // A request sent to the dead connection is not queued and its waiter
  // wakes at once.
  const EventHandle after = CreateEvent();
  CCommand<ctRequest, cmdTransparent> query;
  EXPECT_EQ(connection->Send(after, &query, false), 0u);
  EXPECT_TRUE(after->IsSet());
}

TEST_F(Connection, LastHolderStopsTheThreadAndWakesWaiters) {
  const EventHandle event = CreateEvent();
  SendQuery(event);
  std::weak_ptr<ServerConnection> watch = connection;
  connection.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(event->IsSet());
  EXPECT_TRUE(server.WaitClientClose());
}

TEST_F(Connection, PeerClosingRightAfterAcceptDoesNotCount) {
  FakeServer slammer;
  auto other = ServerConnection::Create(platform::net::kLoopback, slammer.Port());
  ASSERT_TRUE(slammer.Accept());
  slammer.CloseClient();
  EXPECT_FALSE(other->WaitConnected(kConnectWait));
}

TEST(ConnectionFailure, RefusedConnectFailsWithoutWaitingTheTimeOut) {
  std::uint16_t port;
  {
    FakeServer gone;
    port = gone.Port();
  }
  ServerConnection::Ptr connection;
  bool connected = true;
  const auto took = Elapsed([&] {
    connection = ServerConnection::Create(platform::net::kLoopback, port);
    connected = connection->WaitConnected(30000);
  });
  EXPECT_FALSE(connected);
  EXPECT_LT(took, 5000ms);
  for (int i = 0; i < 200 && connection->IsRunning(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(connection->IsRunning());
}

TEST(DamagedReply, AsksAgainWhatMayBeAskedAgainAndTheConnectionGoesOn) {
  // What the server sends for the reply to request `id`: that reply
  // damaged on its way. `named`: the damage leaves the header whole, so
  // only that request is concerned. Otherwise the frame may have been
  // anybody's reply: a read is asked again, an order may have been filled
  // and keeps waiting for its own reply.
  struct Case {
    const char* name;
    std::function<std::string(std::uint32_t id)> bytes;
    bool named;
  };
  const auto reply = [](std::uint32_t id) { return FakeServer::Frame(*prototest::MakeQueryResult(id, 0, 3, "abc")); };
  const Case cases[] = {
      {"payload cut short under a whole header",
       [](std::uint32_t id) { return FramePayload(Serialized(*prototest::MakeQueryResult(id, 0, 3, "abc")).substr(0, 24)); },
       true},
      // Only its mode byte is wrong: its header, read as the scrambled
      // frame it was, names the request.
      {"frame of an unknown mode",
       [&](std::uint32_t id) {
         std::string frame = reply(id);
         frame[4] = 3;
         return frame;
       },
       true},
      {"frame of an unknown mode that names no request it was sent",
       [&](std::uint32_t id) {
         std::string frame = reply(id + 50);
         frame[4] = 3;
         return frame;
       },
       false},
      {"header lost: the payload outside any frame", [&](std::uint32_t id) { return reply(id).substr(9); }, false},
      {"payload lengthened under its header",
       [&](std::uint32_t id) {
         std::string frame = reply(id) + std::string(7, 'x');
         const auto length = static_cast<std::uint32_t>(frame.size() - 9);
         std::memcpy(frame.data() + 5, &length, 4);
         return frame;
       },
       false},
      {"compressed block damaged",
       [](std::uint32_t id) {
         std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(id, 0, 1, std::string(400, 'q') + "rst"));
         EXPECT_EQ(frame[4], 4) << "a compressed frame";
         frame[9 + 4] ^= 0x01;  // the block's count of distinct values
         return frame;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    const EventHandle first = CreateEvent(), second = CreateEvent(), order = CreateEvent();
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(133);
    CCommand<ctRequest, cmdOrder> orderRequest;
    const std::uint32_t firstId = connection->Send(first, &query, false);
    const std::uint32_t secondId = connection->Send(second, &query, false);
    const std::uint32_t orderId = connection->Send(order, &orderRequest, false);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(server.ReadRequest());

    ASSERT_TRUE(server.SendBytes(c.bytes(firstId)));
    // A query, which changes nothing, is asked again under a new id: the
    // one the damage named, or, when it named none, each that could have
    // been its reply. The order is not.
    const auto askedAgain = [&] {
      std::unique_ptr<CCommand<>> again = server.ReadRequest(std::chrono::seconds(20));
      EXPECT_TRUE(again) << "not asked again";
      if (!again) return std::uint32_t{0};
      EXPECT_EQ(again->GetCommandId(), cmdTransparent);
      EXPECT_TRUE(connection->GaveOut(again->GetRequestId()));
      return again->GetRequestId();
    };
    std::vector<std::uint32_t> again = {askedAgain()};
    if (!c.named) again.push_back(askedAgain());
    EXPECT_FALSE(server.ReadRequest(std::chrono::milliseconds(300))) << "asked again once";
    EXPECT_FALSE(first->IsSet()) << "its reply may still come";
    // The replies to the new ids reach the requests' waiters.
    for (const std::uint32_t id : again) ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(id, 0, 1, "z")));
    ASSERT_TRUE(first->Wait(kConnectWait));
    EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(first)));
    if (c.named) {
      EXPECT_FALSE(second->IsSet()) << "the other request still waits";
      ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(secondId, 0, 1, "z")));
    }
    ASSERT_TRUE(second->Wait(kConnectWait));
    EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(second)));
    // The order was told nothing; its own reply, when it comes, is its.
    EXPECT_FALSE(order->IsSet());
    EXPECT_EQ(connection->PendingRequests(), 1u);
    ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(orderId, 0, 1, "o")));
    ASSERT_TRUE(order->Wait(kConnectWait));
    std::unique_ptr<CCommand<>> filled(connection->TakeResponse(order));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->GetRequestId(), orderId);

    // The connection and its pushed stream go on.
    ASSERT_TRUE(server.Send(*prototest::MakeRates(kRatesStreamId, 7)));
    ASSERT_TRUE(connection->WaitRates(kConnectWait));
    std::unique_ptr<CCommand<>> rates(connection->TakeRates());
    EXPECT_EQ(prototest::FirstBidPoints(rates.get()), 7);
    const EventHandle third = CreateEvent();
    const std::uint32_t thirdId = connection->Send(third, &query, false);
    ASSERT_TRUE(server.ReadRequest());
    ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(thirdId, 0, 1, "y")));
    ASSERT_TRUE(third->Wait(kConnectWait));
    EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(third)));
    EXPECT_TRUE(connection->IsAlive());
  }
}

TEST(DamagedReply, ARequestAskedAgainTooOftenIsToldItsReplyCameDamaged) {
  // Each of its replies comes damaged: it is asked again twice, then told.
  FakeServer server;
  auto connection = Connected(server);
  ASSERT_TRUE(connection);
  const EventHandle event = CreateEvent();
  CCommand<ctRequest, cmdTransparent> query;
  query.SetQueryNumber(133);
  connection->Send(event, &query, false);
  for (int ask = 0; ask <= ServerConnection::kMaxReasks; ++ask) {
    std::unique_ptr<CCommand<>> request = server.ReadRequest(std::chrono::seconds(20));
    ASSERT_TRUE(request) << "ask " << ask;
    EXPECT_FALSE(event->IsSet());
    std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(request->GetRequestId(), 0, 3, "abc"));
    frame[4] = 3;  // an unknown mode: the reply came, unreadable
    ASSERT_TRUE(server.SendBytes(frame));
  }
  ASSERT_TRUE(event->Wait(20000));
  EXPECT_EQ(connection->TakeFailure(event), RequestFailure::kDamaged);
  EXPECT_FALSE(server.ReadRequest(std::chrono::milliseconds(300))) << "asked no more";
  EXPECT_EQ(connection->PendingRequests(), 0u);
}

// A profile write sets a key's whole value: asked twice, the server holds
// the same value, so a damaged reply asks it again like a read instead of
// leaving the rates list unwritten until a time-out of minutes.
TEST(DamagedReply, AProfileWriteIsAskedAgainAndTakesTheAnswerToItsNewId) {
  const auto reply = [](std::uint32_t id) {
    CCommand<ctResponse, cmdSetUserProfile> stored;
    stored.SetRequestId(id);
    return FakeServer::Frame(stored);
  };
  struct Case {
    const char* name;
    std::function<std::string(std::uint32_t)> bytes;
  };
  const Case cases[] = {
      {"header lost", [&](std::uint32_t id) { return reply(id).substr(9); }},
      {"unknown mode",
       [&](std::uint32_t id) {
         std::string frame = reply(id);
         frame[4] = 3;
         return frame;
       }},
      {"payload lengthened under its header",
       [&](std::uint32_t id) {
         std::string frame = reply(id) + std::string(7, 'x');
         const auto length = static_cast<std::uint32_t>(frame.size() - 9);
         std::memcpy(frame.data() + 5, &length, 4);
         return frame;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    const EventHandle event = CreateEvent();
    CCommand<ctRequest, cmdSetUserProfile> write;
    write.SetKey("SEND_RATE_INSTRUMENT");
    write.SetValue("1,3");
    const std::uint32_t id = connection->Send(event, &write, false);
    ASSERT_TRUE(server.ReadRequest());
    ASSERT_TRUE(server.SendBytes(c.bytes(id)));

    std::unique_ptr<CCommand<>> again = prototest::ReadRequestPassingProbes(server, std::chrono::seconds(20));
    ASSERT_TRUE(again) << "not asked again";
    const auto* rewrite = dynamic_cast<const CCommand<ctRequest, cmdSetUserProfile>*>(again.get());
    ASSERT_TRUE(rewrite);
    EXPECT_EQ(rewrite->GetKey(), "SEND_RATE_INSTRUMENT");
    EXPECT_EQ(rewrite->GetValue(), "1,3");
    EXPECT_NE(rewrite->GetRequestId(), id);
    EXPECT_FALSE(event->IsSet()) << "the write was told nothing yet";
    ASSERT_TRUE(server.SendBytes(reply(rewrite->GetRequestId())));
    ASSERT_TRUE(event->Wait(kConnectWait));
    std::unique_ptr<CCommand<>> stored(connection->TakeResponse(event));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->GetCommandId(), cmdSetUserProfile);
    EXPECT_EQ(stored->GetStatus(), 0);
  }
}

// A server that sends thousands of whole frames reading as no response
// (an id no peer sends, a payload that does not read under a status of 0)
// costs a few log lines, not one per frame, and the connection goes on.
TEST(DamagedReply, FramesThatReadAsNothingAreLoggedAFewTimesOnly) {
  struct Case {
    const char* name;
    std::string frame;
    const char* line;
  };
  const std::uint32_t badId = 13;
  std::string unknownPayload = Serialized(*prototest::MakeQueryResult(1, 0, 0, ""));
  std::memcpy(unknownPayload.data(), &badId, 4);
  std::string damagedPayload = Serialized(*prototest::MakeQueryResult(1, 0, 3, "abcdef")).substr(0, 24);
  const Case cases[] = {
      {"unknown command id", FramePayload(unknownPayload), "unknown command id 13"},
      {"damaged payload under status 0", FramePayload(damagedPayload), "with a damaged payload"},
  };
  constexpr int kFrames = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prototest::LogCapture log;
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    std::string flood;
    for (int i = 0; i < kFrames; ++i) flood += c.frame;
    ASSERT_TRUE(server.SendBytes(flood));
    // A reply behind them arrives: every frame before it was read.
    const EventHandle event = CreateEvent();
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(122);
    const std::uint32_t id = connection->Send(event, &query, false);
    ASSERT_TRUE(server.ReadRequest());
    ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(id, 0, 1, "z")));
    ASSERT_TRUE(event->Wait(20000));
    EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(event)));
    const std::string text = log.Text();
    std::size_t lines = 0;
    for (std::size_t at = text.find(c.line); at != std::string::npos; at = text.find(c.line, at + 1)) ++lines;
    EXPECT_GE(lines, 1u) << text;
    EXPECT_LE(lines, ServerConnection::kLossLinesInFull + 2) << "a line a frame";
  }
}

// An order that watches losses hears at once that a frame naming nobody
// was lost (its answer may have been that frame), keeps waiting, and still
// takes its own reply when it comes; one that does not watch is told
// nothing, as before.
TEST(DamagedReply, AnOrderThatWatchesLossesIsToldAtOnceAndStillTakesItsReply) {
  const auto reply = [](std::uint32_t id) { return FakeServer::Frame(*prototest::MakeQueryResult(id, 0, 3, "abc")); };
  const std::function<std::string(std::uint32_t)> losses[] = {
      [&](std::uint32_t id) { return reply(id).substr(9); },  // header lost
      [&](std::uint32_t id) {                                 // payload lengthened under its header
        std::string frame = reply(id) + std::string(7, 'x');
        const auto length = static_cast<std::uint32_t>(frame.size() - 9);
        std::memcpy(frame.data() + 5, &length, 4);
        return frame;
      },
  };
  for (const auto& lose : losses) {
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    const EventHandle watched = CreateEvent(), unwatched = CreateEvent();
    CCommand<ctRequest, cmdOrder> order;
    const std::uint32_t watchedId = connection->Send(watched, &order, false);
    connection->Send(unwatched, &order, false);
    EXPECT_TRUE(connection->WatchLosses(watched));
    EXPECT_FALSE(connection->WatchLosses(CreateEvent())) << "nothing waits on it";
    EXPECT_FALSE(connection->TakeMaybeLost(watched)) << "nothing was lost yet";
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(server.ReadRequest());

    ASSERT_TRUE(server.SendBytes(lose(watchedId)));
    ASSERT_TRUE(watched->Wait(20000)) << "the watching order was not told";
    EXPECT_EQ(connection->TakeResponse(watched), nullptr);
    EXPECT_TRUE(connection->TakeMaybeLost(watched));
    EXPECT_FALSE(watched->IsSet()) << "the note is taken once";
    EXPECT_FALSE(connection->TakeMaybeLost(watched));
    EXPECT_EQ(connection->TakeFailure(watched), RequestFailure::kNone);
    EXPECT_FALSE(unwatched->IsSet());
    EXPECT_EQ(connection->PendingRequests(), 2u) << "both still wait for their own reply";

    ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(watchedId, 0, 1, "o")));
    ASSERT_TRUE(watched->Wait(kConnectWait));
    EXPECT_FALSE(connection->TakeMaybeLost(watched));
    std::unique_ptr<CCommand<>> filled(connection->TakeResponse(watched));
    ASSERT_TRUE(filled);
    EXPECT_EQ(filled->GetRequestId(), watchedId);
  }
}

TEST(DamagedReply, ADamagedRatesPushLeavesEveryOrderRoadWaiting) {
  // The trading connection carries the rates pushes beside the orders,
  // their confirmations and the stop/limit and pending-order changes: a
  // push damaged on its way tells none of them anything.
  FakeServer server;
  auto connection = Connected(server);
  ASSERT_TRUE(connection);
  std::vector<std::unique_ptr<CCommand<>>> requests;
  requests.push_back(std::make_unique<CCommand<ctRequest, cmdOrder>>());
  requests.push_back(std::make_unique<CCommand<ctRequest, cmdQuote>>());
  for (const std::uint32_t number : {46u, 47u, 89u, 111u, 121u, 124u, 129u, 131u, 2006u}) {
    auto query = std::make_unique<CCommand<ctRequest, cmdTransparent>>();
    query->SetQueryNumber(number);
    requests.push_back(std::move(query));
  }
  std::vector<EventHandle> events;
  for (auto& request : requests) {
    events.push_back(CreateEvent());
    connection->Send(events.back(), request.get(), false);
    ASSERT_TRUE(server.ReadRequest());
  }
  std::string push = FakeServer::Frame(*prototest::MakeRates(kRatesStreamId, 5));
  push[4] = 7;  // a mode no peer sends
  ASSERT_TRUE(server.SendBytes(push + "stray bytes between frames" + FakeServer::Frame(*prototest::MakeRates(kRatesStreamId, 6))));
  ASSERT_TRUE(connection->WaitRates(kConnectWait)) << "the stream goes on after the damaged push";
  std::unique_ptr<CCommand<>> rates(connection->TakeRates());
  EXPECT_EQ(prototest::FirstBidPoints(rates.get()), 6);
  for (std::size_t i = 0; i < events.size(); ++i) EXPECT_FALSE(events[i]->IsSet()) << "request " << i;
  EXPECT_EQ(connection->PendingRequests(), requests.size());
}

TEST_F(Connection, AReplyPausedInTheMiddleArrivesWhole) {
  // A poor line stops in the middle of a frame and carries on later: the
  // frame is waited for, whoever waits is told nothing meanwhile, and the
  // rest makes the reply whole. Pauses of several seconds come from the
  // line's retransmission back-off; 6 s stands for them here (the dealer's
  // checks go to 30 s).
  const EventHandle paused = CreateEvent(), other = CreateEvent();
  const std::uint32_t pausedId = SendQuery(paused);
  const std::uint32_t otherId = SendQuery(other);
  const std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(pausedId, 0, 2, "pq"));
  ASSERT_TRUE(server.SendBytes(frame.substr(0, 15)));
  // The stalled frame makes the connection ask for a rate, once; a line
  // that is only paused answers it behind the frame's rest.
  const auto probe = server.ReadRequest(std::chrono::milliseconds(6000));
  ASSERT_TRUE(probe) << "no probe within the pause";
  EXPECT_EQ(probe->GetCommandId(), cmdGetRate);
  EXPECT_FALSE(paused->Wait(4000)) << "a pause is no damage";
  EXPECT_FALSE(other->IsSet());
  EXPECT_EQ(connection->StallProbes(), 1u) << "one probe per stall";
  CCommand<ctResponse, cmdGetRate> refusal;
  refusal.SetRequestId(probe->GetRequestId());
  refusal.SetStatus(3);
  ASSERT_TRUE(server.SendBytes(frame.substr(15) + FakeServer::Frame(refusal) +
                               FakeServer::Frame(*prototest::MakeQueryResult(otherId, 0, 1, "r"))));
  ASSERT_TRUE(paused->Wait(kConnectWait));
  std::unique_ptr<CCommand<>> reply(connection->TakeResponse(paused));
  ASSERT_TRUE(reply);
  EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetRecordCount(), 2u);
  ASSERT_TRUE(other->Wait(kConnectWait));
  EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(other)));
  EXPECT_EQ(connection->LostFrames(), 0u);
  EXPECT_EQ(connection->StoredResponses(), 0u) << "the probe's answer is nobody's";

  // A reply of which nothing came for a while is taken as well.
  const EventHandle late = CreateEvent();
  const std::uint32_t lateId = SendQuery(late);
  std::this_thread::sleep_for(1000ms);
  ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(lateId, 0, 1, "l")));
  ASSERT_TRUE(late->Wait(kConnectWait));
  reply.reset(connection->TakeResponse(late));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetRequestId(), lateId);
}

TEST_F(Connection, AtTheCloseARequestThatNeverWentOutIsToldSo) {
  // The server stops reading: a large request fills the line and cannot
  // go out whole, and a small one queues behind it. When the connection
  // ends, the request that went out is told the connection closed (the
  // server may have acted on it); the two that did not, that they were
  // not sent.
  const EventHandle gone = CreateEvent(), stuck = CreateEvent(), behind = CreateEvent();
  CCommand<ctRequest, cmdTransparent> small;
  small.SetQueryNumber(131);
  std::uint64_t goneBlock = 0, stuckBlock = 0, behindBlock = 0;
  connection->Send(gone, &small, false, &goneBlock);
  ASSERT_TRUE(server.ReadRequest());
  EXPECT_TRUE(connection->WaitWentOut(goneBlock, kConnectWait));
  CCommand<ctRequest, cmdTransparent> large;
  large.SetQueryNumber(46);
  // Letters at random: compressed, still far more than the line holds.
  std::string noise(40u << 20, 'a');
  std::uint32_t x = 12345;
  for (char& c : noise) c = static_cast<char>('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
  large.AddParam(std::move(noise));
  connection->Send(stuck, &large, false, &stuckBlock);
  connection->Send(behind, &small, false, &behindBlock);
  EXPECT_FALSE(connection->WaitWentOut(behindBlock, 500));
  server.CloseClient();
  for (const EventHandle& event : {gone, stuck, behind}) ASSERT_TRUE(event->Wait(kConnectWait));
  EXPECT_EQ(connection->TakeFailure(gone), RequestFailure::kClosed);
  EXPECT_EQ(connection->TakeFailure(stuck), RequestFailure::kNotSent);
  EXPECT_EQ(connection->TakeFailure(behind), RequestFailure::kNotSent);
  EXPECT_FALSE(connection->WaitWentOut(stuckBlock, 0));
  EXPECT_FALSE(connection->SendLedger()->WentOut(behindBlock));
  EXPECT_TRUE(connection->SendLedger()->WentOut(goneBlock));
}

TEST(CutReply, TellsWhoseReplyItWasAtOnceAndTheFramesAfterItArrive) {
  // A reply whose tail never comes: the frames that follow it, or the answer
  // to the probe a stall makes the connection send, begin inside the bytes
  // it announced. Its waiter is told when its header's start names it; a
  // cut that names nobody has every request that may be asked again asked
  // again. Either way the pushes behind it arrive and the connection goes
  // on.
  struct Case {
    const char* name;
    std::function<std::string(const std::string& orderReply, const std::string& tableReply)> cut;
    bool pushesFollow;  // else nothing follows: only the probe's answer comes
    bool orderTold;     // the order's waiter is told, else the readers'
    // The frames that follow fill less than the bytes the cut frame
    // announced, so only the probe's answer among them shows the cut.
    bool onlyTheProbeTells = false;
  };
  const auto half = [](const std::string& frame) { return frame.substr(0, 9 + (frame.size() - 9) / 2); };
  const Case cases[] = {
      {"order reply cut, pushes follow", [&](const std::string& o, const std::string&) { return half(o); }, true, true},
      {"order reply cut inside its command header, pushes follow",
       [&](const std::string& o, const std::string&) { return o.substr(0, 9 + 6); }, true, false},
      {"order reply cut, then silence", [&](const std::string& o, const std::string&) { return half(o); }, false, true},
      {"compressed table reply cut, then silence",
       [&](const std::string&, const std::string& t) { return half(t); }, false, false},
      {"header announcing the limit over the order reply",
       [](const std::string& o, const std::string&) {
         std::string bloated = o;
         std::memcpy(bloated.data() + 5, &wire::kMaxPayloadSize, 4);
         return bloated;
       },
       true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    const EventHandle order = CreateEvent(), reader = CreateEvent();
    CCommand<ctRequest, cmdOrder> orderRequest;
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(133);
    const std::uint32_t orderId = connection->Send(order, &orderRequest, false);
    const std::uint32_t readerId = connection->Send(reader, &query, false);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(server.ReadRequest());

    CCommand<ctResponse, cmdOrder> filled;
    filled.SetRequestId(orderId);
    filled.GetRecord() = OrderStatusRecord{900, 1.2345, 10};
    const std::string table =
        FakeServer::Frame(*prototest::MakeQueryResult(readerId, 0, 100, std::string(800, 'r') + "st"));
    ASSERT_EQ(table[4], 4) << "a compressed frame";
    std::string bytes = c.cut(FakeServer::Frame(filled), table);
    if (c.pushesFollow)
      bytes += FakeServer::Frame(*prototest::MakeSysEvent(3, 900)) + FakeServer::Frame(*prototest::MakeRates(1, 8));
    ASSERT_TRUE(server.SendBytes(bytes));
    if (!c.pushesFollow || c.onlyTheProbeTells) {
      // The stalled or undecided frame makes the connection ask for a rate;
      // the answer lands where the frame's rest should have been.
      const auto probe = server.ReadRequest(std::chrono::milliseconds(20000));
      ASSERT_TRUE(probe);
      ASSERT_EQ(probe->GetCommandId(), cmdGetRate);
      CCommand<ctResponse, cmdGetRate> refusal;
      refusal.SetRequestId(probe->GetRequestId());
      refusal.SetStatus(3);
      ASSERT_TRUE(server.Send(refusal));
    }
    const EventHandle& waiting = c.orderTold ? reader : order;
    if (c.orderTold) {
      // Far below the requests' own time-outs (100 s and more).
      ASSERT_TRUE(order->Wait(20000)) << "the waiter was not told";
      EXPECT_EQ(connection->TakeResponse(order), nullptr) << "no garbage reply";
      EXPECT_EQ(connection->TakeFailure(order), RequestFailure::kDamaged);
    } else {
      // The reader is asked again under a new id, and takes that reply.
      std::unique_ptr<CCommand<>> again = server.ReadRequest(std::chrono::milliseconds(20000));
      ASSERT_TRUE(again) << "the reader was not asked again";
      ASSERT_EQ(again->GetCommandId(), cmdTransparent);
      ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(again->GetRequestId(), 0, 1, "a")));
      ASSERT_TRUE(reader->Wait(20000));
      std::unique_ptr<CCommand<>> answered(connection->TakeResponse(reader));
      ASSERT_TRUE(answered);
      EXPECT_EQ(answered->GetRequestId(), again->GetRequestId());
    }
    EXPECT_FALSE(waiting->IsSet());
    EXPECT_EQ(connection->LostFrames(), 1u);
    if (c.pushesFollow) {
      ASSERT_TRUE(connection->WaitSysEvents(kConnectWait)) << "the event behind the cut frame arrived";
      std::unique_ptr<CCommand<>> events(connection->TakeSysEvents());
      EXPECT_EQ(prototest::FirstEventRef(events.get()), 900);
      ASSERT_TRUE(connection->WaitRates(kConnectWait));
      std::unique_ptr<CCommand<>> rates(connection->TakeRates());
      EXPECT_EQ(prototest::FirstBidPoints(rates.get()), 8);
    }
    // The connection goes on: the request still waiting gets its reply.
    if (c.orderTold)
      ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(readerId, 0, 1, "z")));
    else
      ASSERT_TRUE(server.Send(filled));
    ASSERT_TRUE(waiting->Wait(kConnectWait));
    std::unique_ptr<CCommand<>> reply(connection->TakeResponse(waiting));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetRequestId(), c.orderTold ? readerId : orderId);
    EXPECT_TRUE(connection->IsAlive());
    EXPECT_EQ(connection->PendingRequests(), 0u);
  }
}

TEST(ForgedFrame, ATextAnotherUserWroteIsReadAsTextNeverAsTheServer) {
  // A short reply travels scrambled with a key its length alone decides, so
  // whoever writes a text field of it (a chat line, a nickname) can make
  // its bytes on the wire a whole frame of their own: here one that answers
  // a request with a status of the writer's choosing. The writer cannot
  // know the viewer's request ids: it names what it guesses (the ids a
  // connection numbering from 11 would give, its first and the ones that
  // follow). Inside the reply,
  // or ending exactly where it ends, on a line that showed no fault: the
  // reply arrives whole, text and all, nothing counts as lost and nobody is
  // told anything; the waiting request takes the server's own answer.
  struct Case {
    const char* name;
    bool followed;      // another frame comes behind the reply, else nothing (the stall probe's answer)
    bool endsAtItsEnd;  // the forged frame ends exactly where the reply ends
    bool orderWaits = false;  // the waiting request is an order that watches losses, else a query
    bool probeAnswered = true;  // with nothing behind: the server answers the stall probe
  } cases[] = {
      {"forged frame inside, a push behind", true, false},
      {"forged frame inside, nothing behind", false, false},
      {"forged frame ending with the reply, a push behind", true, true},
      {"forged frame ending with the reply, nothing behind", false, true},
      {"forged frame ending with the reply, an order waits", true, true, true},
      // A server that ignores the probe: the reply's bytes all came, so the
      // silence behind it is no cut of them and no fault of the line.
      {"forged frame ending with the reply, nothing behind, the probe unanswered", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServer server;
    auto connection = Connected(server);
    ASSERT_TRUE(connection);
    const EventHandle chat = CreateEvent(), pending = CreateEvent();
    CCommand<ctRequest, cmdTransparent> poll, query;
    CCommand<ctRequest, cmdOrder> order;
    poll.SetQueryNumber(2003);
    query.SetQueryNumber(133);
    const std::uint32_t chatId = connection->Send(chat, &poll, false);
    const std::uint32_t pendingId =
        c.orderWaits ? connection->Send(pending, &order, false) : connection->Send(pending, &query, false);
    if (c.orderWaits) {
      ASSERT_TRUE(connection->WatchLosses(pending));
    }
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(server.ReadRequest());

    // The forged answer: a command header with a status of the writer's
    // choosing, under an id it guessed.
    for (const std::uint32_t guessed : {11u, 12u, 13u, 15u}) EXPECT_FALSE(connection->GaveOut(guessed));
    CCommand<ctResponse, cmdTransparent> forgedAnswer;
    forgedAnswer.SetRequestId(12);
    forgedAnswer.SetStatus(42);
    std::string forged = FakeServer::Frame(forgedAnswer);
    // The text follows the command header, record count and byte length
    // (28 bytes) and makes up the rest of a reply of at most 100 bytes.
    const std::size_t textAt = 28;
    const std::size_t textSize = c.endsAtItsEnd ? forged.size() : forged.size() + 12;
    const std::uint32_t replyLength = static_cast<std::uint32_t>(textAt + textSize);
    ASSERT_LE(replyLength, wire::kCompressThreshold);
    if (c.endsAtItsEnd) {
      // Its length reaches to the reply's end.
      const std::uint32_t inner = static_cast<std::uint32_t>(forged.size() - 9);
      std::memcpy(forged.data() + 5, &inner, 4);
    }
    std::string wire = forged + std::string(textSize - forged.size(), 'x');
    // The text whose scrambled bytes are those.
    std::string text = wire;
    std::vector<std::uint8_t> key(replyLength, 0);
    FrameCodec::Scramble(key.data(), replyLength);
    for (std::size_t i = 0; i < textSize; ++i) text[i] = static_cast<char>(text[i] ^ key[textAt + i]);
    const auto reply = prototest::MakeQueryResult(chatId, 0, 1, text);
    const std::string frame = FakeServer::Frame(*reply);
    ASSERT_EQ(frame.size(), 9 + replyLength);
    ASSERT_NE(frame.find(wire.substr(0, 9)), std::string::npos) << "the text puts a frame's start on the wire";

    ASSERT_TRUE(server.SendBytes(frame + (c.followed ? FakeServer::Frame(*prototest::MakeRates(1, 5)) : "")));
    if (!c.followed) {
      // Nothing behind the reply decides it yet: the connection asks.
      const auto probe = server.ReadRequest(std::chrono::milliseconds(20000));
      ASSERT_TRUE(probe);
      ASSERT_EQ(probe->GetCommandId(), cmdGetRate);
      if (c.probeAnswered) {
        CCommand<ctResponse, cmdGetRate> refusal;
        refusal.SetRequestId(probe->GetRequestId());
        refusal.SetStatus(3);
        ASSERT_TRUE(server.Send(refusal));
      }
    }
    ASSERT_TRUE(chat->Wait(20000));
    std::unique_ptr<CCommand<>> got(connection->TakeResponse(chat));
    ASSERT_TRUE(got);
    const auto& table = static_cast<const CCommand<ctResponse, cmdTransparent>&>(*got);
    EXPECT_EQ(table.GetRecordCount(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(table.GetBytes()), table.GetByteLength()), text)
        << "the text as its writer wrote it";
    EXPECT_FALSE(pending->IsSet()) << "the forged frame told nobody anything";
    EXPECT_EQ(connection->LostFrames(), 0u);
    EXPECT_EQ(connection->DoubtfulFrames(), 0u);
    // The server's own answer is the one taken.
    if (c.orderWaits) {
      CCommand<ctResponse, cmdOrder> filled;
      filled.SetRequestId(pendingId);
      filled.GetRecord() = OrderStatusRecord{900, 1.2345, 10};
      ASSERT_TRUE(server.Send(filled));
    } else {
      ASSERT_TRUE(server.Send(*prototest::MakeQueryResult(pendingId, 0, 0, "")));
    }
    ASSERT_TRUE(pending->Wait(kConnectWait));
    std::unique_ptr<CCommand<>> answer(connection->TakeResponse(pending));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->GetStatus(), 0);
  }
}

TEST_F(Connection, AProbesIdLiesAboveEveryRequests) {
  // A stall probe's id is drawn above every request's, so that it never
  // meets one nor skips the request numbers ahead; its answer is nobody's.
  const EventHandle first = CreateEvent(), second = CreateEvent();
  const std::uint32_t firstId = SendQuery(first);
  const std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(firstId, 0, 2, "pq"));
  ASSERT_TRUE(server.SendBytes(frame.substr(0, 15)));
  const auto probe = server.ReadRequest(std::chrono::milliseconds(20000));
  ASSERT_TRUE(probe);
  ASSERT_EQ(probe->GetCommandId(), cmdGetRate);
  EXPECT_GT(probe->GetRequestId(), ServerConnection::kLastRequestId);
  CCommand<ctResponse, cmdGetRate> answer;
  answer.SetRequestId(probe->GetRequestId());
  answer.SetStatus(3);
  ASSERT_TRUE(server.SendBytes(frame.substr(15) + FakeServer::Frame(answer)));
  ASSERT_TRUE(first->Wait(kConnectWait));
  EXPECT_TRUE(std::unique_ptr<CCommand<>>(connection->TakeResponse(first)));
  EXPECT_NE(SendQuery(second), probe->GetRequestId());
  EXPECT_EQ(connection->LostFrames(), 0u);
  EXPECT_EQ(connection->StoredResponses(), 0u);
}

TEST_F(Connection, AFrameHeldForAProbeThatIsNeverAnsweredIsDecidedOnWhatCame) {
  // A whole reply holding bytes that could begin a frame, with nothing
  // behind it, on a server that ignores the probe: once the probe had its
  // time, the reply is judged on the bytes that came and delivered.
  const EventHandle held = CreateEvent();
  const std::uint32_t heldId = SendQuery(held);
  std::string text(30, 'x');
  const std::string start = FakeServer::Frame(*prototest::MakeQueryResult(1, 0, 0, "")).substr(0, 9);
  text.replace(4, 9, start);  // a marker and a plausible header, as plain text
  auto reply = prototest::MakeQueryResult(heldId, 0, 1, text);
  CIOBufferHolder payload(reply->Serialize());
  const std::string plain(reinterpret_cast<const char*>(payload->GetBuffer()), payload->GetUsed());
  std::string frame = start.substr(0, 4) + std::string(1, '\0');
  const auto length = static_cast<std::uint32_t>(plain.size());
  frame.append(reinterpret_cast<const char*>(&length), 4);
  frame += plain;
  ASSERT_TRUE(server.SendBytes(frame));
  const auto probe = server.ReadRequest(std::chrono::milliseconds(20000));
  ASSERT_TRUE(probe) << "the held reply is probed";
  ASSERT_EQ(probe->GetCommandId(), cmdGetRate);
  // No answer to it. Far below the request's own time-out.
  ASSERT_TRUE(held->Wait(20000));
  std::unique_ptr<CCommand<>> got(connection->TakeResponse(held));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->GetRequestId(), heldId);
  EXPECT_EQ(connection->LostFrames(), 0u);
  EXPECT_EQ(connection->StallProbes(), 1u);
}

namespace {

// A logged-on connection to a scripted server with a reading query sent and
// received: the server's reply to it is the test's to send.
struct LoggedOnReader {
  FakeServer server;
  ServerConnection::Ptr connection = Connected(server);
  const EventHandle reader = CreateEvent();
  std::uint32_t id = 0;
  bool Ready() {
    if (!connection) return false;
    connection->SetLoggedOn();
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(133);
    id = connection->Send(reader, &query, false);
    return server.ReadRequest() != nullptr;
  }
};

}  // namespace

// A logged-on connection sleeps until something needs it: each time the
// stall rules act on is a wake-up of its own, so a line that carries
// nothing else still has its stall decided on time. Here the probe goes
// unanswered and nothing more comes: the reader is asked again far below
// its own time-out (100 s), and the silence closes nothing.
TEST(StalledFrame, OnAQuietLoggedOnLineAnUnansweredProbeIsDecidedOnTime) {
  LoggedOnReader line;
  ASSERT_TRUE(line.Ready());
  // Far enough for its header to name its request.
  const std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(line.id, 0, 2, "pq"));
  ASSERT_TRUE(line.server.SendBytes(frame.substr(0, 25)));
  const auto probe = line.server.ReadRequest(20s);
  ASSERT_TRUE(probe) << "the stalled frame was not probed";
  ASSERT_EQ(probe->GetCommandId(), cmdGetRate);
  const auto again = line.server.ReadRequest(20s);
  ASSERT_TRUE(again) << "the unanswered probe was never decided";
  EXPECT_EQ(again->GetCommandId(), cmdTransparent);
  EXPECT_NE(again->GetRequestId(), line.id);
  EXPECT_FALSE(line.reader->IsSet()) << "asked again, it waits for that answer";
  ASSERT_TRUE(line.server.Send(*prototest::MakeQueryResult(again->GetRequestId(), 0, 1, "a")));
  ASSERT_TRUE(line.reader->Wait(kConnectWait));
  std::unique_ptr<CCommand<>> answered(line.connection->TakeResponse(line.reader));
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->GetRequestId(), again->GetRequestId());
  EXPECT_TRUE(line.connection->IsAlive());
  EXPECT_EQ(line.connection->StallProbes(), 1u);
}

// A peer that sends a frame a byte at a time holds everything behind it
// (its own reply, every later one) for as long as it likes; a line that
// only paused delivers the rest in full segments. A frame whose bytes come
// slower than kStallBytes in each period and whose probe stays unanswered
// closes the connection, so that its waiters are told at once; a slow line
// that still carries its segments is neither probed to death nor closed.
TEST(StalledFrame, APeerTricklingAFrameIsClosedAndASlowLineIsNot) {
  struct Case {
    const char* name;
    std::size_t piece;  // bytes sent at a time
    bool closed;
  } cases[] = {
      {"a byte at a time", 1, true},
      {"a slow line's segments", 1100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedOnReader line;
    ASSERT_TRUE(line.Ready());
    // Letters at random: a compressed frame of some kilobytes.
    std::string text(12000, 'a');
    std::uint32_t x = 4321;
    for (char& ch : text) ch = static_cast<char>('a' + ((x = x * 1103515245u + 12345u) >> 16) % 26);
    const std::string frame = FakeServer::Frame(*prototest::MakeQueryResult(line.id, 0, 1, text));
    ASSERT_GT(frame.size(), 5 * c.piece);
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      for (std::size_t at = 0; at < frame.size() && !stop; at += c.piece) {
        if (!line.server.SendBytes(frame.substr(at, c.piece))) return;
        std::this_thread::sleep_for(300ms);  // the line's pace, not a wait for anything
      }
    });
    const bool told = line.reader->Wait(30000);
    stop = true;
    sender.join();
    ASSERT_TRUE(told) << "the reader was left waiting";
    std::unique_ptr<CCommand<>> reply(line.connection->TakeResponse(line.reader));
    if (c.closed) {
      EXPECT_FALSE(reply);
      EXPECT_EQ(line.connection->TakeFailure(line.reader), RequestFailure::kClosed);
      EXPECT_FALSE(line.connection->IsAlive());
      EXPECT_GE(line.connection->StallProbes(), 1u);
    } else {
      ASSERT_TRUE(reply);
      EXPECT_EQ(reply->GetRequestId(), line.id);
      EXPECT_TRUE(line.connection->IsAlive());
    }
  }
}
