/*
 * Opens a tunnel through an HTTP proxy and then lets the base connection work over it. Create
 * connects to the proxy's address; WaitConnected queues the CONNECT text and waits on
 * m_replyEvent. OnData gathers bytes in m_reply until the blank line, settles m_tunnelOpen and
 * sets the event, and the woken WaitConnected reads the verdict under m_lock. Once the tunnel is
 * open, incoming bytes skip the reply logic and go straight to ServerConnection::OnData.
 */
#include "protocol/proxy_tunnel_connection.h"

#include <cctype>

#include "foundation/base64.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"

namespace {

// The reply as a caption: its first lines, printable characters only.
std::string CaptionOf(const std::string& reply) {
  std::string caption;
  // The cut counts raw bytes, before carriage returns are dropped, so a caption has at most 256
  // characters.
  for (const char c : reply.substr(0, 256)) {
    if (c == '\r') continue;
    // Without the cast, a byte from 0x80 up could reach isprint as a negative value, which is
    // undefined.
    caption += (c == '\n' || std::isprint(static_cast<unsigned char>(c))) ? c : '?';
  }
  while (!caption.empty() && caption.back() == '\n') caption.pop_back();
  return caption;
}

}  // namespace

std::shared_ptr<ProxyTunnelConnection> ProxyTunnelConnection::Create(const ProxySettings& proxy,
                                                                     std::uint32_t serverAddress, int priority,
                                                                     int waitTime, int receiveSize, bool tellRefusal) {
  auto* connection = new ProxyTunnelConnection(proxy, serverAddress, waitTime, receiveSize, tellRefusal);
  // The connection is made to the proxy; serverAddress travels only as text inside the CONNECT
  // request.
  connection->Connect(proxy.GetAddress(), proxy.GetPort());
  return Launch(connection, priority);
}

ProxyTunnelConnection::ProxyTunnelConnection(const ProxySettings& proxy, std::uint32_t serverAddress, int waitTime,
                                             int receiveSize, bool tellRefusal)
    : ServerConnection(waitTime, receiveSize),
      m_tellRefusal(tellRefusal),
      m_serverText(HostAddressToText(serverAddress)),
      m_credentials(Credentials(proxy.GetLogin(), proxy.GetPassword())),
      m_replyEvent(platform::sync::CreateEvent(false)) {}

// Stop is called here, while m_reply and m_replyEvent still exist and virtual calls still reach
// this class's OnData and OnClosed; in the base destructor neither would hold.
ProxyTunnelConnection::~ProxyTunnelConnection() { Stop(); }

std::string ProxyTunnelConnection::Credentials(const std::string& login, const std::string& password) {
  if (login.empty() && password.empty()) return {};
  // Login "a" with password "b" gives "a:b", encoded as "YTpi". A login alone keeps its colon.
  return Base64Encode(platform::text::ToCp1251(login + ":" + password));
}

std::string ProxyTunnelConnection::BuildConnectRequest(const std::string& serverText, const std::string& credentials) {
  std::string request = "CONNECT " + serverText + ":" + std::to_string(kTunnelPort) + " HTTP/1.0\r\n";
  if (!credentials.empty()) request += "Proxy-Authorization: Basic " + credentials + "\r\n";
  return request + "\r\n";
}

bool ProxyTunnelConnection::IsSuccessStatus(const std::string& replyHead) {
  const auto digit = [&](std::size_t i) { return i < replyHead.size() && std::isdigit(static_cast<unsigned char>(replyHead[i])); };
  // In "HTTP/1.1 200 OK" the minor version is at index 7, the blank at 8 and the code at 9 to 11;
  // the length test keeps those indexes inside the string.
  if (replyHead.compare(0, 7, "HTTP/1.") != 0 || !digit(7) || replyHead.size() < 12 || replyHead[8] != ' ')
    return false;
  if (replyHead[9] != '2' || !digit(10) || !digit(11)) return false;
  // The code must end after three digits: "HTTP/1.1 2000" is turned down.
  return replyHead.size() == 12 || replyHead[12] == ' ' || replyHead[12] == '\r' || replyHead[12] == '\n';
}

bool ProxyTunnelConnection::WaitConnected(int ms) {
  // `ms` is spent twice, here and in SendRaw, so 5000 can mean a wait of about ten seconds.
  if (!ServerConnection::WaitConnected(ms)) return false;
  if (!SendRaw(BuildConnectRequest(m_serverText, m_credentials), ms)) return false;  // no reply: silent
  std::string reply;
  {
    // The reply is copied out so that the log line and the notice box run without the lock, which
    // OnData needs.
    ScopedLock lock(&m_lock);
    if (m_tunnelOpen) return true;
    reply = m_reply;
  }
  if (reply.empty()) return false;  // closed without a word
  Log("Proxy refused the tunnel: " + CaptionOf(reply.substr(0, reply.find('\n'))) +
      (m_tellRefusal ? "" : " (a proxy this session logged on through: the server is taken as not there yet)"));
  if (!m_tellRefusal) return false;
  platform::ui::ShowNotice(CaptionOf(reply),
                           LocalizedText("Неправильные настройки прокси сервера",
                                         "Unable to build proxy tunnel! Please change your proxy settings"),
                           platform::ui::NoticeKind::Error);
  return false;
}

bool ProxyTunnelConnection::SendRaw(const std::string& text, int ms) {
  QueueRaw(text);
  // OnClosed sets this event too, so true does not mean that the tunnel opened.
  return m_replyEvent->Wait(ms);
}

bool ProxyTunnelConnection::IsTunnelOpen() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  return m_tunnelOpen;
}

std::string ProxyTunnelConnection::GetProxyReply() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  return m_reply;
}

std::string ProxyTunnelConnection::Refusal() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  if (m_tunnelOpen || m_reply.empty()) return {};
  return CaptionOf(m_reply.substr(0, m_reply.find('\n')));
}

void ProxyTunnelConnection::OnData(const std::uint8_t* bytes, std::size_t n) {
  // m_tunnelOpen changes only on this thread, so reading it here needs no
  // lock; the frames behind the reply are decoded outside it.
  if (m_tunnelOpen) {
    ServerConnection::OnData(bytes, n);
    return;
  }
  std::string rest;
  {
    ScopedLock lock(&m_lock);
    if (m_replyDone) return;  // a refused tunnel: nothing more is read
    m_reply.append(reinterpret_cast<const char*>(bytes), n);
    // The search runs over everything gathered so far, so a blank line split between two reads is
    // still found.
    const std::size_t end = m_reply.find("\r\n\r\n");
    if (end == std::string::npos) {
      // At 16384 bytes without a blank line it still waits; one byte more ends the reply as a
      // refusal.
      if (m_reply.size() <= kMaxReplyHead) return;
      m_reply.resize(kMaxReplyHead);
      m_replyDone = true;
      m_replyEvent->Set();
      return;
    }
    // The server's first bytes may have come in the same read as the reply.
    rest = m_reply.substr(end + 4);
    // For "HTTP/1.0 200 OK" and its blank line, `end` is 15, so 19 bytes stay as the reply and the
    // remainder is the server's.
    m_reply.resize(end + 4);
    m_replyDone = true;
    m_tunnelOpen = IsSuccessStatus(m_reply);
  }
  if (m_tunnelOpen && !rest.empty())
    ServerConnection::OnData(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
  // Set comes after m_tunnelOpen is written, so a woken waiter finds the final verdict.
  m_replyEvent->Set();
}

void ProxyTunnelConnection::OnClosed() {
  // Wakes a waiter before its time-out. Bytes of an unfinished reply stay in m_reply and are then
  // reported as a refusal.
  m_replyDone = true;
  m_replyEvent->Set();
}
