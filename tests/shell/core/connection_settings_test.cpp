#include "shell/core/connection_settings.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

ConnectionForm Form() {
  ConnectionForm f;
  f.mainAddress = "10.0.0.1";
  f.reserveAddress = "10.0.0.2";
  f.mainPort = "2001";
  f.reservePort = "443";
  f.useProxy = true;
  f.proxyAddress = "proxy.local";
  f.proxyPort = "3128";
  f.proxyLogin = "u";
  f.proxyPassword = "p";
  return f;
}

std::uint32_t Resolve(const std::string& host) {
  return host == "proxy.local" ? TextToHostAddress("192.168.0.5") : 0xFFFFFFFFu;
}

}  // namespace

TEST(ConnectionSettings, EverythingIsCheckedBeforeAnythingIsTaken) {
  ProxySettings current;
  current.SetAddress(TextToHostAddress("1.2.3.4"));
  current.SetPort(80);
  const auto good = CheckConnectionForm(Form(), current, Resolve);
  ASSERT_TRUE(good.ok);
  EXPECT_EQ(good.proxy.GetAddressText(), "192.168.0.5");
  EXPECT_EQ(good.proxy.GetPort(), 3128);
  EXPECT_TRUE(good.proxy.GetUseProxy());
  EXPECT_EQ(good.servers.ports[1], 443u);

  struct Case {
    void (*change)(ConnectionForm&);
    const char* caption;
    const char* text;
  };
  const Case refused[] = {
      {[](ConnectionForm& f) { f.proxyPort = "70000"; }, "Прокси", "Неправильный номер порта"},
      {[](ConnectionForm& f) { f.proxyPort = "0"; }, "Прокси", "Неправильный номер порта"},
      {[](ConnectionForm& f) { f.proxyPort = "-1"; }, "Прокси", "Неправильный номер порта"},
      {[](ConnectionForm& f) { f.proxyAddress = "nowhere"; }, "Прокси", "Неправильный адрес"},
      {[](ConnectionForm& f) { f.mainPort = "70000"; }, "Настройка соединения", "Неправильный номер порта"},
      {[](ConnectionForm& f) { f.reservePort = "x"; }, "Настройка соединения", "Неправильный номер порта"},
  };
  for (const auto& c : refused) {
    ConnectionForm f = Form();
    c.change(f);
    const auto r = CheckConnectionForm(f, current, Resolve);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.caption, c.caption);
    EXPECT_EQ(r.text, c.text);
  }

  // Without the proxy only the use flag changes; its fields are not checked.
  ConnectionForm off = Form();
  off.useProxy = false;
  off.proxyPort = "0";
  off.proxyAddress = "";
  const auto r = CheckConnectionForm(off, current, [](const std::string&) -> std::uint32_t {
    ADD_FAILURE() << "no lookup without the proxy";
    return 0;
  });
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.proxy.GetUseProxy());
  EXPECT_EQ(r.proxy.GetAddressText(), "1.2.3.4");
  EXPECT_EQ(r.proxy.GetPort(), 80);
}

TEST(ConnectionSettings, DesktopProxyFromTheEnvironment) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv store("CORVANT_REGISTRY", (dir.path() / "registry").string());
  {
    testsupport::ScopedEnv proxy("http_proxy", "");
    EXPECT_FALSE(ReadDesktopProxy());
  }
  testsupport::ScopedEnv proxy("http_proxy", "http://h:8080");
  const auto p = ReadDesktopProxy();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "h");
  EXPECT_EQ(p->port, 8080);
}
