#include "platform/net/send_queue.h"

namespace platform::net {

void SendQueue::Push(std::string bytes) {
  if (bytes.empty()) return;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_pending += bytes.size();
    m_blocks.push_back(std::move(bytes));
  }
  if (m_wake) m_wake->Signal();
}

IoStatus SendQueue::Flush(TcpSocket& socket, int* error) {
  std::lock_guard<std::mutex> guard(m_lock);
  while (!m_blocks.empty()) {
    const std::string& head = m_blocks.front();
    const IoResult r = socket.Send(head.data() + m_offset, head.size() - m_offset);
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
  m_blocks.clear();
  m_offset = 0;
  m_pending = 0;
}

}  // namespace platform::net
