/*
 * Checks both directions of a logon: BuildLogonRequest turns login, password, session text and a
 * number into a fixed payload, and TakeLogonReply turns a reply into a LogonResult, a session text
 * and a LogonInfo. The session string ties the two together: while empty, it makes the request
 * carry login and password; once a successful reply has filled it, it is sent in their place until
 * status 7 clears it.
 */
#include "protocol/logon_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "protocol/response_factory.h"
#include "tests/protocol/protocol_test_util.h"

using namespace prototest;

namespace {

// Takes ownership of the request, serializes it and drops the 20-byte header, so offsets in the
// tests count from the payload: login at 0, password at 20, the text 4.5 at 40, session text at
// 60, the number at 99, 103 bytes in all.
Bytes Payload(LogonRequest* request) {
  std::unique_ptr<LogonRequest> owned(request);
  CIOBufferHolder buffer(owned->Serialize());
  const Bytes all = BufferBytes(*buffer);
  EXPECT_EQ(all.size(), 20u + 103);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 4), U32(cmdLogon));
  return Bytes(all.begin() + 20, all.end());
}

// Which bytes of the payload are not zero, as [first, last] runs.
std::vector<std::pair<int, int>> NonZeroRuns(const Bytes& bytes) {
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
    if (!bytes[i]) continue;
    // A byte next to the last run extends it: 1 1 0 1 gives {0, 1} and {3, 3}. Comparing the full
    // list of runs thus also proves the remaining bytes zero.
    if (!runs.empty() && runs.back().second == i - 1) runs.back().second = i;
    else runs.push_back({i, i});
  }
  return runs;
}

std::unique_ptr<LogonReply> Reply(std::int32_t status, std::int32_t account, std::int32_t kind, const char* session,
                                  std::int32_t access) {
  auto reply = std::make_unique<LogonReply>();
  reply->SetStatus(status);
  LogonReplyRecord& r = reply->GetRecord();
  r.accountNumber = account;
  r.accountKind = kind;
  // No terminator is copied, and the last byte of the field is left alone; the text relies on the
  // new record being zero behind it.
  std::memcpy(r.sessionText, session, std::min(std::strlen(session), sizeof r.sessionText - 1));
  r.accessLevel = access;
  return reply;
}

}  // namespace

TEST(LogonMessages, FirstLogonByteMap) {
  // No byte of the number is zero, so it shows as one full run, 99 to 102.
  const Bytes p = Payload(BuildLogonRequest("user", "pw", "", 0x01020304));
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), Bytes({'u', 's', 'e', 'r'}));
  EXPECT_EQ(Bytes(p.begin() + 20, p.begin() + 22), Bytes({'p', 'w'}));
  EXPECT_EQ(Bytes(p.begin() + 40, p.begin() + 43), Bytes({'4', '.', '5'}));
  EXPECT_EQ(Bytes(p.begin() + 99, p.end()), U32(0x01020304));
  EXPECT_EQ(NonZeroRuns(p), (std::vector<std::pair<int, int>>{{0, 3}, {20, 21}, {40, 42}, {99, 102}}));
}

TEST(LogonMessages, LongTextsFillTheirFieldsWithoutTerminator) {
  struct Case {
    std::string login;
    Bytes expect;  // bytes 0..19
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", FromHex("41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54")},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", FromHex("41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54")},
      // Cyrillic is cut in windows-1251 bytes, one per letter.
      {"ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", Bytes(20, 0xC6)},
  };
  for (const Case& c : cases) {
    // The 25-letter login loses its last five. Ж takes two bytes in UTF-8, so a cut to 20 bytes
    // made before the conversion would leave only ten letters.
    const Bytes p = Payload(BuildLogonRequest(c.login, "x", "", 0));
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 20), c.expect) << c.login;
    EXPECT_EQ(p[20], 'x') << "the password starts right after";
  }
}

TEST(LogonMessages, LaterLogonsCarryTheSessionTextAlone) {
  const Bytes p = Payload(BuildLogonRequest("user", "pw", "S3SS10N", 2));
  EXPECT_EQ(NonZeroRuns(p), (std::vector<std::pair<int, int>>{{60, 66}}));
  EXPECT_EQ(Bytes(p.begin() + 60, p.begin() + 67), Bytes({'S', '3', 'S', 'S', '1', '0', 'N'}));

  // The session field has 39 bytes, 60 to 98, and keeps its last one zero, unlike the login field,
  // which may be filled to the end.
  const Bytes cut = Payload(BuildLogonRequest("user", "pw", std::string(50, 'k'), 2));
  EXPECT_EQ(NonZeroRuns(cut), (std::vector<std::pair<int, int>>{{60, 97}})) << "38 characters and the terminator";
}

TEST(LogonMessages, ASuccessfulReplyFillsTheSessionAndTheAccount) {
  LogonInfo info;
  EXPECT_EQ(info.AccountText(), "???");
  std::string session;
  const auto reply = Reply(0, 123456, 10, "TOKEN", 1);
  EXPECT_EQ(TakeLogonReply(reply.get(), session, &info), LogonResult::LoggedOn);
  EXPECT_EQ(session, "TOKEN");
  EXPECT_EQ(info.AccountText(), "123456");
  EXPECT_TRUE(info.CanTrade());
  EXPECT_FALSE(info.HasFullAccess());
  EXPECT_TRUE(info.IsTenLotKind());

  // A re-logon passes no record and keeps a stored session text.
  const auto again = Reply(0, 999, 3, "OTHER", 2);
  // The session is no longer empty, so the text in this reply is passed over; a null info is
  // allowed.
  EXPECT_EQ(TakeLogonReply(again.get(), session, nullptr), LogonResult::LoggedOn);
  EXPECT_EQ(session, "TOKEN");
  EXPECT_EQ(info.AccountText(), "123456");
}

TEST(LogonMessages, StatusSevenClearsTheSessionOtherRefusalsChangeNothing) {
  LogonInfo info;
  std::string session = "OLD";
  // The reply carries an account and a session text, and neither may get through with a refusing
  // status.
  const auto refused = Reply(5, 1, 1, "NEW", 0);
  EXPECT_EQ(TakeLogonReply(refused.get(), session, &info), LogonResult::Refused);
  EXPECT_EQ(session, "OLD");
  EXPECT_EQ(info.GetAccountNumber(), 0);
  // No reply (none in time, a damaged one) is no refusal: the line failed.
  EXPECT_EQ(TakeLogonReply(nullptr, session, &info), LogonResult::NoReply);
  EXPECT_EQ(session, "OLD");

  const auto expired = Reply(7, 0, 0, "", 0);
  EXPECT_EQ(TakeLogonReply(expired.get(), session, &info), LogonResult::SessionExpired);
  EXPECT_TRUE(session.empty());
  const Bytes next = Payload(BuildLogonRequest("user", "pw", session, 0));
  EXPECT_EQ(next[0], 'u') << "the next logon sends login and password again";
}

TEST(LogonMessages, ARefusalWithoutPayloadStillRefusesThroughTheFactory) {
  // A status-7 reply whose payload the server left short.
  auto buffer = MakeBuffer(Concat({U32(cmdLogon), U32(11), U32(7), U32(0), U32(0), Bytes(40, 0x31)}));
  // The third header word is the status, 7, and only 40 payload bytes follow the header. The
  // factory must still give a reply that can be judged by its status; a null one would count as
  // NoReply and leave the old session in place.
  std::unique_ptr<CCommand<>> reply(ResponseFactory(buffer.get()));
  ASSERT_TRUE(reply);
  std::string session = "OLD";
  EXPECT_EQ(TakeLogonReply(reply.get(), session, nullptr), LogonResult::SessionExpired);
  EXPECT_TRUE(session.empty());
}

TEST(LogonInfo, AccessLevelsAndAccountKinds) {
  // Level 0 gives full access and 1 trading alone; 2 and -1 give neither, so a higher or lower
  // level is not simply more access.
  struct Case {
    std::int32_t access;
    bool trade, full;
  } access[] = {{0, true, true}, {1, true, false}, {2, false, false}, {-1, false, false}};
  for (const Case& c : access) {
    LogonInfo info;
    info.SetAccessLevel(c.access);
    EXPECT_EQ(info.CanTrade(), c.trade) << c.access;
    EXPECT_EQ(info.HasFullAccess(), c.full) << c.access;
  }
  for (std::int32_t kind : {0, 1, 10, 2, 11}) {
    LogonInfo info;
    info.SetAccountKind(kind);
    EXPECT_EQ(info.IsTenLotKind(), kind == 0 || kind == 1 || kind == 10) << kind;
  }
}
