/*
 * Checks the connection form and reads the desktop's proxy setting. CheckConnectionForm runs
 * CheckServer for the main and then the reserve server, then looks at the proxy, and returns at
 * the first refusal, so the trader sees one fault at a time. Good values gather in a local
 * ConnectionCheck that is returned only when everything passed. A refusal is a fresh object from
 * Refused, so it carries no half-checked settings. ReadDesktopProxy stands apart and takes its
 * values from the registry layer.
 */
#include "shell/core/connection_settings.h"

#include "foundation/localized_text.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"

namespace {

// A port number 0..65535 as typed; nullopt otherwise.
std::optional<std::uint32_t> Port(const std::string& text) {
  const auto value = platform::text::ParseInt(text);
  // 0 passes here, and both callers refuse it themselves. "70000" or text that is no number gives
  // nullopt.
  if (!value || *value < 0 || *value > 65535) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

// ok keeps its default of false, which is what marks the result as a refusal.
ConnectionCheck Refused(std::string caption, std::string text, ConnectionField field) {
  ConnectionCheck c;
  c.caption = std::move(caption);
  c.text = std::move(text);
  c.field = field;
  return c;
}

std::string WrongPort() { return LocalizedText("Неправильный номер порта", "Wrong Port Number"); }

// One server's address and port, or the refusal that names the field.
struct ServerNames {
  // Both names must fit straight after words like "Wrong address of ", since WhatIsWrong joins
  // them without changing a letter.
  const char* ru;  // "основного сервера"
  const char* en;  // "the main server"
  ConnectionField address, port;
};

// "Неправильный адрес основного сервера: «43»." or, for an empty field,
// "Не указан адрес основного сервера."
std::string WhatIsWrong(const std::string& typed, const ServerNames& server, const char* wrongRu,
                        const char* missingRu, const char* wrongEn, const char* missingEn) {
  // The field's name and the typed text go into one sentence: port "70000" gives 'Wrong port
  // number of the main server: "70000".' An empty field has nothing to quote and gets the other
  // wording.
  if (typed.empty())
    return LocalizedText(std::string(missingRu) + server.ru + ".", std::string(missingEn) + server.en + ".");
  return LocalizedText(std::string(wrongRu) + server.ru + ": «" + typed + "».",
                       std::string(wrongEn) + server.en + ": \"" + typed + "\".");
}

std::optional<ConnectionCheck> CheckServer(const std::string& address, const std::string& port,
                                           const ServerNames& server, std::string& dotted, std::uint32_t& number) {
  const std::string caption = LocalizedText("Настройка соединения", "Connection settings");
  const std::uint32_t parsed = TextToHostAddress(address);
  if (parsed == 0xFFFFFFFFu)
    return Refused(caption,
                   WhatIsWrong(address, server, "Неправильный адрес ", "Не указан адрес ", "Wrong address of ",
                               "No address of ") +
                       LocalizedText(" Адрес — четыре числа от 0 до 255 через точку, например 192.168.0.1.",
                                     " An address is four numbers from 0 to 255 with dots between, "
                                     "for example 192.168.0.1."),
                   server.address);
  const auto value = Port(port);
  if (!value || *value == 0)
    return Refused(caption,
                   WhatIsWrong(port, server, "Неправильный номер порта ", "Не указан порт ", "Wrong port number of ",
                               "No port of ") +
                       LocalizedText(" Порт — число от 1 до 65535.", " A port is a number from 1 to 65535."),
                   server.port);
  // The outputs are set only after address and port have both passed. The address is written anew
  // from the parsed number, not copied as typed.
  dotted = HostAddressToText(parsed);
  number = *value;
  return std::nullopt;
}

}  // namespace

ConnectionCheck CheckConnectionForm(const ConnectionForm& form, const ProxySettings& proxy,
                                    const std::function<std::uint32_t(const std::string&)>& resolve) {
  static const ServerNames kMain{"основного сервера", "the main server", ConnectionField::MainAddress,
                                 ConnectionField::MainPort};
  static const ServerNames kReserve{"дополнительного сервера", "the reserve server", ConnectionField::ReserveAddress,
                                    ConnectionField::ReservePort};
  ConnectionCheck c;
  if (auto refused = CheckServer(form.mainAddress, form.mainPort, kMain, c.servers.addresses[0], c.servers.ports[0]))
    return *refused;
  if (auto refused =
          CheckServer(form.reserveAddress, form.reservePort, kReserve, c.servers.addresses[1], c.servers.ports[1]))
    return *refused;
  const std::string proxyCaption = LocalizedText("Прокси", "Proxy");
  // Starting from the current setting keeps the proxy's address, port, login and password when the
  // proxy is switched off; only the use flag changes then.
  c.proxy = proxy;
  if (form.useProxy) {
    const auto port = Port(form.proxyPort);
    // The port comes before the address so that a bad port is refused without calling resolve.
    if (!port || *port == 0) return Refused(proxyCaption, WrongPort(), ConnectionField::ProxyPort);
    const std::uint32_t address = resolve(form.proxyAddress);
    if (address == 0xFFFFFFFFu)
      return Refused(proxyCaption, LocalizedText("Неправильный адрес", "Wrong Address"), ConnectionField::ProxyAddress);
    c.proxy.SetAddress(address);
    // The cast loses nothing, because Port lets through no more than 65535.
    c.proxy.SetPort(static_cast<std::uint16_t>(*port));
    c.proxy.SetLogin(form.proxyLogin);
    c.proxy.SetPassword(form.proxyPassword);
  }
  c.proxy.SetUseProxy(form.useProxy);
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
  // "proxy:8080" gives host "proxy" and port 8080. The number is not checked against the port
  // range here.
  return DesktopProxy{value->substr(0, colon), platform::text::AtoI(value->substr(colon + 1))};
}
