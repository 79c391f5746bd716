// The connection rounds through an HTTP proxy against the local dealing
// server in-process: while the server is away the proxy refuses the tunnel
// ("HTTP/1.0 502 Bad Gateway"). At the first logon that refusal is the
// trader's to see, in a box; once a logon went through that proxy it is a
// server not there yet: the rounds of a reconnect go on without a box, the
// refusal is there to be shown, and the session logs on when the server is
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "protocol/session_manager.h"
#include "shell/core/login_loop.h"
#include "tools/corvant-dealer/server/connect_proxy.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace {

using namespace std::chrono_literals;

dealer::DealerData ProxiedAccounts() {
  dealer::DealerData data;
  data.accounts.push_back({"1001", "secret", 123456, 10, 0, {}, {}});
  return data;
}

class UnseenDialogs : public LoginDialogs {
 public:
  bool RunLogin(LoginForm&) override { return false; }
  void ShowCantConnect() override {}
  bool Register(LoginState&) override { return false; }
};

struct ProxiedRounds : ::testing::Test {
  std::optional<dealer::Dealer> server{ProxiedAccounts()};
  std::uint16_t port = 0;
  std::optional<dealer::ConnectProxy> proxy;
  const ProxySettings saved = ProxySettings::Current();
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous = platform::ui::SetDialogHandler(boxes);
  SessionManager session;
  SessionLoginServer rounds{session};
  LoginState state;

  void SetUp() override {
    ASSERT_TRUE(server->Start());
    port = server->Port();
    proxy.emplace(platform::net::kLoopback, port);
    ASSERT_TRUE(proxy->Start());
    ProxySettings through;
    through.SetUseProxy(true);
    through.SetAddress(platform::net::kLoopback);
    through.SetPort(proxy->Port());
    ProxySettings::SetCurrent(through);
    state.login = "1001";
    state.password = "secret";
    state.servers = {{"127.0.0.1", "127.0.0.1"}, {port, port}};
  }
  void TearDown() override {
    session.Disconnect();
    ProxySettings::SetCurrent(saved);
    platform::ui::SetDialogHandler(previous);
  }
};

}  // namespace

TEST_F(ProxiedRounds, ARefusalAfterALogonThroughTheProxyHoldsNoRoundsAndTheServerIsReachedWhenBack) {
  // Before any logon through it: the refusal is the box of the settings.
  server->Stop();
  EXPECT_FALSE(session.SetServer(platform::net::kLoopback, port, 5000));
  ASSERT_EQ(boxes->Records().size(), 1u);
  EXPECT_EQ(boxes->Records()[0].caption, "HTTP/1.0 502 Bad Gateway");
  EXPECT_EQ(boxes->Records()[0].text, "Неправильные настройки прокси сервера");
  EXPECT_EQ(session.LastProxyRefusal(), "HTTP/1.0 502 Bad Gateway");

  server.emplace(ProxiedAccounts());
  ASSERT_TRUE(server->Start(port));
  UnseenDialogs dialogs;
  ASSERT_EQ(ConnectAndLogon(state, rounds, dialogs, false, {}), LogonAnswer::kLoggedOn);
  EXPECT_EQ(session.LastProxyRefusal(), "");

  // The server restarts while the trader is away: the proxy refuses each
  // tunnel until it is back two seconds later.
  server->Stop();
  session.Disconnect();
  std::vector<std::string> traced;
  LoginSteps steps;
  steps.trace = [&](const std::string& line) { traced.push_back(line + " [" + session.LastProxyRefusal() + "]"); };
  bool started = false;
  std::thread restart([&] {
    std::this_thread::sleep_for(2s);  // the time the server is away, not a wait for anything
    server.emplace(ProxiedAccounts());
    started = server->Start(port);
  });
  const LogonAnswer answer = ConnectAndLogon(state, rounds, dialogs, false, steps);
  restart.join();
  ASSERT_TRUE(started);
  std::string lines;
  for (const std::string& line : traced) lines += line + "\n";
  EXPECT_EQ(answer, LogonAnswer::kLoggedOn) << lines;
  ASSERT_FALSE(traced.empty());
  EXPECT_EQ(traced.front(), "attempt main 10000: failed [HTTP/1.0 502 Bad Gateway]") << lines;
  EXPECT_EQ(boxes->Records().size(), 1u) << "no box held the rounds";
  EXPECT_TRUE(session.IsLoggedOn());
  EXPECT_EQ(session.LastProxyRefusal(), "");
}
