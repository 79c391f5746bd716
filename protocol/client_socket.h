#pragma once
// ClientSocket: the socket of one server connection, with the state the
// connection thread steps through (created, connecting, connected, closed),
// the size of one receive and the times of the last send and receive. It is
// used only by its connection's thread; other threads reach the socket
// through the connection's send queue and wake-up.
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/net/send_queue.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

class ClientSocket {
 public:
  enum State { kStateClosed = 0, kStateCreated = 1, kStateConnecting = 2, kStateConnected = 3 };
  // What one wait saw; at most one per call.
  enum WaitResult { kNothing = 0, kReadable = 1, kConnected = 16, kClosed = 32 };

  explicit ClientSocket(int receiveSize) : m_receiveSize(receiveSize > 0 ? receiveSize : 1024) {}
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  // Starts connecting to address:port (host byte order). A connect that
  // fails at once (a refused loopback port) closes the socket: the next
  // wait reports kClosed.
  void Connect(std::uint32_t address, std::uint16_t port);

  // Waits up to `ms` for the socket (for room to send too when
  // `wantWrite`) or the wake-up, and drains the wake-up. kReadable covers
  // the peer's close as well: the reader sees it after the last bytes.
  WaitResult WaitEvent(int ms, bool wantWrite, const platform::net::WakeUp* wake);

  // Reads at most one receive size of bytes and appends them to `out`. Ok
  // with the bytes read; WouldBlock when nothing is there; Closed or Failed
  // close the socket.
  platform::net::IoStatus Receive(std::string& out);
  // Sends what the socket takes now; a failure closes the socket.
  void Flush(platform::net::SendQueue& queue);

  void Close();
  bool IsClosed() const { return m_state == kStateClosed; }
  State GetState() const { return m_state; }
  int GetReceiveSize() const { return m_receiveSize; }
  std::time_t GetLastSend() const { return m_lastSend; }
  std::time_t GetLastReceive() const { return m_lastReceive; }
  std::time_t GetConnectTime() const { return m_connectTime; }
  // The errno of the connect that failed, 0 otherwise.
  int GetConnectError() const { return m_connectError; }

 private:
  platform::net::TcpSocket m_socket;
  State m_state = kStateCreated;
  int m_receiveSize;
  int m_connectError = 0;
  std::time_t m_lastSend = 0;
  std::time_t m_lastReceive = 0;
  std::time_t m_connectTime = 0;
};
