// Replies too big for the wire or for a client that is still reading: a
// table over the frame limit is refused at once with a status the client
// keeps, and a room's messages of several megabytes reach a client that
// asked for them, while a second one asked for before the first was read is
// refused, the connection kept either way.
#include "data/typed_requests.h"
#include "protocol/logon_messages.h"
#include "tests/dealer/dealer_fixture.h"
#include "tools/corvant-dealer/server/dealer_chat.h"

using namespace dealertest;

TEST_F(DealerSession, ATradesTableOverTheFrameLimitIsRefusedAtOnce) {
  // 746 000 trades of about 90 bytes: more than one frame may carry.
  server.SetQueryReply(Reply(122, [](dealer::QueryReply& r) {
    r.count = 746000;
    r.bytes.assign(wire::kMaxPayloadSize, '\0');
  }));
  ASSERT_TRUE(LogOn());
  GenericQuery trades(122);
  // The dealer builds the 64 MiB reply before it finds it too big: seconds
  // in a sanitizer build, tens of seconds on a loaded machine. The refusal
  // comes when that is done; the bound only has to be far from a client
  // left waiting for ever.
  constexpr int kRefusalWait = 180000;
  EXPECT_TRUE(RequestTable<QueryResponse::TRADES>(session, trades, kRefusalWait).IsNull());
  EXPECT_EQ(session.GetLastStatus(), dealer::kStatusUnsupported) << "a reply came, and its status is the client's to report";
  EXPECT_EQ(LogCount(server, "is above the frame limit; refused with status 13"), 1);
  // The connection goes on.
  CCommand<ctRequest, cmdGetUserProfile> profile;
  profile.SetKey("SEND_RATE_INSTRUMENT");
  const auto answered = Ask(profile);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->GetStatus(), 0);
  EXPECT_EQ(LogCount(server, "does not read"), 0);
}

namespace {

// A room of 6 500 messages of a kilobyte each: its reply is some 6.5 MB.
dealer::DealerData BigRoom() {
  dealer::DealerData data = DemoData();
  dealer::ChatUser me;
  me.login = "1001";
  me.id = 77;
  me.nick = "me";
  data.chat.users.push_back(me);
  data.chat.rooms.push_back({1, "big", "", "2009-03-04 12:00:00", {}});
  for (int i = 1; i <= 6500; ++i)
    data.chat.messages.push_back({i, 1, "talker", std::string(1000, 'a' + i % 26), 0, "000000", "2009-03-04 12:00:00"});
  return data;
}

// The dealer answers the requests of one read one after another and sends
// what they made once the read is done, so the logon's reply goes only after
// both rooms were built: a quarter of a second here, seconds in a sanitizer
// build and tens of seconds on a loaded machine. (That order is what keeps
// the second room waiting behind the first.) The bound only has to be far
// from a client left waiting for ever; two of them fit the test's time-out.
constexpr int kRoomWait = 120000;

std::uint32_t Records(const CCommand<>& reply) {
  return static_cast<const CCommand<ctResponse, cmdTransparent>&>(reply).GetRecordCount();
}

}  // namespace

TEST(DealerBigReplies, ARoomOfMegabytesGoesToAReadingClientAndTheConnectionStays) {
  dealer::Dealer server(BigRoom());
  ASSERT_TRUE(server.Start());
  RawClient client(server.Port());
  std::unique_ptr<LogonRequest> logon(BuildLogonRequest("1001", "secret", "", 0));
  logon->SetRequestId(11);
  // The logon, the big room twice and the room list in one go: the dealer
  // answers them one after another before the client has read anything.
  ASSERT_TRUE(client.Send(Framed(*logon) + FramedQuery(12, 2003, {"77", "1", "0"}) + FramedQuery(13, 2003, {"77", "1", "0"}) +
                          FramedQuery(14, 2009, {"77"})));
  auto replies = client.Replies({11, 12, 13, 14}, kRoomWait);
  ASSERT_EQ(replies.size(), 4u) << "every request answered";
  EXPECT_EQ(replies[11]->GetStatus(), 0);
  EXPECT_EQ(replies[12]->GetStatus(), 0);
  EXPECT_EQ(Records(*replies[12]), 6500u) << "the whole room";
  EXPECT_EQ(replies[13]->GetStatus(), dealer::kStatusUnsupported) << "the second room waited behind the first";
  EXPECT_EQ(replies[14]->GetStatus(), 0) << "a small reply still goes";
  EXPECT_EQ(Records(*replies[14]), 1u);

  // Once the client has read, the room comes whole again on the same connection.
  ASSERT_TRUE(client.Send(FramedQuery(15, 2003, {"77", "1", "0"})));
  replies = client.Replies({15}, kRoomWait);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[15]->GetStatus(), 0);
  EXPECT_EQ(Records(*replies[15]), 6500u);
  EXPECT_EQ(LogCount(server, "does not read"), 0);
  EXPECT_EQ(LogCount(server, "refused: "), 1);
  EXPECT_EQ(server.OpenConnections(), 1);
}
