// One server connection against a scripted server: request ids, delivery to
// waiters, the pushed streams kept in arrival order, cancels, and what a
// closing or refusing server leaves behind (nobody left waiting).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/net/address.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "protocol/server_connection.h"
#include "tests/protocol/fake_server.h"
#include "tests/support/test_support.h"

using namespace std::chrono_literals;
using platform::sync::CreateEvent;
using prototest::FakeServer;

namespace {

constexpr int kConnectWait = 5000;

class Connection : public ::testing::Test {
 protected:
  void SetUp() override {
    connection = ServerConnection::Create(platform::net::kLoopback, server.Port());
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(connection->WaitConnected(kConnectWait));
  }

  // Sends a query and returns the id the server saw it with.
  std::uint32_t SendQuery(const EventHandle& event, std::uint32_t number = 133) {
    CCommand<ctRequest, cmdTransparent> query;
    query.SetQueryNumber(number);
    const std::uint32_t id = connection->Send(event, &query, false);
    const auto seen = server.ReadRequest();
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

template <typename Fn>
std::chrono::milliseconds Elapsed(Fn fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

}  // namespace

TEST_F(Connection, GivesIdsFromElevenAndTheRatesStreamIdOne) {
  const EventHandle event = CreateEvent();
  EXPECT_EQ(SendQuery(event), 11u);
  EXPECT_EQ(SendQuery(event), 12u);

  CCommand<ctRequest, cmdRates> rates;
  EXPECT_EQ(connection->Send(event, &rates, false), 13u) << "with an event it is an ordinary request";
  EXPECT_EQ(connection->Send(nullptr, &rates, false), 1u) << "without one it feeds the rates stream";
  ASSERT_TRUE(server.ReadRequest());
  const auto stream = server.ReadRequest();
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetCommandId(), cmdRates);
  EXPECT_EQ(stream->GetRequestId(), 1u);
  EXPECT_EQ(connection->PendingRequests(), 3u);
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

TEST_F(Connection, ExpansionBombsNeitherGrowTheClientNorHoldUpATimeOut) {
  // 19-byte compressed frames, each announcing 64 MiB of one byte value,
  // sent back to back for as long as the client waits for its reply.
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
  std::thread flood([&] {
    while (!stop && server.SendBytes(burst)) {
    }
  });
  testsupport::RssSampler rss;
  const auto waited = Elapsed([&] {
    EXPECT_FALSE(event->Wait(5000));
    connection->Cancel(event);
  });
  stop = true;
  server.StopSending();
  flood.join();
  server.CloseClient();
  EXPECT_LT(waited, 6000ms) << "the time-out ends the wait whatever arrives";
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
