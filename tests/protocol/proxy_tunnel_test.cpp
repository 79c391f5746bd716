// The proxy tunnel against a scripted proxy: the CONNECT request it sends,
// which replies open the tunnel, the server's bytes that come with the
// reply, the error box of a refusal; and the proxy settings and address
// helpers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/net/address.h"
#include "platform/ui/dialogs.h"
#include "protocol/proxy_settings.h"
#include "protocol/proxy_tunnel_connection.h"
#include "protocol/request_commands.h"
#include "protocol/response_commands.h"
#include "tests/protocol/fake_server.h"

using prototest::FakeServer;

namespace {

constexpr int kWait = 5000;
// The first octet sits in the top byte: 0x0A is 10, 0x14 is 20, 0x1E is 30 and 0x28 is 40, the
// text the CONNECT line must show.
constexpr std::uint32_t kServer = 0x0A141E28;  // 10.20.30.40: never reached, only named

// The address is loopback, so the port alone selects the scripted proxy. With the default empty
// login the request carries no Proxy-Authorization line.
ProxySettings ProxyAt(std::uint16_t port, std::string login = {}, std::string password = {}) {
  ProxySettings proxy;
  proxy.SetUseProxy(true);
  proxy.SetAddress(platform::net::kLoopback);
  proxy.SetPort(port);
  proxy.SetLogin(std::move(login));
  proxy.SetPassword(std::move(password));
  return proxy;
}

// The dialogs a test saw.
struct RecordedDialogs {
  // Members are initialised in declaration order, so `dialogs` must stay declared above
  // `previous`: installing the handler passes `dialogs` on while `previous` is being set.
  RecordedDialogs() : previous(platform::ui::SetDialogHandler(dialogs)) {}
  // Puts the earlier handler back even when an ASSERT leaves the test early, so later tests do not
  // record into this one's list.
  ~RecordedDialogs() { platform::ui::SetDialogHandler(previous); }
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previous;
};

}  // namespace

TEST(ProxyTunnel, ConnectRequestNamesTheServerOnPort443WithOptionalCredentials) {
  struct Case {
    const char* login;
    const char* password;
    // An empty password still leaves the colon in the credentials: "user:" encodes to dXNlcjo=,
    // while "user:pass" gives dXNlcjpwYXNz.
    const char* expected;
  } cases[] = {
      {"", "", "CONNECT 10.20.30.40:443 HTTP/1.0\r\n\r\n"},
      {"user", "pass", "CONNECT 10.20.30.40:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjpwYXNz\r\n\r\n"},
      {"user", "", "CONNECT 10.20.30.40:443 HTTP/1.0\r\nProxy-Authorization: Basic dXNlcjo=\r\n\r\n"},
  };
  for (const Case& c : cases) {
    FakeServer proxy;
    auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port(), c.login, c.password), kServer);
    ASSERT_TRUE(proxy.Accept());
    // The qualified call skips the tunnel's own WaitConnected and waits only for the connection to
    // the proxy, so no tunnel has been asked for yet.
    ASSERT_TRUE(tunnel->ServerConnection::WaitConnected(kWait));
    // The request goes out when the tunnel is asked for.
    std::thread asker([&] { tunnel->WaitConnected(kWait); });
    // WaitConnected blocks until the proxy replies, so it runs on the other thread while this one
    // plays the proxy's part.
    EXPECT_EQ(proxy.ReadHead(), c.expected) << c.login;
    proxy.SendBytes("HTTP/1.0 200 Connection established\r\n\r\n");
    asker.join();
    EXPECT_TRUE(tunnel->IsTunnelOpen());
  }
}

TEST(ProxyTunnel, AnyTwoHundredStatusOpensTheTunnelAndNothingElseDoes) {
  RecordedDialogs recorded;
  struct Case {
    std::vector<std::string> pieces;  // the reply as the proxy sends it
    bool opens;
  } cases[] = {
      {{"HTTP/1.0 200 Connection established\r\n\r\n"}, true},
      {{"HTTP/1.1 200 OK\r\nProxy-Agent: test\r\n\r\n"}, true},
      {{"HTTP/1.1 204 No Content\r\n\r\n"}, true},
      {{"HTTP/1.0 2", "00 Connection est", "ablished\r\n", "\r\n"}, true},
      {{"Connection established\r\n\r\n"}, false},
      {{"HTTP/1.0 403 Forbidden\r\n\r\n"}, false},
      {{"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n"}, false},
      {{"HTTP/1.0 2000 Odd\r\n\r\n"}, false},
  };
  for (const Case& c : cases) {
    FakeServer proxy;
    auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port()), kServer);
    ASSERT_TRUE(proxy.Accept());
    // Written by the asker thread and read only after join(), which is what makes a plain bool
    // enough here.
    bool opened = false;
    std::thread asker([&] { opened = tunnel->WaitConnected(kWait); });
    proxy.ReadHead();
    for (const std::string& piece : c.pieces) {
      proxy.SendBytes(piece);
      // The pause lets each piece arrive in a read of its own, so the split reply checks that a
      // status line cut at "HTTP/1.0 2" is joined before it is judged.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    asker.join();
    EXPECT_EQ(opened, c.opens) << c.pieces.front();
    EXPECT_EQ(tunnel->IsTunnelOpen(), c.opens);
  }
  // Each refusal showed the error box, captioned with the proxy's reply.
  const auto records = recorded.dialogs->Records();
  // The four refusals are the reply without a status line, 403, 407 and 2000. The cases run one
  // after another, so index 1 is the 403.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].caption, "HTTP/1.0 403 Forbidden");
  EXPECT_EQ(records[1].text, "Неправильные настройки прокси сервера");
  EXPECT_EQ(records[1].kind, platform::ui::NoticeKind::Error);
}

TEST(ProxyTunnel, ServerBytesInTheSameReadAsTheReplyAreDecoded) {
  FakeServer proxy;
  auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port()), kServer);
  ASSERT_TRUE(proxy.Accept());
  std::thread asker([&] { EXPECT_TRUE(tunnel->WaitConnected(kWait)); });
  proxy.ReadHead();
  // One send puts the reply and a frame back to back. What follows the blank line must go to the
  // frame decoder: if it were dropped with the reply, the event below would never come.
  proxy.SendBytes("HTTP/1.1 200 OK\r\n\r\n" + FakeServer::Frame(*prototest::MakeSysEvent(3, 99)));
  asker.join();
  ASSERT_TRUE(tunnel->WaitSysEvents(kWait));
  std::unique_ptr<CCommand<>> events(tunnel->TakeSysEvents());
  ASSERT_TRUE(events);
  EXPECT_EQ(prototest::FirstEventRef(events.get()), 99);
  // The kept reply ends with its blank line; none of the frame's bytes may be counted into it.
  EXPECT_EQ(tunnel->GetProxyReply(), "HTTP/1.1 200 OK\r\n\r\n");
}

TEST(ProxyTunnel, OnlyAFrameOfTheTunnelThatStallsIsProbed) {
  // The proxy's reply is no frame: stalling in its middle asks the server
  // nothing (its bytes are not the server's). Through the open tunnel, a
  // frame that stalls makes the connection ask for a rate as any does.
  FakeServer proxy;
  auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port()), kServer);
  ASSERT_TRUE(proxy.Accept());
  bool opened = false;
  // This time-out has to outlast the silent kStallProbeMs + 1000 below, or the asker would give up
  // before the rest of the reply is sent.
  std::thread asker([&] { opened = tunnel->WaitConnected(3 * ServerConnection::kStallProbeMs); });
  proxy.ReadHead();
  proxy.SendBytes("HTTP/1.0 200 Connection est");
  EXPECT_FALSE(proxy.ReadRequest(std::chrono::milliseconds(ServerConnection::kStallProbeMs + 1000)))
      << "a probe went out before the tunnel opened";
  EXPECT_EQ(tunnel->StallProbes(), 0u);
  proxy.SendBytes("ablished\r\n\r\n");
  asker.join();
  ASSERT_TRUE(opened);
  const std::string frame = FakeServer::Frame(*prototest::MakeSysEvent(3, 99));
  // Twelve bytes are the 9-byte frame header and 3 bytes of payload: enough to begin a frame, too
  // few to finish it.
  proxy.SendBytes(frame.substr(0, 12));
  const auto probe = proxy.ReadRequest(std::chrono::milliseconds(3 * ServerConnection::kStallProbeMs));
  ASSERT_TRUE(probe) << "no probe through the tunnel";
  EXPECT_EQ(probe->GetCommandId(), cmdGetRate);
  EXPECT_EQ(tunnel->StallProbes(), 1u);
}

TEST(ProxyTunnel, SilentOrVanishingProxyFailsWithoutABox) {
  RecordedDialogs recorded;
  {
    FakeServer proxy;
    auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port()), kServer);
    ASSERT_TRUE(proxy.Accept());
    EXPECT_FALSE(tunnel->WaitConnected(300)) << "no reply within the time-out";
  }
  {
    FakeServer proxy;
    auto tunnel = ProxyTunnelConnection::Create(ProxyAt(proxy.Port()), kServer);
    ASSERT_TRUE(proxy.Accept());
    // Reading the request first makes the close fall while the tunnel is waiting for its reply,
    // not before it has asked.
    std::thread closer([&] {
      proxy.ReadHead();
      proxy.CloseClient();
    });
    EXPECT_FALSE(tunnel->WaitConnected(kWait));
    closer.join();
  }
  // The box is captioned with the proxy's reply, and in both cases none came.
  EXPECT_TRUE(recorded.dialogs->Records().empty());
}

TEST(ProxyTunnel, StatusLineCheck) {
  EXPECT_TRUE(ProxyTunnelConnection::IsSuccessStatus("HTTP/1.0 200 Connection established\r\n\r\n"));
  // The reason phrase may be missing, and 299 is the top of the accepted range; 300 below is
  // already refused.
  EXPECT_TRUE(ProxyTunnelConnection::IsSuccessStatus("HTTP/1.1 299\r\n\r\n"));
  EXPECT_FALSE(ProxyTunnelConnection::IsSuccessStatus("HTTP/2 200 OK\r\n\r\n"));
  EXPECT_FALSE(ProxyTunnelConnection::IsSuccessStatus("HTTP/1.0 300 Moved\r\n\r\n"));
  EXPECT_FALSE(ProxyTunnelConnection::IsSuccessStatus(" HTTP/1.0 200 OK\r\n\r\n"));
  // A status code cut after two digits does not count as a success.
  EXPECT_FALSE(ProxyTunnelConnection::IsSuccessStatus("HTTP/1.0 20"));
}

TEST(ProxySettings, GlobalCopyFillsTheDownloadProxyToo) {
  const ProxySettings before = ProxySettings::Current();
  ProxySettings settings = ProxyAt(3128, "имя", "secret");
  ProxySettings::SetCurrent(settings);
  const ProxySettings now = ProxySettings::Current();
  // The settings are shared by the whole process, so they are restored as soon as the copy is
  // taken, before any check runs.
  ProxySettings::SetCurrent(before);
  EXPECT_EQ(now.GetAddressText(), "127.0.0.1");
  const HttpProxy http = now.GetHttpProxy();
  EXPECT_TRUE(http.use);
  EXPECT_EQ(http.address, platform::net::kLoopback);
  EXPECT_EQ(http.port, 3128);
  // The login is handed over unconverted; Credentials does the conversion. In windows-1251 the
  // three letters are the bytes E8 EC FF, which become "6Oz/" in base64.
  EXPECT_EQ(http.login, "имя");
  EXPECT_EQ(http.password, "secret");
  // Credentials travel in windows-1251: "имя:secret".
  EXPECT_EQ(ProxyTunnelConnection::Credentials("имя", "secret"), "6Oz/AwVhR9ZjnU==");
}

TEST(ProxySettings, AddressHelpers) {
  EXPECT_EQ(TextToHostAddress("1.2.3.4"), 0x01020304u);
  EXPECT_EQ(HostAddressToText(0x01020304u), "1.2.3.4");
  // A host name is not looked up here but gives the failure value 0xFFFFFFFF. An address of three
  // parts fails too, as all four octets are required.
  EXPECT_EQ(TextToHostAddress("proxy.local"), 0xFFFFFFFFu);
  EXPECT_EQ(TextToHostAddress("1.2.3"), 0xFFFFFFFFu);
  EXPECT_EQ(ResolveHostAddress("127.0.0.1"), platform::net::kLoopback);
  // The .invalid domain is reserved and has no hosts, so this lookup takes the failure path.
  EXPECT_EQ(ResolveHostAddress("no-such-host.invalid"), 0xFFFFFFFFu);
}
