/*
 * Accepts connections on loopback and takes each through one exchange: read the request head,
 * record it, answer with an error or open a tunnel to the fixed target. The acceptor thread hands
 * sockets to Serve, which calls ReadHead, SendAll and finally Relay. The settings and the recorded
 * heads are shared with the owner's threads under m_lock, and m_stop wakes the waits in ReadHead,
 * SendAll and Relay so that Stop need not sit out their timeouts.
 */
#include "tools/corvant-dealer/server/connect_proxy.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "foundation/base64.h"
#include "platform/net/address.h"
#include "platform/net/socket_wait.h"

namespace dealer {

namespace net = platform::net;
using namespace std::chrono_literals;

namespace {

// Tested before each read, so a head may pass it by one buffer: with 16384 bytes held, another
// 4096 are still read, which makes 20480 the most ever held.
constexpr std::size_t kMaxHead = 16 * 1024;

// The value of a header line in a request head (any case of the name).
std::string HeaderValue(const std::string& head, const std::string& name) {
  // Starting at the first line end skips the request line, which is no header.
  std::size_t start = head.find("\r\n");
  while (start != std::string::npos && start + 2 < head.size()) {
    start += 2;
    const auto end = head.find("\r\n", start);
    // When no further line end exists, `end` is npos; the huge count is cut to the rest of the
    // text, and the loop then stops because `start` becomes npos.
    const std::string line = head.substr(start, end - start);
    const auto colon = line.find(':');
    if (colon != std::string::npos && colon == name.size() &&
        std::equal(name.begin(), name.end(), line.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); })) {
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(value.begin());
      return value;
    }
    start = end;
  }
  return {};
}

}  // namespace

ConnectProxy::ConnectProxy(std::uint32_t targetAddress, std::uint16_t targetPort)
    : m_targetAddress(targetAddress), m_targetPort(targetPort) {}

ConnectProxy::~ConnectProxy() { Stop(); }

bool ConnectProxy::Start(std::uint16_t port) {
  // A second Start while the acceptor runs fails before it touches the listener.
  if (m_acceptor.joinable() || m_listener.Listen(net::kLoopback, port) != 0) return false;
  m_port = m_listener.Port();
  m_acceptor = std::thread([this] { AcceptLoop(); });
  return true;
}

void ConnectProxy::Stop() {
  // The order matters: the signal wakes the waiting threads, and the acceptor is joined before the
  // reap so that no new tunnel can be added to m_serving behind it.
  m_stop.Signal();
  if (m_acceptor.joinable()) m_acceptor.join();
  m_listener.Close();
  m_serving.Reap(true);
}

void ConnectProxy::RequireCredentials(const std::string& login, const std::string& password) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_expectedAuthorization = "Basic " + Base64Encode(login + ":" + password);
}

void ConnectProxy::SetRefusal(std::optional<std::string> statusLine) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_refusal = std::move(statusLine);
}

void ConnectProxy::SetSuccessLine(const std::string& statusLine) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_successLine = statusLine;
}

std::vector<std::string> ConnectProxy::Requests() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_requests;
}

void ConnectProxy::AcceptLoop() {
  AcceptAndServe(m_listener, m_stop, m_serving, [this](net::TcpSocket socket) { Serve(std::move(socket)); });
}

// Returns the head with its blank line and puts whatever followed it into `rest`: "CONNECT h:443
// HTTP/1.0\r\n\r\nabc" leaves "abc" there. Gives nullopt when the head grows too long, the client
// closes or fails, ten seconds pass without data, or the proxy is stopping. The ten seconds run
// anew for every wait, not for the whole head.
std::optional<std::string> ConnectProxy::ReadHead(net::TcpSocket& client, std::string& rest) {
  std::string bytes;
  char buffer[4096];
  std::size_t end;
  while ((end = bytes.find("\r\n\r\n")) == std::string::npos) {
    if (bytes.size() > kMaxHead) return std::nullopt;
    const net::IoResult r = client.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) {
      bytes.append(buffer, r.bytes);
    } else if (r.status == net::IoStatus::WouldBlock) {
      const unsigned events = net::WaitSocket(client, false, &m_stop, 10s);
      if (events == 0 || (events & net::kWoken)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  rest = bytes.substr(end + 4);
  return bytes.substr(0, end + 4);
}

// Send may take only part of the bytes, so this goes on from `sent` until everything is out. False
// means an error, a stop, or ten seconds in which the peer took nothing.
bool ConnectProxy::SendAll(net::TcpSocket& socket, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const net::IoResult r = socket.Send(bytes.data() + sent, bytes.size() - sent);
    if (r.status == net::IoStatus::Ok) {
      sent += r.bytes;
    } else if (r.status == net::IoStatus::WouldBlock) {
      const unsigned events = net::WaitSocket(socket, true, &m_stop, 10s);
      if (events == 0 || (events & net::kWoken)) return false;
    } else {
      return false;
    }
  }
  return true;
}

void ConnectProxy::Serve(net::TcpSocket client) {
  std::string rest;
  const auto head = ReadHead(client, rest);
  if (!head) return;
  std::string expected, successLine;
  std::optional<std::string> refusal;
  {
    // The settings are copied in one go, so the network work below runs without the lock and a
    // setter called meanwhile affects later requests only. The head is recorded before any
    // verdict, so Requests also lists the refused ones.
    std::lock_guard<std::mutex> guard(m_lock);
    m_requests.push_back(*head);
    expected = m_expectedAuthorization;
    refusal = m_refusal;
    successLine = m_successLine;
  }
  if (head->rfind("CONNECT ", 0) != 0) {
    SendAll(client, "HTTP/1.0 405 Method Not Allowed\r\n\r\n");
    return;
  }
  // Tested ahead of the credentials: with both set, the client sees this line and not a 407.
  if (refusal) {
    SendAll(client, *refusal + "\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  if (!expected.empty() && HeaderValue(*head, "Proxy-Authorization") != expected) {
    SendAll(client, "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n\r\n");
    return;
  }
  net::TcpSocket server;
  // The target is reached before the success line goes out, so a client gets a 502 instead of a
  // tunnel that dies at once.
  if (server.Connect(m_targetAddress, m_targetPort, 5s) != 0) {
    SendAll(client, "HTTP/1.0 502 Bad Gateway\r\n\r\n");
    return;
  }
  if (!SendAll(client, successLine + "\r\n\r\n")) return;
  // These bytes have already left the client's socket, so Relay would never see them; they must
  // reach the target ahead of anything it reads.
  if (!rest.empty() && !SendAll(server, rest)) return;
  Relay(client, server);
}

void ConnectProxy::Relay(net::TcpSocket& client, net::TcpSocket& server) {
  net::TcpSocket* sides[2] = {&client, &server};
  char buffer[16384];
  for (;;) {
    pollfd fds[3] = {{client.Descriptor(), POLLIN, 0}, {server.Descriptor(), POLLIN, 0}, {m_stop.Descriptor(), POLLIN, 0}};
    // The timeout only starts another round; an idle tunnel stays open. An interrupted poll is no
    // reason to end it either.
    if (::poll(fds, 3, 1000) < 0 && errno != EINTR) return;
    if (fds[2].revents & POLLIN) return;
    for (int i = 0; i < 2; ++i) {
      // Hang-ups and errors also lead to a Receive, whose status then ends the relay.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      for (;;) {
        const net::IoResult r = sides[i]->Receive(buffer, sizeof buffer);
        if (r.status == net::IoStatus::WouldBlock) break;
        if (r.status != net::IoStatus::Ok) return;  // either side gone: both close
        // `1 - i` is the other side: 0 gives 1 and 1 gives 0. A side that stops taking bytes ends
        // the tunnel through SendAll's timeout.
        if (!SendAll(*sides[1 - i], std::string(buffer, r.bytes))) return;
      }
    }
  }
}

}  // namespace dealer
