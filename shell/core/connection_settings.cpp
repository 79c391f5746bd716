#include "shell/core/connection_settings.h"

#include "foundation/localized_text.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

// A port number 0..65535 as typed; nullopt otherwise.
std::optional<std::uint32_t> Port(const std::string& text) {
  const auto value = platform::text::ParseInt(text);
  if (!value || *value < 0 || *value > 65535) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

ConnectionCheck Refused(std::string caption, std::string text) {
  ConnectionCheck c;
  c.caption = std::move(caption);
  c.text = std::move(text);
  return c;
}

std::string WrongPort() { return LocalizedText("Неправильный номер порта", "Wrong Port Number"); }

}  // namespace

ConnectionCheck CheckConnectionForm(const ConnectionForm& form, const ProxySettings& proxy,
                                    const std::function<std::uint32_t(const std::string&)>& resolve) {
  const std::string proxyCaption = LocalizedText("Прокси", "Proxy");
  const std::string dialogCaption = LocalizedText("Настройка соединения", "Connection settings");
  ConnectionCheck c;
  c.proxy = proxy;
  if (form.useProxy) {
    const auto port = Port(form.proxyPort);
    if (!port || *port == 0) return Refused(proxyCaption, WrongPort());
    const std::uint32_t address = resolve(form.proxyAddress);
    if (address == 0xFFFFFFFFu)
      return Refused(proxyCaption, LocalizedText("Неправильный адрес", "Wrong Address"));
    c.proxy.SetAddress(address);
    c.proxy.SetPort(static_cast<std::uint16_t>(*port));
    c.proxy.SetLogin(form.proxyLogin);
    c.proxy.SetPassword(form.proxyPassword);
  }
  c.proxy.SetUseProxy(form.useProxy);
  const auto mainPort = Port(form.mainPort);
  const auto reservePort = Port(form.reservePort);
  if (!mainPort || !reservePort) return Refused(dialogCaption, WrongPort());
  c.servers.addresses = {form.mainAddress, form.reserveAddress};
  c.servers.ports = {*mainPort, *reservePort};
  c.ok = true;
  return c;
}

std::optional<DesktopProxy> ReadDesktopProxy() {
  platform::registry::RegistryKey key{std::string(platform::registry::kInternetSettingsKey)};
  if (!key.Open()) return std::nullopt;
  const auto value = key.ReadString(platform::registry::kProxyServerValue, 100);
  if (!value) return std::nullopt;
  const auto colon = value->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return DesktopProxy{value->substr(0, colon), platform::text::AtoI(value->substr(colon + 1))};
}
