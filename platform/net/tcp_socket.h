#pragma once
// Non-blocking TCP sockets over IPv4: what the server connections, the local
// servers and the tests need. Every socket is non-blocking and close-on-exec;
// sends never raise SIGPIPE (a peer that went away is an error result).
// Errors are errno values (0 for none).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform::net {

enum class IoStatus {
  Ok,          // `bytes` moved (a send may take fewer bytes than offered)
  WouldBlock,  // nothing to read yet, or the send buffer is full
  Closed,      // the peer closed its side and every byte it sent was read
  Failed,      // the socket failed (`error`); it is of no further use
};

struct IoResult {
  IoStatus status = IoStatus::Failed;
  std::size_t bytes = 0;
  int error = 0;
};

class TcpSocket {
 public:
  TcpSocket() = default;
  // Adopts a connected descriptor (from an accept) and makes it non-blocking.
  explicit TcpSocket(int descriptor);
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  // Creates the socket and starts connecting to address:port. 0 when the
  // connect is under way (or already done); else the error, which on
  // loopback is often known at once (ECONNREFUSED).
  int StartConnect(std::uint32_t address, std::uint16_t port);
  // Once the socket polls writable or failed: 0 when it is connected, else
  // the connect's error.
  int ConnectError() const;
  // StartConnect, then waits up to `timeout` for the outcome: 0 when
  // connected, ETIMEDOUT when the time ran out, else the connect's error.
  int Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout);

  IoResult Send(const void* data, std::size_t size);
  IoResult Receive(void* buffer, std::size_t size);

  // Tells the peer that nothing more will be sent (it reads the close after
  // the last byte); receiving goes on.
  void ShutdownSend();
  void Close();
  // Small request/reply exchanges go out at once instead of waiting for the
  // acknowledgement of the previous segment.
  void SetNoDelay(bool on);

  bool IsOpen() const { return m_fd >= 0; }
  int Descriptor() const { return m_fd; }
  std::uint16_t LocalPort() const;

 private:
  int m_fd = -1;
};

// A listening socket for the local servers and the tests.
class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds address:port (port 0 picks a free ephemeral port) and listens.
  // 0 or the error.
  int Listen(std::uint32_t address, std::uint16_t port = 0, int backlog = 64);
  std::uint16_t Port() const;
  // A waiting connection, or nullopt when none is waiting (or on error).
  std::optional<TcpSocket> Accept();
  void Close();
  int Descriptor() const { return m_fd; }

 private:
  int m_fd = -1;
};

}  // namespace platform::net
