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

// A proxy that takes the connection and never answers the tunnel's
// request, so that the connect itself waits; the proxy settings are the
// program's while it stands.
struct SilentProxy {
  platform::net::Listener listener;
  const ProxySettings saved = ProxySettings::Current();
  bool listening = listener.Listen(platform::net::kLoopback) == 0;
  SilentProxy() {
    ProxySettings silent;
    silent.SetUseProxy(true);
    silent.SetAddress(platform::net::kLoopback);
    silent.SetPort(listener.Port());
    ProxySettings::SetCurrent(silent);
  }
  ~SilentProxy() { ProxySettings::SetCurrent(saved); }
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
  std::optional<SilentProxy> proxy(std::in_place);
  ASSERT_TRUE(proxy->listening);
  rounds.BeginRounds();
  auto connect = std::async(std::launch::async, [&] { return Connect(); });
  std::optional<platform::net::TcpSocket> taken;
  const bool reached = PollUntil([&] { return (taken = proxy->listener.Accept()).has_value(); });
  rounds.Cancel();
  const bool ended = connect.wait_for(kPromptly) == std::future_status::ready;
  proxy.reset();
  ASSERT_TRUE(reached) << "the attempt never reached the proxy";
  ASSERT_TRUE(ended) << "the connect went on waiting";
  EXPECT_EQ(connect.get(), ConnectAnswer::kCancelled);
  EXPECT_FALSE(session.IsConnected());
}

// One cancel, whatever the moment it lands: before the attempt, while its
// connection is being made and not yet registered for abandoning, or in
// its wait. Each try ends at once; none waits out the connect's time-out.
TEST_F(CancelledRounds, ACancelAtAnyMomentOfTheConnectIsNeverLost) {
  SilentProxy proxy;
  ASSERT_TRUE(proxy.listening);
  for (int i = 0; i < 20; ++i) {
    rounds.BeginRounds();
    auto connect = std::async(std::launch::async, [&] { return Connect(); });
    // Later with each try, so that the cancel falls in each stretch.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * i));
    rounds.Cancel();
    ASSERT_EQ(connect.wait_for(kPromptly), std::future_status::ready) << "try " << i << ": the cancel was lost";
    EXPECT_EQ(connect.get(), ConnectAnswer::kCancelled) << "try " << i;
    EXPECT_FALSE(session.IsConnected());
    while (proxy.listener.Accept()) {
    }
  }
  // The session's own side: a connect whose cancel was set before it began
  // ends at once, with nothing left connected.
  const std::atomic<bool> abandoned{true};
  auto direct = std::async(std::launch::async, [&] {
    return session.SetServerText("127.0.0.1", server.Port(), kLongWaitMs, &abandoned);
  });
  ASSERT_EQ(direct.wait_for(kPromptly), std::future_status::ready);
  EXPECT_FALSE(direct.get());
  EXPECT_FALSE(session.IsConnected());
}

namespace {

class NoDialogs : public LoginDialogs {
 public:
  bool RunLogin(LoginForm&) override { return false; }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }
};

}  // namespace

using SpacedRounds = CancelledRounds;

// A server that refuses connections for two seconds (stopped, then back on
// its port): each refused attempt fails at once, yet the rounds are spaced
// so that a later one reaches it and logs on.
TEST_F(SpacedRounds, AServerRefusingConnectionsForTwoSecondsIsReached) {
  const std::uint16_t port = server.Port();
  server.Stop();
  LoginState state;
  state.login = "1001";
  state.password = "secret";
  state.servers = {{"127.0.0.1", "127.0.0.1"}, {port, port}};
  std::vector<std::string> traced;
  LoginSteps steps;
  steps.trace = [&traced](const std::string& line) { traced.push_back(line); };
  std::optional<dealer::Dealer> back;
  bool started = false;
  std::thread restart([&] {
    std::this_thread::sleep_for(2s);  // the time the server is down, not a wait for anything
    back.emplace(Data());
    started = back->Start(port);
  });
  NoDialogs dialogs;
  const LogonAnswer answer = ConnectAndLogon(state, rounds, dialogs, false, steps);
  restart.join();
  ASSERT_TRUE(started);
  std::string lines;
  for (const std::string& line : traced) lines += line + "\n";
  EXPECT_EQ(answer, LogonAnswer::kLoggedOn) << lines;
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(traced.front(), "attempt main 10000: failed") << lines;
  EXPECT_TRUE(session.IsLoggedOn());
  session.Disconnect();
}
