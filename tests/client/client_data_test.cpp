// The instrument list and the user information: online and offline starts,
// the cache file, refusals, the worker and its concurrent writers, and the
// lot and profit helpers.
#include "data/client_data.h"

#include <gtest/gtest.h>

#include <future>

#include "data/records_market.h"
#include "platform/ui/dialogs.h"
#include "tests/client/client_fixture.h"
#include "tests/support/test_support.h"

namespace {

using clienttest::ClientSession;

Npp_Instrument Make(int id, int imm, double pips, int idPL = 0, bool inverse = false) {
  Npp_Instrument i(id);
  i.m_currency = i.m_label = "I" + std::to_string(id);
  i.m_imm = imm;
  i.m_pips = pips;
  i.m_idPL = idPL;
  i.m_shouldInvPL = inverse;
  return i;
}

class ClientDataTest : public ClientSession {};

TEST_F(ClientDataTest, OnlineStartTakesTheServersListAndTheCacheServesTheOfflineStart) {
  testsupport::ScopedHome home;
  ASSERT_TRUE(LogOn());
  ClientData data(session, logon);
  data.UpdateUserInfo([](UserInfo& u) {
    u.onlinePassword = "secret";
    u.requestConstant = UserInfo::kRealAccountRequest;
  });
  EXPECT_TRUE(data.LoadInstruments());

  const InstrumentList& list = data.Instruments();
  ASSERT_EQ(list.GetCount(), 6);
  EXPECT_EQ(list.Ids(), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
  const Npp_Instrument gold = *list.GetById(4);
  EXPECT_EQ(gold.m_currency, "GOLD SPOT");
  EXPECT_EQ(gold.m_label, "GOLDSPOT");
  EXPECT_EQ(list.GetById(1)->m_label, "EUR|USD");
  EXPECT_DOUBLE_EQ(gold.m_pips, 0.01);
  EXPECT_DOUBLE_EQ(gold.m_margin, 2500.5);
  EXPECT_EQ(gold.m_idPL, 2);
  EXPECT_TRUE(gold.m_shouldInvPL);
  EXPECT_FALSE(list.GetById(5)->m_shouldInvPL);
  EXPECT_EQ(list.GetById(2)->m_imm, 10000);
  // The rates readers now know each instrument's pip size.
  EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(2), 0.01);
  EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(6), 0.0001);
  EXPECT_EQ(QueryResponse::PipSizeOf(99), 0);

  // The worker fills what the server knows and leaves the rest alone.
  data.WaitForUserInfoWorker();
  const auto user = data.GetUserInfo();
  EXPECT_EQ(user->userId, 77);
  EXPECT_EQ(user->login, "1001");
  EXPECT_EQ(user->lastName, "Петров");
  EXPECT_EQ(user->firstName, "Пётр");
  EXPECT_EQ(user->email, "p@example.org");
  EXPECT_EQ(user->paymentRoute, 2);
  EXPECT_EQ(user->settlementAccount, "R123");
  EXPECT_EQ(user->passportDate.Format("%Y-%m-%d"), "2001-02-03");
  EXPECT_EQ(user->onlinePassword, "secret");
  EXPECT_EQ(user->requestConstant, UserInfo::kRealAccountRequest);

  // Shut-down writes the cache; an offline start reads the same list back.
  ASSERT_TRUE(data.SaveInstruments());
  ASSERT_TRUE(std::filesystem::exists(ClientData::CacheFile()));
  SessionManager offline;
  ClientData cached(offline, logon);
  EXPECT_TRUE(cached.LoadInstruments());
  EXPECT_EQ(cached.Instruments().Ids(), list.Ids());
  EXPECT_EQ(cached.Instruments().GetById(4)->m_label, "GOLDSPOT");
  EXPECT_EQ(cached.GetUserInfo()->login, "") << "offline: no user information";
  EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(4), 0.01) << "the cached list serves the pip sizes now";

  // Without the file an offline start has no instruments.
  std::filesystem::remove(ClientData::CacheFile());
  ClientData empty(offline, logon);
  EXPECT_FALSE(empty.LoadInstruments());
  EXPECT_EQ(empty.Instruments().GetCount(), 0);
}

TEST_F(ClientDataTest, ARefusedListKeepsTheOldCacheFileAndARefusedUserInfoChangesNothing) {
  testsupport::ScopedHome home;
  testsupport::WriteFile(ClientData::CacheFile(), "the previous list");
  server.SetInstrumentsStatus(13);
  dealer::QueryReply refused;
  refused.number = dealer::kUserInfoQuery;
  refused.status = 5;
  server.SetQueryReply(refused);
  ASSERT_TRUE(LogOn());

  ClientData data(session, logon);
  data.UpdateUserInfo([](UserInfo& u) { u.login = "typed at logon"; });
  EXPECT_FALSE(data.LoadInstruments());
  data.WaitForUserInfoWorker();
  EXPECT_EQ(data.Instruments().GetCount(), 0);
  EXPECT_EQ(data.GetUserInfo()->login, "typed at logon");
  EXPECT_EQ(session.GetLastStatus(), 5);
  EXPECT_EQ(clienttest::LogCount(server, "instrument list refused as scripted (status 13)"), 1);

  EXPECT_TRUE(data.SaveInstruments());
  EXPECT_EQ(testsupport::ReadFile(ClientData::CacheFile()), "the previous list");
}

TEST_F(ClientDataTest, ADamagedListFailsAtOnceAndTheSavedListServesTheOnlineStart) {
  testsupport::ScopedHome home;
  ASSERT_TRUE(LogOn());
  {
    ClientData earlier(session, logon);
    ASSERT_TRUE(earlier.LoadInstruments());
    earlier.WaitForUserInfoWorker();
    ASSERT_TRUE(earlier.SaveInstruments());
  }
  // Damaged each time it is asked (the connection asks a reading again).
  dealer::ReplyFault fault;
  fault.commandId = cmdInstruments;
  fault.kind = dealer::ReplyFault::Lengthen;
  fault.count = 1 + ServerConnection::kMaxReasks;
  server.AddFault(fault);

  ClientData data(session, logon);
  // The list is asked for without a time limit: only a waiter told of the
  // damage comes back.
  auto loading = std::async(std::launch::async, [&] {
    const bool loaded = data.LoadInstruments();
    return std::pair(loaded, SessionManager::LastRequestFailure());
  });
  if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    session.Disconnect();
    FAIL() << "the request for the list still waits for its damaged reply";
  }
  EXPECT_EQ(loading.get(), std::pair(false, RequestFailure::kDamaged));
  EXPECT_EQ(data.Instruments().GetCount(), 0);
  EXPECT_TRUE(data.LoadCachedInstruments());
  EXPECT_EQ(data.Instruments().GetCount(), 6);
  EXPECT_DOUBLE_EQ(QueryResponse::PipSizeOf(2), 0.01) << "the saved list serves the pip sizes";
  data.WaitForUserInfoWorker();
  EXPECT_EQ(clienttest::LogCount(server, "lengthened as scripted"), 1 + ServerConnection::kMaxReasks);
}

TEST_F(ClientDataTest, AnUnreadableUserInfoReplyIsTakenAsLostAndChangesNothing) {
  // A reply whose records cannot be read came damaged on its way: it is no
  // answer and no fault of the program (no fault box), the fields stay,
  // and the session counts it as a lost frame.
  auto dialogs = std::make_shared<platform::ui::ScriptedDialogs>(platform::ui::FaultAnswer::Cancel);
  const auto previous = platform::ui::SetDialogHandler(dialogs);
  dealer::QueryReply broken;
  broken.number = dealer::kUserInfoQuery;
  broken.count = 1;
  broken.bytes = std::string("\x07\x00", 2);  // an id cut short
  server.SetQueryReply(broken);
  ASSERT_TRUE(LogOn());

  const std::uint64_t lost = session.LostFrames();
  ClientData data(session, logon);
  EXPECT_FALSE(data.FetchUserInfo());
  EXPECT_EQ(SessionManager::LastRequestFailure(), RequestFailure::kDamaged);
  data.StartUserInfoWorker();
  data.WaitForUserInfoWorker();
  platform::ui::SetDialogHandler(previous);
  EXPECT_TRUE(dialogs->Records().empty());
  EXPECT_EQ(data.GetUserInfo()->userId, 0);
  EXPECT_EQ(session.LostFrames(), lost + 2);
}

// A writer (the login dialog, a registration) that runs while the worker's
// request is out keeps its change, and the worker's fields arrive too.
TEST_F(ClientDataTest, UserInformationWritersNeverLoseEachOther) {
  std::promise<void> asked, answer;
  auto answered = answer.get_future().share();
  server.SetQueryHandler(dealer::kUserInfoQuery, [&](const dealer::QueryContext&) -> std::optional<dealer::QueryReply> {
    asked.set_value();
    answered.wait();
    return std::nullopt;  // then the user line of the data
  });
  ASSERT_TRUE(LogOn());
  ClientData data(session, logon);
  const auto before = data.GetUserInfo();
  data.StartUserInfoWorker();
  asked.get_future().wait();
  data.UpdateUserInfo([](UserInfo& u) { u.onlinePassword = "typed"; });
  answer.set_value();
  data.WaitForUserInfoWorker();

  const auto after = data.GetUserInfo();
  EXPECT_EQ(after->onlinePassword, "typed");
  EXPECT_EQ(after->userId, 77);
  // A reader's snapshot never changes under it.
  EXPECT_EQ(before->userId, 0);
  EXPECT_EQ(before->onlinePassword, "");
}

TEST(ClientDataLots, LotUnitsPipsAndProfitConversion) {
  SessionManager session;
  LogonInfo logon;
  ClientData data(session, logon);
  data.Instruments().Replace({Make(1, 10000, 0.0001), Make(2, 1000, 0.01, 1), Make(3, 1000, 0.01, 1, true),
                              Make(4, 1000, 0.01, 9), Make(5, 100, 0)});
  data.SetRateLookup([](std::int32_t id, double& bid, double& ask) {
    if (id != 1) return false;
    bid = 1.2495;
    ask = 1.25;
    return true;
  });

  logon.SetAccountKind(10);
  EXPECT_EQ(data.LotMultiplier(), 10);
  EXPECT_EQ(data.LotUnits(1), 100000);
  logon.SetAccountKind(2);
  EXPECT_EQ(data.LotMultiplier(), 1);
  EXPECT_EQ(data.LotUnits(1), 10000);

  struct Case {
    std::int32_t id;
    double rate;      // PLConversionRate
    double inverse;   // InversePips
    double factor;    // LotFactor, account kind 2
  } cases[] = {
      {1, 1, 10000, 10000},       // no conversion instrument
      {2, 1.25, 100, 1250},       // the conversion instrument's ask
      {3, 0.8, 100, 800},         // its inverse
      {4, 1, 100, 1000},          // its rate is not known
      {5, 1, 0, 100},             // no pip size: no infinite inverse
      {99, 1, 0, 0},              // not an instrument
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(data.PLConversionRate(c.id), c.rate) << c.id;
    EXPECT_DOUBLE_EQ(data.InversePips(c.id), c.inverse) << c.id;
    EXPECT_DOUBLE_EQ(data.LotFactor(c.id), c.factor) << c.id;
  }

  // Before the data manager installs its look-up no rate is known; an ask
  // of 0 is no rate either.
  data.SetRateLookup(nullptr);
  EXPECT_DOUBLE_EQ(data.PLConversionRate(3), 1);
  data.SetRateLookup([](std::int32_t, double& bid, double& ask) { return bid = ask = 0, true; });
  EXPECT_DOUBLE_EQ(data.PLConversionRate(3), 1);
}

}  // namespace
