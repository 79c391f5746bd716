// The session manager against the local dealing server: logon of both
// connections, routing of each command, replies and refusals, trading
// rights, and a session that expires.
#include "platform/ui/server_waits.h"
#include "tests/dealer/dealer_fixture.h"

using namespace dealertest;

namespace {

using Slot = SessionManager::Slot;

// The kind of connection the dealer saw the last request of a command on.
dealer::LinkKind LastKind(const dealer::Dealer& server, std::uint32_t commandId, std::uint32_t query = 0) {
  // The list is searched from its end, so when a command was sent more than once the newest
  // request decides. A command the dealer has not seen gives None, which matches neither Data nor
  // Trading in a comparison. The default query of 0 is for commands that carry no query number.
  const auto requests = server.Requests();
  for (auto it = requests.rbegin(); it != requests.rend(); ++it)
    if (it->commandId == commandId && it->queryNumber == query) return it->kind;
  return dealer::LinkKind::None;
}

}  // namespace

// Routing is decided from the command alone, without a session or server. For cmdTransparent the
// query number decides: 122 goes to the trading connection and 133 to the data connection, though
// the command id is the same.
TEST(SessionRouting, TradingConnectionCarriesRatesOrdersQuotesAndTradingQueries) {
  struct Case {
    std::uint32_t commandId;
    std::uint32_t query;
    bool trading;
  } cases[] = {
      {cmdRates, 0, true},          {cmdOrder, 0, true},          {cmdQuote, 0, true},
      {cmdTransparent, 122, true},  {cmdTransparent, 46, true},   {cmdTransparent, 1003, true},
      {cmdTransparent, 133, false}, {cmdTransparent, 3005, false}, {cmdGetRate, 0, false},
      {cmdChart, 0, false},         {cmdInstruments, 0, false},   {cmdSetUserProfile, 0, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CCommand<>> command(CreateRequestObject(c.commandId));
    ASSERT_TRUE(command);
    // The downcast is valid only because the rows with a nonzero query are all cmdTransparent. A
    // new row that gives another command a query number would cast to the wrong type.
    if (c.query) static_cast<CCommand<ctRequest, cmdTransparent>*>(command.get())->SetQueryNumber(c.query);
    EXPECT_EQ(SessionManager::IsTradingCommand(command.get()), c.trading) << c.commandId << " " << c.query;
  }
  EXPECT_FALSE(SessionManager::IsTradingCommand(nullptr));
}

TEST_F(DealerSession, LogonOfBothConnectionsAsTheDealerSeesIt) {
  ASSERT_TRUE(LogOn());
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_EQ(info.AccountText(), "123456");
  EXPECT_EQ(info.GetAccountKind(), 10);
  EXPECT_TRUE(info.HasFullAccess());
  EXPECT_FALSE(session.GetSessionText().empty());
  EXPECT_TRUE(server.WaitForLog("trading connection logged on with login '1001' and its password", 2000));
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr) << "the data connection opens on demand";

  // A data query opens the data connection and logs it on with the session
  // text; a trading query stays on the trading connection.
  auto account = Query(133);
  const auto reply = Ask(*account);
  ASSERT_TRUE(reply);
  EXPECT_TRUE(server.WaitForLog("data connection logged on with the session text of login '1001'", 2000));
  // By now both connections are open, so query 122 really has a choice of two; LastKind below
  // shows which one it took.
  auto trades = Query(122);
  ASSERT_TRUE(Ask(*trades));
  EXPECT_EQ(LastKind(server, cmdTransparent, 133), dealer::LinkKind::Data);
  EXPECT_EQ(LastKind(server, cmdTransparent, 122), dealer::LinkKind::Trading);
  // The two matches are one logon for the trading connection and one for the data connection. The
  // later query 122 reused its connection, otherwise the count would be 3.
  EXPECT_EQ(LogCount(server, "logged on"), 2) << "each connection is logged on once";
  for (const std::string& line : server.LogLines()) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

TEST_F(DealerSession, QueryRepliesCarryStatusAndRecords) {
  ASSERT_TRUE(LogOn());
  server.SetQueryReply(Reply(73, [](auto& r) { r.status = 6; }));
  server.SetQueryReply(Reply(22, [](auto& r) {
    // With matchParams set, this reply is meant for query 22 with the parameter "5" only. The same
    // query with "6" falls through to the empty table checked at the end.
    r.matchParams = true;
    r.params = {"5"};
    r.count = 1;
    r.bytes = "five";
  }));

  auto account = Query(133);
  auto reply = Ask(*account);
  ASSERT_TRUE(reply);
  const auto* result = static_cast<QueryResultCommand*>(reply.get());
  EXPECT_EQ(result->GetStatus(), 0);
  EXPECT_EQ(result->GetRecordCount(), 2u);
  EXPECT_EQ(result->GetByteLength(), 8u);

  auto refused = Query(73);
  reply = Ask(*refused);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetStatus(), 6);

  auto story = Query(22);
  story->AddParam("5");
  reply = Ask(*story);
  ASSERT_TRUE(reply);
  // The four bytes are the scripted text "five".
  EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetByteLength(), 4u);
  auto other = Query(22);
  other->AddParam("6");
  reply = Ask(*other);
  ASSERT_TRUE(reply);
  EXPECT_EQ(static_cast<QueryResultCommand*>(reply.get())->GetRecordCount(), 0u) << "unscripted: an empty table";
}

// The connection is made first and separately, so the failure can come only from the logon. A
// refusal must empty the trading slot as well as leave the session logged off, and the info passed
// in keeps its placeholder account text.
TEST_F(DealerSession, RefusedLogonKeepsNoConnection) {
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(session.Logon("1001", "wrong", 0, &info));
  EXPECT_FALSE(session.IsLoggedOn());
  EXPECT_EQ(session.GetConnection(SessionManager::kTradingSlot), nullptr);
  EXPECT_EQ(info.AccountText(), "???");
  EXPECT_TRUE(server.WaitForLog("logon refused for login '1001'", 2000));
}

// While logged on, Logon only checks its arguments against those of the running session: the same
// login, password and mode succeed, and a different password or mode fails. The unchanged request
// count proves that the server was not asked, and a failed comparison does not end the session.
TEST_F(DealerSession, SecondLogonComparesWithoutAnExchange) {
  ASSERT_TRUE(LogOn());
  const std::size_t before = server.Requests().size();
  EXPECT_TRUE(session.Logon("1001", "secret", 0, nullptr));
  EXPECT_FALSE(session.Logon("1001", "other", 0, nullptr));
  EXPECT_FALSE(session.Logon("1001", "secret", 1, nullptr));
  EXPECT_EQ(server.Requests().size(), before);
  EXPECT_TRUE(session.IsLoggedOn());
}

// Two states are covered: no connection at all, and a connection without a logon. The same query
// is refused in both, and the refusal must not open the data connection as a side effect.
TEST_F(DealerSession, NothingIsSentOrConnectedBeforeLogon) {
  auto query = Query(133);
  EXPECT_FALSE(session.Send(query.get(), nullptr, false));
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(session.Send(query.get(), nullptr, false));
  EXPECT_EQ(session.Request(query.get(), 1000, false), nullptr);
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr);
  // Registration queries go out before any logon with the bypass (a demo
  // account for a new login: login and password first).
  auto registration = Query(1003);
  registration->AddParam("fresh");
  registration->AddParam("pw");
  // The last argument is the bypass. With false, the request just above was refused in this same
  // state.
  std::unique_ptr<CCommand<>> reply(session.Request(registration.get(), kSessionTimeout, true));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetStatus(), 0);
}

TEST_F(DealerSession, TakingNeverConnects) {
  ASSERT_TRUE(LogOn());
  auto query = Query(133);
  const EventHandle event = platform::sync::CreateEvent();
  // Query 133 belongs to the data connection, which is not open yet. Taking and cancelling must
  // cope with the empty slot and leave it empty; only sending may open it.
  EXPECT_EQ(session.TakeResponse(query.get(), event), nullptr);
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr);
  session.Cancel(query.get(), event);
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr);

  // Sent asynchronously, the reply is taken later from the same connection.
  ASSERT_TRUE(session.Send(query.get(), event, false));
  // The event given to Send is signalled when the reply is there, and the same query and event are
  // then used to take it. The matching request id shows that it is the answer to this query.
  ASSERT_TRUE(event->Wait(kSessionTimeout));
  std::unique_ptr<CCommand<>> reply(session.TakeResponse(query.get(), event));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->GetRequestId(), query->GetRequestId());
}

TEST_F(DealerSession, TradingRightsFollowTheAccessLevel) {
  struct Case {
    const char* login;
    const char* password;
    int mode;
    bool mayTrade;
    bool mayChangeAccount;
  } cases[] = {
      {"1001", "secret", 0, true, true},
      {"1001", "secret", 2, false, false},  // the view-only mode narrows a full account
      {"trader", "t0p", 0, true, false},
      {"viewer", "look", 0, false, false},
  };
  for (const Case& c : cases) {
    // Every row needs a session of its own, because a manager that is already logged on would only
    // compare the new credentials with the old ones.
    SessionManager own;
    LogonInfo ownInfo;
    ASSERT_TRUE(own.SetServer(platform::net::kLoopback, server.Port(), kSessionTimeout));
    ASSERT_TRUE(own.Logon(c.login, c.password, c.mode, &ownInfo)) << c.login;
    EXPECT_EQ(ownInfo.CanTrade(), c.mayTrade) << c.login;

    CCommand<ctRequest, cmdOrder> order;
    order.GetRecord().instrumentId = 1;
    order.GetRecord().side = 1;
    order.GetRecord().lots = 1;
    std::unique_ptr<CCommand<>> reply(own.Request(&order, kSessionTimeout, false));
    ASSERT_TRUE(reply) << c.login;
    // Comparing two booleans covers both directions: a permitted order must succeed and a
    // forbidden one must fail. For "viewer" the status has to be nonzero, and the else branch then
    // names the exact code.
    EXPECT_EQ(reply->GetStatus() == 0, c.mayTrade) << c.login;
    if (c.mayTrade) {
      const auto* status = static_cast<CCommand<ctResponse, cmdOrder>*>(reply.get());
      const double price = status->GetRecord().price;  // a packed field, copied
      EXPECT_DOUBLE_EQ(price, 1.2348);
      // The server tells the trade views to refresh.
      ASSERT_TRUE(own.WaitSysEvents(kSessionTimeout));
      std::unique_ptr<CCommand<>> events(own.TakeSysEvents());
      ASSERT_TRUE(events);
      const auto* pushed = static_cast<CCommand<ctResponse, cmdSysEvents>*>(events.get());
      EXPECT_EQ(pushed->Events().at(0).eventId, 3);
    } else {
      EXPECT_EQ(reply->GetStatus(), dealer::kStatusNotAuthorized);
    }

    auto change = Query(131);  // a pending-order change
    reply.reset(own.Request(change.get(), kSessionTimeout, false));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetStatus() == 0, c.mayTrade) << c.login;
    // This query needs more than the right to trade. The "trader" row shows the difference: its
    // order and query 131 succeed, while query 46 is refused.
    auto deposit = Query(46);
    reply.reset(own.Request(deposit.get(), kSessionTimeout, false));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->GetStatus() == 0, c.mayChangeAccount) << c.login;
  }
}

TEST_F(DealerSession, ExpiredSessionTextIsDroppedAndTheNextLogonUsesTheCredentials) {
  ASSERT_TRUE(LogOn());
  server.ExpireSessions();
  auto query = Query(133);
  // The data connection is opened for this query and offers the expired session text. The refusal
  // costs the query its reply, but it also clears the text and the slot, which lets the next
  // attempt start afresh.
  EXPECT_EQ(Ask(*query), nullptr);
  EXPECT_TRUE(session.GetSessionText().empty());
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr);
  EXPECT_TRUE(server.WaitForLog("refused (status 7)", 2000));
  // The data connection now logs on with login and password and works.
  EXPECT_TRUE(Ask(*query));
  // Losing the session text does not log the session off; the trading connection was not involved.
  EXPECT_TRUE(session.IsLoggedOn());
}

TEST_F(DealerSession, LostTradingConnectionIsRebuiltWithANewSession) {
  ASSERT_TRUE(LogOn());
  auto account = Query(133);
  ASSERT_TRUE(Ask(*account));
  const std::string firstText = session.GetSessionText();
  server.DropConnections();
  // The client notices the dropped connection on its own time, so the test polls for at most 200
  // steps of 5 ms, about one second, and goes on as soon as it is seen.
  for (int i = 0; i < 200 && session.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(session.IsConnected());
  EXPECT_TRUE(session.IsLoggedOn()) << "the session stays logged on";

  auto trades = Query(122);
  // Sending the query is what rebuilds the connection; the test makes no Logon call of its own.
  // The count of 2 below is the first logon plus this one, and the new session text differs from
  // the old.
  ASSERT_TRUE(Ask(*trades));
  EXPECT_EQ(LogCount(server, "trading connection logged on with login '1001'"), 2);
  EXPECT_NE(session.GetSessionText(), firstText);
  // DropConnections closed the data connection too, so this query brings its second logon.
  ASSERT_TRUE(Ask(*account));
  EXPECT_EQ(LogCount(server, "data connection logged on"), 2);
}

TEST_F(DealerSession, DisconnectClosesBothConnectionsAndEndsTheSession) {
  ASSERT_TRUE(LogOn());
  auto account = Query(133);
  ASSERT_TRUE(Ask(*account));
  session.Disconnect();
  EXPECT_FALSE(session.IsLoggedOn());
  EXPECT_FALSE(session.IsConnected());
  EXPECT_EQ(session.GetConnection(SessionManager::kDataSlot), nullptr);
  // The server sees the closed connections a little later than the client, so its count is polled
  // for up to 400 steps of 5 ms, about two seconds.
  for (int i = 0; i < 400 && server.OpenConnections(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(server.OpenConnections(), 0);
  EXPECT_FALSE(session.Send(account.get(), nullptr, false));
  // A new session starts with SetServer and Logon.
  ASSERT_TRUE(LogOn());
  EXPECT_TRUE(Ask(*account));
}

// The connection indicator looks at the session every two seconds on the
// GUI thread: it must never wait for a logon the server does not answer.
TEST_F(DealerSession, IsConnectedNowTellsNothingWhileALogonHoldsTheSession) {
  // There are three answers: false for not connected, true for connected, and an empty optional
  // when the session is held and the state cannot be read without waiting.
  EXPECT_EQ(session.IsConnectedNow(), std::optional<bool>(false));
  ASSERT_TRUE(Connect());
  EXPECT_EQ(session.IsConnectedNow(), std::optional<bool>(true));
  server.SetSilent(true);
  // The silent server keeps this logon waiting in its thread, which holds the session while the
  // main thread looks at it.
  std::thread logon([&] { EXPECT_FALSE(session.Logon("1001", "secret", 0, nullptr)); });
  bool busy = false;
  for (int i = 0; i < 4000 && !busy; ++i) {
    busy = !session.IsConnectedNow().has_value();
    if (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // This must not become an ASSERT: returning here would destroy a thread that is still joinable,
  // and that terminates the process.
  EXPECT_TRUE(busy) << "the logon holds the session and the look does not wait for it";
  // Ends the logon's wait, so that the join below can return; the logon then reports failure and
  // no connection is left.
  session.AbandonSetUp();
  logon.join();
  EXPECT_EQ(session.IsConnectedNow(), std::optional<bool>(false));
}

// Each of the session's waits for the server tells the check of the
// window's thread before it begins: a request (also one refused at once),
// a connect, a logon exchange. A worker's waits tell nothing.
TEST_F(DealerSession, EachWaitForTheServerIsToldOnTheWindowsThread) {
  std::mutex lock;
  std::vector<std::string> told;
  const auto previous = platform::ui::SetServerWaitHandler([&](const std::string& what) {
    // The handler runs on whichever thread is about to wait, so the list is guarded.
    std::lock_guard guard(lock);
    told.push_back(what);
  });
  auto account = Query(133);
  std::thread window([&] {
    platform::ui::DeclareWindowThread();
    EXPECT_FALSE(session.Request(account.get(), 1000, false)) << "not logged on: refused at once";
    EXPECT_TRUE(LogOn());
    // The declaration is withdrawn before the thread ends, because a later thread may be given the
    // same id.
    platform::ui::DeclareWindowThread(std::thread::id());
  });
  window.join();
  // This call runs on the test's own thread, which was never declared the window's. It has to open
  // the data connection and still adds nothing to the list.
  EXPECT_TRUE(Ask(*account)) << "a worker's own";
  platform::ui::SetServerWaitHandler(previous);
  // The list can be read without the lock, as the window thread has been joined and the handler
  // replaced. The first entry is the refused request; the other two come from LogOn, in the order
  // it works.
  EXPECT_EQ(told, (std::vector<std::string>{"query 133 on the window's thread",
                                            "a connect to the server on the window's thread",
                                            "a logon exchange on the window's thread"}));
}
