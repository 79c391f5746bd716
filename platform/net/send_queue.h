#pragma once
// Bytes waiting to go out on one socket, in the order they were queued. Any
// thread may Push; the socket's own thread calls Flush when the socket has
// room. A send that takes only part of a block keeps the rest at the head of
// the queue, so blocks arrive whole and in order. Push signals the wake-up
// given at construction, so the owning thread sends at once instead of at the
// end of its current wait.
//
// Push numbers each block, so that its owner can later ask whether it went
// out whole (WentOut), or take it back while none of it has (Withdraw): a
// peer that got only part of a block cannot read it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "platform/net/tcp_socket.h"
#include "platform/net/wake_up.h"

namespace platform::net {

class SendQueue {
 public:
  explicit SendQueue(const WakeUp* wake = nullptr) : m_wake(wake) {}

  // The block's number (from 1, in the order pushed). An empty block sends
  // nothing and counts as gone out with the block before it.
  std::uint64_t Push(std::string bytes);
  // Sends what the socket takes now. Ok when everything went or the socket
  // is full (HasPending tells which); Failed when the socket failed, with
  // the error in `error` (the queue then keeps what was not sent).
  IoStatus Flush(TcpSocket& socket, int* error = nullptr);

  bool HasPending() const;
  std::size_t PendingBytes() const;
  // Drops every block still queued; a block begun stays unfinished.
  void Clear();
  // The block of that number went out whole.
  bool WentOut(std::uint64_t number) const;
  // Waits up to `ms` (negative: without limit) until the block went out
  // whole or is sure never to (cleared, withdrawn); true when it went out.
  bool WaitWentOut(std::uint64_t number, int ms) const;
  // Takes the block back when none of it went out yet: true when it is
  // now sure never to go out.
  bool Withdraw(std::uint64_t number);

 private:
  const WakeUp* m_wake;
  mutable std::mutex m_lock;
  mutable std::condition_variable m_settled;  // a block went out, was cleared or withdrawn
  struct Block {
    std::uint64_t number;
    std::string bytes;
  };
  std::deque<Block> m_blocks;
  std::size_t m_offset = 0;  // bytes of the head block already sent
  std::size_t m_pending = 0;
  std::uint64_t m_pushed = 0;          // number of the last block pushed
  std::set<std::uint64_t> m_unsent;    // numbers dropped or withdrawn before they went out whole

  bool GoneLocked(std::uint64_t number) const;
};

}  // namespace platform::net
