#pragma once
// What the connection settings dialog decides, apart from its window: the
// check of its fields on OK and the proxy copied from the desktop's
// setting. Everything is checked before anything is stored, so a refused
// OK (and a Cancel after it) changes nothing. A server's address must be
// whole and its port one a connection can use: an address cut short
// ("43") or a port 0 would be saved as no server at all, and the next
// start would find its own settings file without one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/proxy_settings.h"
#include "shell/core/app_profile.h"

// The dialog's fields as texts.
struct ConnectionForm {
  std::string mainAddress;     // as typed into the address controls
  std::string reserveAddress;
  std::string mainPort;        // the port edits
  std::string reservePort;
  bool useProxy = false;
  std::string proxyAddress;    // dotted or a host name
  std::string proxyPort;
  std::string proxyLogin;
  std::string proxyPassword;
};

// The field a refusal is about, where the dialog puts the keyboard back.
enum class ConnectionField { None, MainAddress, MainPort, ReserveAddress, ReservePort, ProxyAddress, ProxyPort };

struct ConnectionCheck {
  bool ok = false;
  // The box of a refusal and the field it is about.
  std::string caption;
  std::string text;
  ConnectionField field = ConnectionField::None;
  // Accepted: the new servers and proxy settings.
  ServerSettings servers;
  ProxySettings proxy;
};

// The fields are checked as they stand on the page, the servers first:
// each address four numbers 0..255 with dots between, each port 1..65535.
// `proxy` is the current setting (kept as it is apart from the use flag
// when the proxy is not used); `resolve` turns the proxy address into an
// IPv4 address (0xFFFFFFFF: unresolved); it is called only when the
// servers are good, the proxy is used and its port is good.
ConnectionCheck CheckConnectionForm(const ConnectionForm& form, const ProxySettings& proxy,
                                    const std::function<std::uint32_t(const std::string&)>& resolve);

// The desktop's proxy ("ProxyServer" of the Internet Settings, at most 100
// bytes): the host before the first ':' and the number after it; nullopt
// when there is none or it has no ':'.
struct DesktopProxy {
  std::string host;
  long long port = 0;
};
std::optional<DesktopProxy> ReadDesktopProxy();
