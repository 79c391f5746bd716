#pragma once
// What the connection settings dialog decides, apart from its window: the
// check of its fields on OK and the proxy copied from the desktop's
// setting. Everything is checked before anything is stored, so a refused
// OK (and a Cancel after it) changes nothing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "protocol/proxy_settings.h"
#include "shell/core/app_profile.h"

// The dialog's fields as texts.
struct ConnectionForm {
  std::string mainAddress;     // dotted, from the address controls
  std::string reserveAddress;
  std::string mainPort;        // the port edits
  std::string reservePort;
  bool useProxy = false;
  std::string proxyAddress;    // dotted or a host name
  std::string proxyPort;
  std::string proxyLogin;
  std::string proxyPassword;
};

struct ConnectionCheck {
  bool ok = false;
  // The box of a refusal.
  std::string caption;
  std::string text;
  // Accepted: the new servers and proxy settings.
  ServerSettings servers;
  ProxySettings proxy;
};

// `proxy` is the current setting (kept as it is apart from the use flag
// when the proxy is not used); `resolve` turns the proxy address into an
// IPv4 address (0xFFFFFFFF: unresolved); it is called only when the proxy
// is used and its port is good.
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
