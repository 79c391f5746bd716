// The whole session through a CONNECT proxy with Basic credentials: the
// exact request the proxy gets, both connections tunnelled, and a refusal
// reported with the proxy's own text.
#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "tests/dealer/dealer_fixture.h"
#include "tools/corvant-dealer/server/connect_proxy.h"

using namespace dealertest;

namespace {

// Switches the program's proxy settings for one test.
class ScopedProxy {
 public:
  // The initialiser list copies the current settings before the body replaces them, and the
  // destructor puts that copy back. The object must stay in scope across every connect that should
  // use the proxy.
  ScopedProxy(std::uint16_t port, const std::string& login, const std::string& password)
      : m_previous(ProxySettings::Current()) {
    ProxySettings proxy;
    proxy.SetUseProxy(true);
    proxy.SetAddress(platform::net::kLoopback);
    proxy.SetPort(port);
    proxy.SetLogin(login);
    proxy.SetPassword(password);
    ProxySettings::SetCurrent(proxy);
  }
  ~ScopedProxy() { ProxySettings::SetCurrent(m_previous); }

 private:
  ProxySettings m_previous;
};

class DealerThroughProxy : public DealerSession {
 protected:
  void SetUp() override {
    DealerSession::SetUp();
    // The proxy is given the port of the fixture's server, so the base SetUp has to run before
    // this line.
    proxy = std::make_unique<dealer::ConnectProxy>(platform::net::kLoopback, server.Port());
    proxy->RequireCredentials("user", "pass");
    ASSERT_TRUE(proxy->Start());
    // Notices go to a scripted handler that records them, which lets a test count and read what
    // the user would have seen; TearDown restores the old handler.
    previousDialogs = platform::ui::SetDialogHandler(dialogs);
  }
  void TearDown() override { platform::ui::SetDialogHandler(previousDialogs); }

  std::unique_ptr<dealer::ConnectProxy> proxy;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previousDialogs;
};

constexpr char kExpectedRequest[] = "CONNECT 127.0.0.1:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n";

}  // namespace

TEST_F(DealerThroughProxy, BothConnectionsGoThroughTheTunnel) {
  ScopedProxy settings(proxy->Port(), "user", "pass");
  ASSERT_TRUE(LogOn());
  auto account = Query(133);
  ASSERT_TRUE(Ask(*account));
  const auto requests = proxy->Requests();
  // One CONNECT comes from the trading connection at logon, the other from the data connection
  // that query 133 opens on demand.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], kExpectedRequest);
  EXPECT_EQ(requests[1], kExpectedRequest);
  EXPECT_TRUE(server.WaitForLog("data connection logged on", 2000));
  EXPECT_TRUE(dialogs->Records().empty());
}

TEST_F(DealerThroughProxy, RefusalIsAFailureWithTheProxysText) {
  proxy->SetRefusal("HTTP/1.0 403 Forbidden");
  ScopedProxy settings(proxy->Port(), "user", "pass");
  EXPECT_FALSE(Connect());
  EXPECT_EQ(session.GetConnection(SessionManager::kTradingSlot), nullptr);
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  // A search limited to position 0 is a prefix test: the caption must begin with the proxy's
  // status line and may go on after it.
  EXPECT_EQ(records[0].caption.rfind("HTTP/1.0 403 Forbidden", 0), 0u) << records[0].caption;
  EXPECT_EQ(records[0].kind, platform::ui::NoticeKind::Error);
  EXPECT_EQ(proxy->Requests().at(0), kExpectedRequest);
}

TEST_F(DealerThroughProxy, WrongCredentialsAreRefused) {
  // Only the password differs from the pair given to RequireCredentials, so the 407 expected below
  // is the proxy's own answer and not a scripted refusal.
  ScopedProxy settings(proxy->Port(), "user", "nope");
  EXPECT_FALSE(Connect());
  ASSERT_EQ(dialogs->Records().size(), 1u);
  EXPECT_NE(dialogs->Records()[0].caption.find("407"), std::string::npos);
  EXPECT_EQ(server.OpenConnections(), 0) << "nothing reached the server";
}
