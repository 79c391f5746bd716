// Numbered queries and their parameter texts, the table of query numbers,
// and the typed requests against a scripted session.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <set>
#include <string>

#include "data/query_table.h"
#include "data/record_kinds.h"
#include "data/typed_requests.h"
#include "foundation/socket_exception.h"
#include "tests/data/wire_bytes.h"
#include "tests/support/test_support.h"

namespace {

using namespace QueryResponse;
using datatest::QueryReply;
using datatest::WireBytes;

TEST(NumberedQuery, ParameterTexts) {
  DepositQuery q;
  EXPECT_EQ(q.number(), 46u);
  EXPECT_TRUE(q.params().empty());
  q.AddParam(-5).AddParam(1.5).AddParam(OleDateTime(2009, 1, 5, 14, 3, 7)).AddParam("Счёт & <1>");
  EXPECT_EQ(q.params(), (std::vector<std::string>{"-5", "1.500000", "2009-01-05 14:03:07", "Счёт & <1>"}));

  // The user's locale never reaches the wire.
  testsupport::ScopedLocale russian("ru_RU.UTF-8");
  if (russian.ok()) {
    GenericQuery r(3000);
    r.AddParam(1.5);
    EXPECT_EQ(r.params().back(), "1.500000");
  }

  SysMessagesQuery s;
  s.AddParam(1).AddParam(0);
  s.SetParam(1, 42);
  EXPECT_EQ(s.params(), (std::vector<std::string>{"1", "42"}));
  EXPECT_THROW(s.SetParam(2, 1), std::out_of_range);

  GenericQuery padded(21, 2);
  EXPECT_EQ(padded.params(), (std::vector<std::string>{"", ""}));

  // No parameters: the request says 0 of them.
  TradesQuery t;
  CIOBufferHolder bytes(t.request()->Serialize());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->GetUsed(), 20u + 4 + 4);  // the five header words, number, count
  std::uint32_t count = 99;
  std::memcpy(&count, bytes->GetBuffer() + bytes->GetUsed() - 4, 4);
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(SysEventsQuery().request(), nullptr);
  ChartQuery chart;
  EXPECT_EQ(chart.chart().barCount, 0);
  EXPECT_EQ(chart.request()->GetCommandId(), cmdChart);
}

TEST(NumberedQuery, TheTableOfQueryNumbers) {
  std::uint32_t previous = 0;
  for (const Npp_QueryInfo& q : NumberedQueries()) {
    EXPECT_GT(q.number, previous) << "in number order";
    previous = q.number;
    EXPECT_EQ(FindNumberedQuery(q.number), &q);
    // Every reply record is a record type the tools can read.
    if (*q.replyRecord) {
      EXPECT_NE(FindRecordKind(q.replyRecord), nullptr) << q.number;
    }
    for (const char* p = q.params; *p; ++p) EXPECT_NE(std::string("ifds").find(*p), std::string::npos) << q.number;
  }
  EXPECT_EQ(FindNumberedQuery(1001), nullptr);
  EXPECT_EQ(std::string(FindNumberedQuery(1002)->params).size(), 31u);
  EXPECT_EQ(std::string(FindNumberedQuery(131)->params), "ssssdiiif");
  EXPECT_EQ(FindNumberedQuery(122)->timeoutMs, Npp_QueryInfo::kTaskTimeout);
  EXPECT_EQ(FindNumberedQuery(117)->timeoutMs, Npp_QueryInfo::kNoLimit);
  EXPECT_EQ(FindNumberedQuery(89)->automaticTimeoutMs, 300000);
  EXPECT_STREQ(FindNumberedQuery(3003)->replyRecord, "");
}

// Replies that count themselves, so a test sees every one deleted.
class CountedReply : public QueryResultCommand {
 public:
  explicit CountedReply(int& alive) : QueryResultCommand(ctResponse, cmdTransparent), m_alive(alive) { ++m_alive; }
  ~CountedReply() override { --m_alive; }

 private:
  int& m_alive;
};

// A session that answers from a script and notes what it was asked.
struct FakeSession {
  std::deque<CCommand<>*> replies;  // null: a time-out
  std::int32_t lastStatus = 0;
  std::vector<std::pair<int, bool>> requests;  // time-out, bypass
  std::vector<int> takenEvents;

  ~FakeSession() {
    for (CCommand<>* r : replies) delete r;
  }
  CCommand<>* Next() {
    if (replies.empty()) return nullptr;
    CCommand<>* r = replies.front();
    replies.pop_front();
    return r;
  }
  CCommand<>* Request(CCommand<>* request, int timeoutMs, bool bypassLogon) {
    EXPECT_NE(request, nullptr);
    requests.emplace_back(timeoutMs, bypassLogon);
    return Next();
  }
  CCommand<>* TakeResponse(CCommand<>* request, int event) {
    takenEvents.push_back(event);
    return Next();
  }
  void SetLastStatus(std::int32_t status) { lastStatus = status; }
  std::int32_t GetLastStatus() const { return lastStatus; }
  void NoteDamagedReply() { ++damaged; }
  int damaged = 0;  // replies the typed requests found damaged
};
static_assert(Npp_QueryChannel<FakeSession>);

CountedReply* Reply(int& alive, std::int32_t status, std::uint32_t count, const WireBytes& bytes) {
  auto* r = new CountedReply(alive);
  r->SetStatus(status);
  r->SetRecords(count, bytes.size() ? bytes.str().data() : nullptr, static_cast<std::uint32_t>(bytes.size()));
  return r;
}

TEST(TypedRequests, StatusRuleAndLastStatus) {
  int alive = 0;
  FakeSession session;
  session.replies = {Reply(alive, 0, 0, WireBytes()), Reply(alive, 6, 1, WireBytes().I32(0)), nullptr,
                     Reply(alive, 0, 1, WireBytes().I32(-4))};
  DepositQuery query;

  // Status 0 and no records: a table of size 0, not null.
  const auto empty = RequestTable<DEPOSIT>(session, query, 100000);
  ASSERT_FALSE(empty.IsNull());
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_FALSE(empty.hasRecords());

  // Status 6: no table, the last status is 6; a time-out then leaves it.
  EXPECT_TRUE(RequestTable<DEPOSIT>(session, query, 100000).IsNull());
  EXPECT_EQ(session.GetLastStatus(), 6);
  EXPECT_TRUE(RequestTable<DEPOSIT>(session, query, 100000).IsNull());
  EXPECT_EQ(session.GetLastStatus(), 6);

  const auto refused = RequestTable<DEPOSIT>(session, query, 100000);
  ASSERT_TRUE(refused.hasRecords());
  EXPECT_EQ(refused->at(0).Status, -4);
  EXPECT_EQ(session.GetLastStatus(), 0);
  EXPECT_EQ(alive, 0) << "every reply is deleted";
  EXPECT_EQ(session.requests.front(), (std::pair<int, bool>{100000, false}));
}

TEST(TypedRequests, RegistrationBypassesTheLogonAndTasksTakeByEvent) {
  int alive = 0;
  FakeSession session;
  session.replies = {Reply(alive, 0, 1, WireBytes().I32(7).Text("demo7").I32(2)),
                     Reply(alive, 0, 1, WireBytes().I32(1).F64(40000).Text("hi"))};
  DemoAccountQuery demo;
  const auto account = RequestTable<REG_DEMOACC>(session, demo, 30000);
  ASSERT_TRUE(account.hasRecords());
  EXPECT_EQ(account->at(0).account, "demo7");
  EXPECT_EQ(session.requests.back(), (std::pair<int, bool>{30000, true}));

  SysMessagesQuery messages;
  const auto taken = TakeTable<SYS_MESSAGES>(session, messages, 42);
  ASSERT_TRUE(taken.hasRecords());
  EXPECT_EQ(taken->at(0).contents, "hi");
  EXPECT_EQ(session.takenEvents, (std::vector<int>{42}));
  EXPECT_EQ(alive, 0);
}

TEST(TypedRequests, UnreadableRepliesGiveNoTableAndAreReportedDamaged) {
  // Records cut short, a count that needs more bytes than came, a reply of
  // another kind: no table, the reply deleted, the session told, whichever
  // way the table was asked for.
  int alive = 0;
  FakeSession session;
  session.replies = {Reply(alive, 0, 3, WireBytes().I32(1)), Reply(alive, 0, 2, WireBytes().F64(1).I32(7)),
                     Reply(alive, 0, 9, WireBytes().F64(1)), new CCommand<ctResponse, cmdSysEvents>};
  TradesQuery trades;
  EXPECT_TRUE(RequestTable<TRADES>(session, trades, 0).IsNull());
  GTCCancelQuery cancel;
  EXPECT_TRUE(RequestTable<GTC_CANCEL>(session, cancel, 0).IsNull());
  EXPECT_TRUE(TakeTable<GTC_CANCEL>(session, cancel, 3).IsNull());
  EXPECT_TRUE(ToTable<ACCOUNT_STATE>(session, session.Next()).IsNull());
  EXPECT_EQ(session.damaged, 4);
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(session.GetLastStatus(), 0);

  // The same reply whole gives its table and tells nothing, also with bytes
  // after its last record.
  session.replies = {Reply(alive, 0, 1, WireBytes().F64(1)), Reply(alive, 0, 1, WireBytes().F64(1).F64(2))};
  EXPECT_TRUE(RequestTable<GTC_CANCEL>(session, cancel, 0).hasRecords());
  EXPECT_EQ(RequestTable<GTC_CANCEL>(session, cancel, 0).Get()->size(), 1u);
  EXPECT_EQ(session.damaged, 4);
  EXPECT_EQ(alive, 0);
}

}  // namespace
