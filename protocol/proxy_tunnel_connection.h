#pragma once
// ProxyTunnelConnection: a server connection that reaches the trading
// server through an HTTP proxy. It connects to the proxy, asks it with
// "CONNECT <server>:443 HTTP/1.0" (with Basic proxy authorisation when a
// login or password is set) to open a tunnel, and from then on is an
// ordinary server connection on the tunnel.
//
// The proxy's reply is read up to its blank line; any "HTTP/1.x 2xx"
// status line opens the tunnel, and bytes that came after the blank line
// are the server's and go to the frame decoder. Any other reply fails with
// an error box whose caption is the proxy's reply, unless the connection
// was made not to tell (a proxy proven by an earlier logon: its refusal is
// then a server not there yet, and only the log says it).
#include <cstdint>
#include <string>

#include "protocol/proxy_settings.h"
#include "protocol/server_connection.h"

class ProxyTunnelConnection : public ServerConnection {
 public:
  // The tunnel always asks for this port, whatever the server's own port.
  static constexpr std::uint16_t kTunnelPort = 443;
  // A proxy reply head longer than this is not a proxy's.
  static constexpr std::size_t kMaxReplyHead = 16 * 1024;

  // Connects to the proxy of `proxy` and starts the thread; the tunnel is
  // asked for in WaitConnected. `tellRefusal`: a refusal shows the box.
  static std::shared_ptr<ProxyTunnelConnection> Create(const ProxySettings& proxy, std::uint32_t serverAddress,
                                                       int priority = 0, int waitTime = kWaitTime,
                                                       int receiveSize = kTradingReceiveSize,
                                                       bool tellRefusal = true);
  ~ProxyTunnelConnection() override;

  // Connects to the proxy, sends the CONNECT request and waits for the
  // reply, each within `ms`.
  bool WaitConnected(int ms) override;
  // Queues the text's bytes unframed and waits up to `ms` for the proxy's
  // whole reply (or the connection's close); true when it came.
  bool SendRaw(const std::string& text, int ms);

  bool IsTunnelOpen() const;
  // The proxy's reply up to its blank line (or what came before a close).
  std::string GetProxyReply() const;
  // The first line of a reply that did not open the tunnel, printable;
  // empty when the tunnel opened or no reply came.
  std::string Refusal() const;

  // "CONNECT a.b.c.d:443 HTTP/1.0\r\n", then "Proxy-Authorization: Basic
  // <credentials>\r\n" when `credentials` is not empty, then "\r\n".
  static std::string BuildConnectRequest(const std::string& serverText, const std::string& credentials);
  // Base64 of login ":" password in windows-1251; empty when both are empty.
  static std::string Credentials(const std::string& login, const std::string& password);
  // A status line "HTTP/1.<digit> 2<digit><digit>" followed by a blank or
  // the line's end.
  static bool IsSuccessStatus(const std::string& replyHead);

 protected:
  void OnData(const std::uint8_t* bytes, std::size_t n) override;
  void OnClosed() override;

 private:
  ProxyTunnelConnection(const ProxySettings& proxy, std::uint32_t serverAddress, int waitTime, int receiveSize,
                        bool tellRefusal);

  const bool m_tellRefusal;
  std::string m_serverText;
  std::string m_credentials;  // never logged
  EventHandle m_replyEvent;
  std::string m_reply;        // the reply's bytes so far, under the lock
  bool m_replyDone = false;   // under the lock
  bool m_tunnelOpen = false;  // written under the lock, on the connection thread only
};
