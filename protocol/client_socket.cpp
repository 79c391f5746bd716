/*
 * Steps one connection's socket through its states. Connect starts the attempt, WaitEvent
 * completes it or reports what can be read, and Receive and Flush move bytes only while connected.
 * Failures in any of these end in Close, after which WaitEvent reports kClosed.
 */
#include "protocol/client_socket.h"

#include <cerrno>
#include <chrono>

#include "platform/net/socket_wait.h"

namespace net = platform::net;

void ClientSocket::Connect(std::uint32_t address, std::uint16_t port) {
  m_connectTime = std::time(nullptr);
  m_connectError = m_socket.StartConnect(address, port);
  if (m_connectError) {
    Close();
    return;
  }
  m_socket.SetNoDelay(true);  // small requests go out at once
  m_state = kStateConnecting;
}

ClientSocket::WaitResult ClientSocket::WaitEvent(int ms, bool wantWrite, const net::WakeUp* wake) {
  if (m_state == kStateClosed) return kClosed;
  const bool connecting = m_state == kStateConnecting;
  // A pending connect signals its end by becoming writable, so that is waited for even when the
  // caller has nothing to send.
  const unsigned events = net::WaitSocket(m_socket, wantWrite || connecting, wake, std::chrono::milliseconds(ms));
  if (wake && (events & net::kWoken)) wake->Drain();
  const unsigned socketEvents = events & (net::kReadable | net::kWritable | net::kFailed);
  if (!socketEvents) return kNothing;
  if (connecting) {
    const int error = m_socket.ConnectError();
    if (error == EINPROGRESS) return kNothing;
    if (error) {
      m_connectError = error;
      Close();
      return kClosed;
    }
    m_state = kStateConnected;
    return kConnected;
  }
  // A failed socket is reported as readable so that the caller goes on to Receive, which meets the
  // error and closes. Room to send alone gives kNothing.
  if (socketEvents & (net::kReadable | net::kFailed)) return kReadable;
  return kNothing;
}

net::IoStatus ClientSocket::Receive(std::string& out) {
  if (m_state != kStateConnected) return net::IoStatus::Failed;
  const std::size_t before = out.size();
  out.resize(before + static_cast<std::size_t>(m_receiveSize));
  const net::IoResult r = m_socket.Receive(out.data() + before, static_cast<std::size_t>(m_receiveSize));
  // Cuts off the unused room. With 100 bytes in out and a receive size of 1024, it grows to 1124;
  // reading 300 leaves 400, and WouldBlock leaves the original 100.
  out.resize(before + (r.status == net::IoStatus::Ok ? r.bytes : 0));
  if (r.status == net::IoStatus::Ok) m_lastReceive = std::time(nullptr);
  if (r.status == net::IoStatus::Closed || r.status == net::IoStatus::Failed) Close();
  return r.status;
}

void ClientSocket::Flush(net::SendQueue& queue) {
  if (m_state != kStateConnected || !queue.HasPending()) return;
  if (queue.Flush(m_socket) == net::IoStatus::Failed) {
    Close();
    return;
  }
  m_lastSend = std::time(nullptr);
}

// The connect error and the times are kept, so they can still be read after closing.
void ClientSocket::Close() {
  m_socket.Close();
  m_state = kStateClosed;
}
