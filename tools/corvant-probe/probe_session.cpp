/*
 * Reads the shared session options, installs the proxy and logs the global session on. LogOn
 * drives the rest: ReadSessionOptions checks the values, puts the proxy into ProxySettings and
 * fills a SessionOptions, then SessionManager connects and logs on with it. Logon is handed
 * LogonInfo::Global(), from which the account lines are printed. The first step that fails ends
 * the sequence with false, and settings already installed by then stay in place.
 */
#include "tools/corvant-probe/probe_session.h"

#include <cstdio>

#include "platform/text/text.h"
#include "protocol/logon_info.h"
#include "protocol/proxy_settings.h"
#include "protocol/session_manager.h"
#include "protocol/session_timeouts.h"

namespace probe {
namespace {

// Any level other than 0 and 1, a negative one included, reads as the least access.
const char* AccessName(int level) {
  switch (level) {
    case 0:
      return "full";
    case 1:
      return "trading";
    default:
      return "view only";
  }
}

// The proxy of --proxy HOST:PORT into the program's proxy settings.
bool UseProxy(const Args& args) {
  const std::string text = Option(args, "--proxy");
  // Without the option the current proxy settings stay untouched, and that counts as success.
  if (text.empty()) return true;
  // Splits at the last colon: "proxyhost:3128" gives host "proxyhost" and port 3128. A text with
  // no colon gets the value that also marks a failed lookup, so the one test below refuses both.
  const auto colon = text.rfind(':');
  const std::uint32_t address = colon == std::string::npos ? 0xFFFFFFFFu : ResolveHostAddress(text.substr(0, colon));
  const auto port = colon == std::string::npos ? std::nullopt : platform::text::ParseInt(text.substr(colon + 1));
  if (address == 0xFFFFFFFFu || !port || *port < 1 || *port > 65535) {
    std::fprintf(stderr, "corvant-probe: --proxy wants HOST:PORT, not '%s'\n", text.c_str());
    return false;
  }
  ProxySettings proxy;
  proxy.SetUseProxy(true);
  proxy.SetAddress(address);
  proxy.SetPort(static_cast<std::uint16_t>(*port));
  proxy.SetLogin(Option(args, "--proxy-user"));
  proxy.SetPassword(Option(args, "--proxy-password"));
  ProxySettings::SetCurrent(proxy);
  return true;
}

}  // namespace

// ReadSessionOptions and UseProxy read the first nine; --wait, --for and --instruments are left to
// the callers.
const std::vector<std::string> kSessionOptions = {"--server",         "--port",    "--login", "--password",
                                                  "--mode",           "--timeout", "--proxy", "--proxy-user",
                                                  "--proxy-password", "--wait",    "--for",   "--instruments"};

bool ReadSessionOptions(const Args& args, SessionOptions& options) {
  const std::string server = Option(args, "--server", "127.0.0.1");
  const long long port = IntOption(args, "--port", 2001);
  const long long timeout = IntOption(args, "--timeout", session_timeouts::kLogin);
  // Checked while still long long, because the later cast to 16 bits would turn 65537 into port 1.
  if (port < 1 || port > 65535 || timeout < 1) {
    std::fprintf(stderr, "corvant-probe: --port wants 1..65535 and --timeout a positive number\n");
    return false;
  }
  // The proxy is in place before the server name is looked up, so it stays installed even when
  // that lookup fails.
  if (!UseProxy(args)) return false;
  options.address = ResolveHostAddress(server);
  if (options.address == 0xFFFFFFFFu) {
    std::printf("server: %s does not resolve\n", server.c_str());
    return false;
  }
  options.port = static_cast<std::uint16_t>(port);
  options.timeoutMs = static_cast<int>(timeout);
  options.login = Option(args, "--login");
  options.password = Option(args, "--password");
  options.mode = static_cast<std::int32_t>(IntOption(args, "--mode", 0));
  return true;
}

bool LogOn(const Args& args) {
  SessionOptions options;
  if (!ReadSessionOptions(args, options)) return false;
  std::printf("server: %s:%u\n", HostAddressToText(options.address).c_str(), options.port);
  SessionManager& session = SessionManager::Global();
  const bool connected = session.SetServer(options.address, options.port, options.timeoutMs);
  std::printf("connected: %s\n", connected ? "yes" : "no");
  if (!connected) return false;
  LogonInfo& info = LogonInfo::Global();
  const bool loggedOn = session.Logon(options.login, options.password, options.mode, &info);
  std::printf("logon: %s\n", loggedOn ? "ok" : "refused");
  if (!loggedOn) return false;
  std::printf("account: %s\nkind: %d\naccess: %d (%s)\n", info.AccountText().c_str(), info.GetAccountKind(),
              info.GetAccessLevel(), AccessName(info.GetAccessLevel()));
  // Pushes the lines out now, so that they are not held in the buffer while the caller goes on,
  // for instance when stdout is a pipe.
  std::fflush(stdout);
  return true;
}

}  // namespace probe
