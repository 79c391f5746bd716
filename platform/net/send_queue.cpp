/*
 * Keeps numbered blocks in a queue under one mutex and feeds them to a socket as far as it takes
 * them. The offset marks how much of the head block is sent. A number is settled once its block
 * has gone out whole, or has been put among the unsent by a clear or a withdrawal; each of these
 * wakes the waiters.
 */
#include "platform/net/send_queue.h"

#include <algorithm>

namespace platform::net {

std::uint64_t SendQueue::Push(std::string bytes) {
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (bytes.empty()) return m_pushed;
    number = ++m_pushed;
    m_pending += bytes.size();
    m_blocks.push_back(Block{number, std::move(bytes)});
  }
  // Signalled after the lock is released, so that the woken thread does not run straight into it.
  if (m_wake) m_wake->Signal();
  return number;
}

IoStatus SendQueue::Flush(TcpSocket& socket, int* error) {
  std::lock_guard<std::mutex> guard(m_lock);
  while (!m_blocks.empty()) {
    const std::string& head = m_blocks.front().bytes;
    const IoResult r = socket.Send(head.data() + m_offset, head.size() - m_offset);
    // A full socket is no failure: the offset stays for the next call. If 4 bytes of a 10-byte
    // head were taken, that call sends the 6 bytes from offset 4.
    if (r.status == IoStatus::WouldBlock) return IoStatus::Ok;
    if (r.status != IoStatus::Ok) {
      if (error) *error = r.error;
      return IoStatus::Failed;
    }
    m_offset += r.bytes;
    m_pending -= r.bytes;
    if (m_offset == head.size()) {
      m_blocks.pop_front();
      m_offset = 0;
      m_settled.notify_all();
    }
  }
  return IoStatus::Ok;
}

bool SendQueue::HasPending() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return !m_blocks.empty();
}

std::size_t SendQueue::PendingBytes() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pending;
}

void SendQueue::Clear() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The head counts as unsent even when part of it went out.
  for (const Block& block : m_blocks) m_unsent.insert(block.number);
  m_blocks.clear();
  m_offset = 0;
  m_pending = 0;
  m_settled.notify_all();
}

// The caller must hold m_lock. The set is asked first because a withdrawn number may also lie
// below the head's.
bool SendQueue::GoneLocked(std::uint64_t number) const {
  if (number > m_pushed || m_unsent.count(number)) return false;
  // Blocks go out in order: a number below the head's is gone.
  return m_blocks.empty() || number < m_blocks.front().number;
}

bool SendQueue::WentOut(std::uint64_t number) const {
  std::lock_guard<std::mutex> guard(m_lock);
  return GoneLocked(number);
}

bool SendQueue::WaitWentOut(std::uint64_t number, int ms) const {
  std::unique_lock<std::mutex> lock(m_lock);
  // A number not pushed yet ends the wait at once, with false.
  const auto settled = [&] { return GoneLocked(number) || m_unsent.count(number) > 0 || number > m_pushed; };
  if (ms < 0)
    m_settled.wait(lock, settled);
  else
    m_settled.wait_for(lock, std::chrono::milliseconds(ms), settled);
  return GoneLocked(number);
}

bool SendQueue::Withdraw(std::uint64_t number) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_unsent.count(number)) return true;
  const auto it = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) { return b.number == number; });
  if (it == m_blocks.end()) return false;  // gone out already
  if (it == m_blocks.begin() && m_offset > 0) return false;  // begun: its rest must follow
  m_pending -= it->bytes.size();
  m_blocks.erase(it);
  m_unsent.insert(number);
  m_settled.notify_all();
  return true;
}

}  // namespace platform::net
