#pragma once
// ProxySettings: the HTTP proxy that connections to the trading server and
// the downloads go through when its use flag is on. One global value, filled
// from the settings file and the connection settings dialog; readers take a
// copy (Current), so a change never tears a value another thread is using.
//
// The address helpers convert between dotted texts, host names and 32-bit
// addresses in host byte order.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/http_fetcher.h"

class ProxySettings {
 public:
  // A copy of the global settings; SetCurrent replaces them.
  static ProxySettings Current();
  static void SetCurrent(const ProxySettings& settings);

  std::uint32_t GetAddress() const { return m_address; }
  std::uint16_t GetPort() const { return m_port; }
  const std::string& GetLogin() const { return m_login; }
  const std::string& GetPassword() const { return m_password; }  // never logged
  bool GetUseProxy() const { return m_useProxy; }

  void SetAddress(std::uint32_t address) { m_address = address; }
  void SetPort(std::uint16_t port) { m_port = port; }
  void SetLogin(std::string login) { m_login = std::move(login); }
  void SetPassword(std::string password) { m_password = std::move(password); }
  void SetUseProxy(bool use) { m_useProxy = use; }

  // The proxy's address in dotted form.
  std::string GetAddressText() const;
  // The same proxy as the download client takes it.
  HttpProxy GetHttpProxy() const;

 private:
  std::uint32_t m_address = 0;  // host byte order; 0 when not set
  std::uint16_t m_port = 0;
  std::string m_login;
  std::string m_password;
  bool m_useProxy = false;
};

// The dotted text "a.b.c.d" as a host-order address; 0xFFFFFFFF for
// anything else.
std::uint32_t TextToHostAddress(const std::string& dotted);
// A dotted text, else the first IPv4 address of the host name; 0xFFFFFFFF
// when neither works.
std::uint32_t ResolveHostAddress(const std::string& text);
// The same, ended by `cancelled` (0xFFFFFFFF then): platform::net::ResolveIPv4.
std::uint32_t ResolveHostAddress(const std::string& text, const std::function<bool()>& cancelled);
// "a.b.c.d".
std::string HostAddressToText(std::uint32_t address);
