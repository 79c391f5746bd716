#pragma once
// Bytes waiting to go out on one socket, in the order they were queued. Any
// thread may Push; the socket's own thread calls Flush when the socket has
// room. A send that takes only part of a block keeps the rest at the head of
// the queue, so blocks arrive whole and in order. Push signals the wake-up
// given at construction, so the owning thread sends at once instead of at the
// end of its current wait.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

namespace platform::net {

class SendQueue {
 public:
  explicit SendQueue(const WakeUp* wake = nullptr) : m_wake(wake) {}

  void Push(std::string bytes);
  // Sends what the socket takes now. Ok when everything went or the socket
  // is full (HasPending tells which); Failed when the socket failed, with
  // the error in `error` (the queue then keeps what was not sent).
  IoStatus Flush(TcpSocket& socket, int* error = nullptr);

  bool HasPending() const;
  std::size_t PendingBytes() const;
  void Clear();

 private:
  const WakeUp* m_wake;
  mutable std::mutex m_lock;
  std::deque<std::string> m_blocks;
  std::size_t m_offset = 0;  // bytes of the head block already sent
  std::size_t m_pending = 0;
};

}  // namespace platform::net
