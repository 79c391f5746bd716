/*
 * Wraps non-blocking, close-on-exec IPv4 TCP descriptors, for connections and for a listener whose
 * accepted connections become sockets of the same kind. Each object owns at most one descriptor,
 * with -1 for none, and closes it on destruction or before opening a new one. Failures come back
 * as errno values or a status, and addresses and ports are passed in host byte order.
 */
#include "platform/net/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform::net {
namespace {

sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

// Gives 0 when there is no descriptor or the query fails. After a bind to port 0, this is how the
// port the system chose is learnt.
std::uint16_t BoundPort(int fd) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

// Resets the caller's variable, so a second close cannot hit a number the system has since given
// to another file.
void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

TcpSocket::TcpSocket(int descriptor) : m_fd(descriptor) {
  if (m_fd >= 0) {
    const int flags = fcntl(m_fd, F_GETFL, 0);
    fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    fcntl(m_fd, F_SETFD, FD_CLOEXEC);
  }
}

TcpSocket::~TcpSocket() { Close(); }

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

int TcpSocket::StartConnect(std::uint32_t address, std::uint16_t port) {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return errno;
  const sockaddr_in sa = MakeAddress(address, port);
  int rc;
  do {
    rc = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  } while (rc != 0 && errno == EINTR);
  // EINPROGRESS is the usual answer on a non-blocking socket, so 0 here means begun, not
  // connected. ConnectError tells the outcome once the socket is writable.
  if (rc == 0 || errno == EINPROGRESS) return 0;
  return errno;
}

int TcpSocket::ConnectError() const {
  if (m_fd < 0) return EBADF;
  int error = 0;
  socklen_t len = sizeof error;
  // Reading SO_ERROR also clears it, so the caller must keep the value: a second call would not
  // report it again.
  if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  if (error) return error;
  // SO_ERROR is 0 both when connected and while still connecting.
  sockaddr_in peer{};
  socklen_t peer_len = sizeof peer;
  if (getpeername(m_fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0)
    return errno == ENOTCONN ? EINPROGRESS : errno;
  return 0;
}

int TcpSocket::Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout) {
  if (const int error = StartConnect(address, port)) return error;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Worked out anew each round, so that signals do not stretch the time-out. When it runs out,
    // the socket stays open, still connecting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return ETIMEDOUT;
    pollfd p{m_fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0) {
      const int error = ConnectError();
      if (error != EINPROGRESS) return error;
    }
  }
}

IoResult TcpSocket::Send(const void* data, std::size_t size) {
  if (m_fd < 0) return {IoStatus::Failed, 0, EBADF};
  for (;;) {
    // MSG_NOSIGNAL gives EPIPE on a broken connection instead of a SIGPIPE, which by default ends
    // the process. The system may take fewer bytes than asked, so the caller must go on from the
    // count returned.
    const ssize_t n = ::send(m_fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) return {IoStatus::Ok, static_cast<std::size_t>(n), 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0, 0};
    return {IoStatus::Failed, 0, errno};
  }
}

IoResult TcpSocket::Receive(void* buffer, std::size_t size) {
  if (m_fd < 0) return {IoStatus::Failed, 0, EBADF};
  for (;;) {
    const ssize_t n = ::recv(m_fd, buffer, size, 0);
    if (n > 0) return {IoStatus::Ok, static_cast<std::size_t>(n), 0};
    // Zero bytes mean the peer's close only if some were asked for.
    if (n == 0) return size ? IoResult{IoStatus::Closed, 0, 0} : IoResult{IoStatus::Ok, 0, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {IoStatus::WouldBlock, 0, 0};
    return {IoStatus::Failed, 0, errno};
  }
}

void TcpSocket::ShutdownSend() {
  if (m_fd >= 0) ::shutdown(m_fd, SHUT_WR);
}

void TcpSocket::Close() { CloseDescriptor(m_fd); }

void TcpSocket::SetNoDelay(bool on) {
  const int value = on ? 1 : 0;
  if (m_fd >= 0) setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

std::uint16_t TcpSocket::LocalPort() const { return BoundPort(m_fd); }

Listener::~Listener() { Close(); }

int Listener::Listen(std::uint32_t address, std::uint16_t port, int backlog) {
  Close();
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return errno;
  const int reuse = 1;
  // Must come before bind. It lets a restarted listener take its port while old connections on it
  // are still in TIME_WAIT.
  setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  const sockaddr_in sa = MakeAddress(address, port);
  if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_fd, backlog) != 0) {
    const int error = errno;
    Close();
    return error;
  }
  return 0;
}

std::uint16_t Listener::Port() const { return BoundPort(m_fd); }

std::optional<TcpSocket> Listener::Accept() {
  if (m_fd < 0) return std::nullopt;
  for (;;) {
    const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) return TcpSocket(fd);
    // A connection that was aborted while queued is passed over for the next one. The nullopt
    // below covers both an empty queue and a failure.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return std::nullopt;
  }
}

void Listener::Close() { CloseDescriptor(m_fd); }

}  // namespace platform::net
