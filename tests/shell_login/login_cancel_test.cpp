// The user ends the connection rounds against the local dealing server
// in-process: a connect or a logon that waits is abandoned at once, its
// connection goes, and the next rounds start afresh.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "platform/net/address.h"
#include "platform/net/tcp_socket.h"
#include "protocol/proxy_settings.h"
#include "protocol/session_manager.h"
#include "shell/core/login_loop.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

using namespace std::chrono_literals;

// Far below the waits the attempts are given (60 s), far above a cancel
// that works.
constexpr auto kPromptly = 20s;
constexpr int kLongWaitMs = 60000;

bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kPromptly) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct CancelledRounds : ::testing::Test {
  dealer::Dealer server{Data()};
  SessionManager session;
  SessionLoginServer rounds{session};

  static dealer::DealerData Data() {
    dealer::DealerData data;
    data.accounts.push_back({"1001", "secret", 123456, 10, 0, {}, {}});
    return data;
  }
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  ConnectAnswer Connect() { return rounds.ConnectAttempt("127.0.0.1", server.Port(), kLongWaitMs); }
  int LogonsReceived() const {
    int n = 0;
    for (const auto& r : server.Requests()) n += r.commandId == cmdLogon ? 1 : 0;
    return n;
  }
  // Nothing of the rounds stays: no connection on either side.
  void ExpectNothingLeft() {
    EXPECT_FALSE(session.IsConnected());
    EXPECT_FALSE(session.IsLoggedOn());
    EXPECT_TRUE(PollUntil([&] { return server.OpenConnections() == 0; })) << "the connection stayed open";
  }
};

}  // namespace

TEST_F(CancelledRounds, ALogonThatWaitsEndsAtOnceAndItsConnectionGoes) {
  server.SetSilent(true);  // accepts, never answers
  rounds.BeginRounds();
  ASSERT_EQ(Connect(), ConnectAnswer::kConnected);
  auto logon = std::async(std::launch::async, [&] { return rounds.Logon("1001", "secret", 0); });
  ASSERT_TRUE(PollUntil([&] { return LogonsReceived() == 1; }));
  rounds.Cancel();
  ASSERT_EQ(logon.wait_for(kPromptly), std::future_status::ready) << "the logon went on waiting";
  EXPECT_EQ(logon.get(), LogonAnswer::kCancelled);
  ExpectNothingLeft();
  // Every later step of these rounds is cancelled without a word to the server.
  EXPECT_EQ(Connect(), ConnectAnswer::kCancelled);
  EXPECT_EQ(server.Requests().size(), 1u);

  // The next rounds start afresh.
  server.SetSilent(false);
  rounds.BeginRounds();
  ASSERT_EQ(Connect(), ConnectAnswer::kConnected);
  EXPECT_EQ(rounds.Logon("1001", "secret", 0), LogonAnswer::kLoggedOn);
  EXPECT_TRUE(session.IsLoggedOn());
  session.Disconnect();
}

// A cancel that comes between the steps: before the connect nothing is
// made; between the connect and the logon the connection made goes and no
// logon is sent.
TEST_F(CancelledRounds, ACancelBetweenTheStepsLeavesNoConnection) {
  rounds.BeginRounds();
  rounds.Cancel();
  EXPECT_EQ(Connect(), ConnectAnswer::kCancelled);
  EXPECT_EQ(server.OpenConnections(), 0);

  rounds.BeginRounds();
  ASSERT_EQ(Connect(), ConnectAnswer::kConnected);
  ASSERT_TRUE(PollUntil([&] { return server.OpenConnections() == 1; }));
  rounds.Cancel();
  EXPECT_EQ(rounds.Logon("1001", "secret", 0), LogonAnswer::kCancelled);
  EXPECT_EQ(LogonsReceived(), 0);
  ExpectNothingLeft();
}

// The connect itself waits (a proxy that takes the connection and never
// answers the tunnel's request): the cancel ends that wait too.
TEST_F(CancelledRounds, AConnectThatWaitsEndsAtOnce) {
  platform::net::Listener proxy;
  ASSERT_EQ(proxy.Listen(platform::net::kLoopback), 0);
  const ProxySettings saved = ProxySettings::Current();
  ProxySettings silent;
  silent.SetUseProxy(true);
  silent.SetAddress(platform::net::kLoopback);
  silent.SetPort(proxy.Port());
  ProxySettings::SetCurrent(silent);

  rounds.BeginRounds();
  auto connect = std::async(std::launch::async, [&] { return Connect(); });
  std::optional<platform::net::TcpSocket> taken;
  const bool reached = PollUntil([&] { return (taken = proxy.Accept()).has_value(); });
  rounds.Cancel();
  const bool ended = connect.wait_for(kPromptly) == std::future_status::ready;
  ProxySettings::SetCurrent(saved);
  ASSERT_TRUE(reached) << "the attempt never reached the proxy";
  ASSERT_TRUE(ended) << "the connect went on waiting";
  EXPECT_EQ(connect.get(), ConnectAnswer::kCancelled);
  EXPECT_FALSE(session.IsConnected());
}
