/*
 * Checks how a filled-in connection form becomes server and proxy settings, or a refusal that
 * carries a box caption, a text and the field at fault. The name lookup is passed in as a
 * function, so the tests need no network and can tell whether it was called. Servers are checked
 * first, the main one before the reserve, and the proxy after them. The last test reads the
 * desktop's proxy from the environment.
 */
#include "shell/core/connection_settings.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

// A form that passes the check, with the proxy switched on. Each test spoils a field or two of a
// fresh copy, so a refusal can be traced to that change.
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

// Knows one host name. For any other it returns 0xFFFFFFFF, the answer that makes the check refuse
// the proxy address.
std::uint32_t Resolve(const std::string& host) {
  return host == "proxy.local" ? TextToHostAddress("192.168.0.5") : 0xFFFFFFFFu;
}

}  // namespace

TEST(ConnectionSettings, EverythingIsCheckedBeforeAnythingIsTaken) {
  // The current settings differ from the form in address and port, so the results show which of
  // the two a value came from.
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
    // A plain function pointer is enough, as lambdas that capture nothing convert to it.
    void (*change)(ConnectionForm&);
    const char* caption;
    const char* text;
    ConnectionField field;
  };
  // Ports that would look usable once cut to 16 bits must be refused too: 70000 would become 4464,
  // and -1 would become 65535.
  const Case refused[] = {
      {[](ConnectionForm& f) { f.proxyPort = "70000"; }, "Прокси", "Неправильный номер порта", ConnectionField::ProxyPort},
      {[](ConnectionForm& f) { f.proxyPort = "0"; }, "Прокси", "Неправильный номер порта", ConnectionField::ProxyPort},
      {[](ConnectionForm& f) { f.proxyPort = "-1"; }, "Прокси", "Неправильный номер порта", ConnectionField::ProxyPort},
      {[](ConnectionForm& f) { f.proxyAddress = "nowhere"; }, "Прокси", "Неправильный адрес",
       ConnectionField::ProxyAddress},
  };
  for (const auto& c : refused) {
    ConnectionForm f = Form();
    c.change(f);
    const auto r = CheckConnectionForm(f, current, Resolve);
    EXPECT_FALSE(r.ok) << c.text;
    EXPECT_EQ(r.caption, c.caption);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.field, c.field) << c.text;
  }

  // Without the proxy only the use flag changes; its fields are not checked.
  ConnectionForm off = Form();
  // With the proxy on, this port and this address would each be refused.
  off.useProxy = false;
  off.proxyPort = "0";
  off.proxyAddress = "";
  // ADD_FAILURE is used because the lambda returns a value: the fatal FAIL needs a function
  // returning void.
  const auto r = CheckConnectionForm(off, current, [](const std::string&) -> std::uint32_t {
    ADD_FAILURE() << "no lookup without the proxy";
    return 0;
  });
  ASSERT_TRUE(r.ok);
  EXPECT_FALSE(r.proxy.GetUseProxy());
  // Address and port come from the current settings, not from the empty address and zero port in
  // the form.
  EXPECT_EQ(r.proxy.GetAddressText(), "1.2.3.4");
  EXPECT_EQ(r.proxy.GetPort(), 80);
}

// A server is an address of four numbers and a port 1..65535: anything
// else is refused with a box that names the field, before the proxy is
// looked up; an address or a port cut short is never taken as empty.
TEST(ConnectionSettings, ServersAreWholeAddressesAndUsablePorts) {
  struct Case {
    const char* address;  // typed into the reserve server's field
    const char* port;
    const char* text;     // the box; null: accepted
    ConnectionField field;
  };
  // The box ends with a hint on how to write the value. The rows leave it out, and the loop adds
  // the one that fits the field.
  const char* const kAddressHow = " Адрес — четыре числа от 0 до 255 через точку, например 192.168.0.1.";
  const char* const kPortHow = " Порт — число от 1 до 65535.";
  const Case cases[] = {
      {"10.0.0.2", "443", nullptr, ConnectionField::None},
      {"0.0.0.1", "1", nullptr, ConnectionField::None},
      {"255.255.255.254", "65535", nullptr, ConnectionField::None},
      {"43", "443", "Неправильный адрес дополнительного сервера: «43».", ConnectionField::ReserveAddress},
      {"10.0.0", "443", "Неправильный адрес дополнительного сервера: «10.0.0».", ConnectionField::ReserveAddress},
      {"10.0.0.", "443", "Неправильный адрес дополнительного сервера: «10.0.0.».", ConnectionField::ReserveAddress},
      {"10.0.0.256", "443", "Неправильный адрес дополнительного сервера: «10.0.0.256».",
       ConnectionField::ReserveAddress},
      {"1.2.3.4.5", "443", "Неправильный адрес дополнительного сервера: «1.2.3.4.5».", ConnectionField::ReserveAddress},
      {"host.example", "443", "Неправильный адрес дополнительного сервера: «host.example».",
       ConnectionField::ReserveAddress},
      {"", "443", "Не указан адрес дополнительного сервера.", ConnectionField::ReserveAddress},
      {"10.0.0.2", "", "Не указан порт дополнительного сервера.", ConnectionField::ReservePort},
      {"10.0.0.2", "0", "Неправильный номер порта дополнительного сервера: «0».", ConnectionField::ReservePort},
      {"10.0.0.2", "65536", "Неправильный номер порта дополнительного сервера: «65536».",
       ConnectionField::ReservePort},
      {"10.0.0.2", "4x", "Неправильный номер порта дополнительного сервера: «4x».", ConnectionField::ReservePort},
      {"10.0.0.2", "-443", "Неправильный номер порта дополнительного сервера: «-443».", ConnectionField::ReservePort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " port " + c.port);
    ConnectionForm f = Form();
    // The main server stays valid, so a refusal here is about the reserve server.
    f.reserveAddress = c.address;
    f.reservePort = c.port;
    // The form's proxy is on and its name can be found, so a lookup would happen if the check got
    // that far. The flag staying false proves that the servers are judged first.
    bool looked = false;
    const auto r = CheckConnectionForm(f, ProxySettings(), [&looked](const std::string& host) {
      looked = true;
      return Resolve(host);
    });
    if (!c.text) {
      ASSERT_TRUE(r.ok) << r.text;
      // Index 1 is the reserve server, index 0 the main one.
      EXPECT_EQ(r.servers.addresses[1], c.address);
      EXPECT_EQ(r.servers.ports[1], static_cast<std::uint32_t>(std::stoul(c.port)));
      EXPECT_EQ(r.servers.addresses[0], "10.0.0.1");
      continue;
    }
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.caption, "Настройка соединения");
    EXPECT_EQ(r.text, std::string(c.text) + (c.field == ConnectionField::ReservePort ? kPortHow : kAddressHow));
    EXPECT_EQ(r.field, c.field);
    EXPECT_FALSE(looked) << "the proxy is looked up only for a form whose servers are good";
  }
  // The main server is checked first, with its own words.
  ConnectionForm both = Form();
  both.mainAddress = "1.2";
  both.reserveAddress = "";
  const auto r = CheckConnectionForm(both, ProxySettings(), Resolve);
  EXPECT_EQ(r.field, ConnectionField::MainAddress);
  EXPECT_EQ(r.text, std::string("Неправильный адрес основного сервера: «1.2».") + kAddressHow);
  // The main address is now good, but its port is 0 and the reserve address is still empty. The
  // answer names the main port, so both main fields are checked before the reserve ones.
  both.mainAddress = "1.2.3.4";
  both.mainPort = "0";
  EXPECT_EQ(CheckConnectionForm(both, ProxySettings(), Resolve).field, ConnectionField::MainPort);
}

TEST(ConnectionSettings, DesktopProxyFromTheEnvironment) {
  testsupport::TempDir dir;
  // Points the registry store into a fresh directory, so that settings kept on the machine do not
  // decide the result. It is declared after the directory and therefore goes first.
  testsupport::ScopedEnv store("CORVANT_REGISTRY", (dir.path() / "registry").string());
  {
    // An empty variable counts as no proxy. The block ends this setting before the next one is
    // made.
    testsupport::ScopedEnv proxy("http_proxy", "");
    EXPECT_FALSE(ReadDesktopProxy());
  }
  testsupport::ScopedEnv proxy("http_proxy", "http://h:8080");
  const auto p = ReadDesktopProxy();
  // Asserted rather than expected, because the lines below dereference the result.
  ASSERT_TRUE(p);
  EXPECT_EQ(p->host, "h");
  EXPECT_EQ(p->port, 8080);
}
