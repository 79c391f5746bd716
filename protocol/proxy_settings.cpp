/*
 * Guards one shared settings value with a mutex and maps the address helpers' empty results to a
 * fixed number. Readers work on their own copy, so a change made to it takes effect only through
 * SetCurrent.
 */
#include "protocol/proxy_settings.h"

#include <mutex>

#include "platform/net/address.h"

namespace {

std::mutex g_lock;

ProxySettings& Stored() {
  static ProxySettings settings;
  return settings;
}

constexpr std::uint32_t kNoAddress = 0xFFFFFFFFu;

}  // namespace

ProxySettings ProxySettings::Current() {
  std::lock_guard<std::mutex> guard(g_lock);
  // The returned copy is complete before the guard unlocks, so address, port and login come from
  // the same SetCurrent.
  return Stored();
}

void ProxySettings::SetCurrent(const ProxySettings& settings) {
  std::lock_guard<std::mutex> guard(g_lock);
  Stored() = settings;
}

std::string ProxySettings::GetAddressText() const { return HostAddressToText(m_address); }

HttpProxy ProxySettings::GetHttpProxy() const {
  HttpProxy proxy;
  proxy.use = m_useProxy;
  proxy.address = m_address;
  proxy.port = m_port;
  proxy.login = m_login;
  proxy.password = m_password;
  return proxy;
}

std::uint32_t TextToHostAddress(const std::string& dotted) {
  return platform::net::ParseAddress(dotted).value_or(kNoAddress);
}

std::uint32_t ResolveHostAddress(const std::string& text) {
  return platform::net::ResolveIPv4(text).value_or(kNoAddress);
}

std::uint32_t ResolveHostAddress(const std::string& text, const std::function<bool()>& cancelled) {
  return platform::net::ResolveIPv4(text, cancelled).value_or(kNoAddress);
}

std::string HostAddressToText(std::uint32_t address) { return platform::net::AddressText(address); }
