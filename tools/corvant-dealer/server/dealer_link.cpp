/*
 * Serves one client connection on a thread of its own: Serve waits for the socket, a wake-up or
 * the nearest timer, reads requests, hands them to the dealer and flushes the send queue. Frames
 * from several threads meet under m_queueLock, where m_waiting mirrors the send queue so that
 * unread bytes can be counted. Queue and QueueReply call Account, judge the backlog, then either
 * Enqueue the frame or give the queue up with Overflow. Logging and Close wait until that lock is
 * released.
 */
#include "tools/corvant-dealer/server/dealer_link.h"

#include <algorithm>
#include <optional>

#include "platform/net/socket_wait.h"
#include "protocol/response_factory.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealer {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kStepMs = 50;
// Bounds one read step, so that a client that keeps sending cannot hold up the timers and the
// flush that follow in the loop.
constexpr std::size_t kMaxReadPerStep = 256 * 1024;
}  // namespace

DealerLink::DealerLink(Dealer& dealer, int number, net::TcpSocket socket)
    : m_dealer(dealer), m_number(number), m_socket(std::move(socket)), m_accumulator(new CIOBuffer) {
  m_socket.SetNoDelay(true);
}

DealerLink::~DealerLink() {
  Close();
  // A std::thread destroyed while joinable ends the program; without the Close before it, this
  // could wait on a loop with no reason to end.
  Join();
}

void DealerLink::Start() {
  m_thread = std::thread([this] {
    Serve();
    m_done = true;
  });
}

void DealerLink::Close() {
  m_closeRequested = true;
  m_wake.Signal();
}

void DealerLink::Join() {
  if (m_thread.joinable()) m_thread.join();
}

// Bytes sent are those queued less those pending. With frames of 100, 50 and 30 queued (180) and
// 70 pending, 110 are sent: the first frame is forgotten and m_doneBytes becomes 100, while the
// second would need 150 and stays.
void DealerLink::Account() {
  const std::size_t sent = m_queuedBytes - m_queue.PendingBytes();
  while (!m_waiting.empty() && m_doneBytes + m_waiting.front().size <= sent) {
    m_doneBytes += m_waiting.front().size;
    if (m_waiting.front().push) m_pushBytes -= m_waiting.front().size;
    m_waiting.pop_front();
  }
}

// Needs Account just before it, so that the head is a frame not yet sent whole. In Account's
// example the head has 150 - 110 = 40 bytes left, so 70 - 40 = 30 wait behind it.
std::size_t DealerLink::BehindHead() const {
  if (m_waiting.empty()) return 0;
  const std::size_t headLeft = m_doneBytes + m_waiting.front().size - (m_queuedBytes - m_queue.PendingBytes());
  return m_queue.PendingBytes() - headLeft;
}

void DealerLink::Enqueue(std::string frame, bool push) {
  if (frame.empty()) return;
  if (m_paused) {
    m_held.emplace_back(std::move(frame), push);
    return;
  }
  m_waiting.push_back({frame.size(), push});
  m_queuedBytes += frame.size();
  if (push) m_pushBytes += frame.size();
  m_queue.Push(std::move(frame));
}

std::string DealerLink::Overflow(const std::string& why) {
  m_overflowed = true;
  // Built before the queue is cleared, so that it reports the bytes that were waiting; the caller
  // logs it after unlocking.
  const std::string line = "connection " + std::to_string(m_number) + ": the client does not read (" +
                           std::to_string(m_queue.PendingBytes()) + " bytes waiting, " + why + "); dropped";
  m_queue.Clear();
  m_waiting.clear();
  m_held.clear();
  m_paused = false;
  m_queuedBytes = m_doneBytes = m_pushBytes = 0;
  return line;
}

void DealerLink::Queue(std::string frame) {
  std::string dropped;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_overflowed) return;
    Account();
    // With 2,000,000 bytes of pushes unread, a push of 97,152 bytes still reaches the limit of
    // 2,097,152 exactly and goes; one byte more drops the client.
    if (m_pushBytes == 0 || m_pushBytes + frame.size() <= kMaxQueuedBytes) {
      Enqueue(std::move(frame), true);
      return;
    }
    dropped = Overflow(std::to_string(m_pushBytes) + " of them pushed");
  }
  m_dealer.Log(dropped);
  Close();
}

// Example with 3 MB behind the head: a 40 KB reply still goes, while a 100 KB one is replaced by
// the refusal. Once even the refusal would pass 8 MB, or there is none, the client is dropped.
void DealerLink::QueueReply(std::string frame, const std::string& refusal) {
  std::string line;
  bool drop = false;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_overflowed) return;
    Account();
    const std::size_t behind = BehindHead();
    // Any reply while little waits; a small one while the client has not
    // fallen too far behind.
    if (behind <= kMaxQueuedBytes || (frame.size() <= kSmallReplyBytes && behind + frame.size() <= kMaxUnreadBytes)) {
      Enqueue(std::move(frame), false);
      return;
    }
    if (behind + refusal.size() <= kMaxUnreadBytes && !refusal.empty()) {
      line = "connection " + std::to_string(m_number) + ": a reply of " + std::to_string(frame.size()) +
             " bytes refused: " + std::to_string(behind) + " bytes wait unread before it";
      Enqueue(refusal, false);
    } else {
      line = Overflow("still asking");
      drop = true;
    }
  }
  m_dealer.Log(line);
  if (drop) Close();
}

void DealerLink::QueuePaused(std::string frame, int ms, bool push) {
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_overflowed) return;
    // The header and half the payload (a frame is never below its header).
    const std::size_t header = std::min<std::size_t>(9, frame.size());
    // A frame of 109 bytes is cut at 9 + 100 / 2 = 59, leaving 50 for after the pause.
    const std::size_t cut = header + (frame.size() - header) / 2;
    std::string rest = frame.substr(cut);
    frame.resize(cut);
    Account();
    // Goes in before m_paused is set, since Enqueue would otherwise hold this half back too.
    Enqueue(std::move(frame), push);
    // What follows waits behind the rest of this frame until the pause ends.
    m_paused = true;
    m_pauseEnd = Clock::now() + std::chrono::milliseconds(ms);
    m_held.emplace_front(std::move(rest), push);
  }
  m_wake.Signal();
}

void DealerLink::EndPause() {
  std::lock_guard<std::mutex> guard(m_queueLock);
  if (!m_paused || Clock::now() < m_pauseEnd) return;
  // Cleared before the loop, or Enqueue would put the frames straight back into m_held; the swap
  // lets the loop walk a list that Enqueue does not touch.
  m_paused = false;
  std::deque<std::pair<std::string, bool>> held;
  held.swap(m_held);
  for (auto& [frame, push] : held) Enqueue(std::move(frame), push);
}

LinkSession DealerLink::Session() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_session;
}

void DealerLink::SetSession(const LinkSession& session) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_session = session;
}

void DealerLink::SetRatesOn() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_session.ratesOn = true;
}

// Takes the earlier of the first delayed reply and the end of a pause, clamped to one step: due in
// 20 ms gives 20, in 500 ms gives 50, overdue gives 0. m_delayed needs no lock, being the thread's
// own.
int DealerLink::NextWaitMs() {
  std::optional<Clock::time_point> next;
  if (!m_delayed.empty()) next = m_delayed.begin()->first;
  {
    std::lock_guard<std::mutex> guard(m_queueLock);
    if (m_paused && (!next || m_pauseEnd < *next)) next = m_pauseEnd;
  }
  if (!next) return kStepMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*next - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, kStepMs));
}

void DealerLink::Serve() {
  while (!m_closeRequested) {
    const unsigned events = net::WaitSocket(m_socket, m_queue.HasPending(), &m_wake,
                                            std::chrono::milliseconds(NextWaitMs()));
    if (events & net::kWoken) m_wake.Drain();
    if (m_closeRequested) break;
    if ((events & (net::kReadable | net::kFailed)) && !ReadAvailable()) break;
    SendDueReplies();
    EndPause();
    if (m_queue.Flush(m_socket) == net::IoStatus::Failed) break;
  }
  // What was queued before a close goes out as far as the socket takes it
  // now, as the bytes a server wrote before it ended do: a stream stopped
  // with the server ends with the last message it logged as pushed.
  if (m_closeRequested) m_queue.Flush(m_socket);
  m_socket.Close();
}

bool DealerLink::ReadAvailable() {
  char buffer[16384];
  std::size_t total = 0;
  bool open = true;
  while (total < kMaxReadPerStep) {
    const net::IoResult r = m_socket.Receive(buffer, sizeof buffer);
    if (r.status == net::IoStatus::Ok) {
      m_accumulator->AddData(buffer, static_cast<std::uint32_t>(r.bytes));
      total += r.bytes;
      continue;
    }
    open = r.status == net::IoStatus::WouldBlock;
    break;
  }
  // Runs even when the peer has closed, so requests that arrived before the end are still handled.
  HandleFrames();
  return open && !m_closeRequested;
}

void DealerLink::HandleFrames() {
  while (CIOBuffer* payload = m_codec.Decode(m_accumulator.get())) {
    std::unique_ptr<CCommand<>> request(RequestFactory(payload));
    payload->Release();
    if (!request) {
      m_dealer.Log("connection " + std::to_string(m_number) + ": unreadable request dropped");
      continue;
    }
    bool close = false;
    int delayMs = 0, pauseMs = 0;
    std::vector<std::string> replies = m_dealer.Handle(*this, *request, close, delayMs, pauseMs);
    if (close) {
      m_closeRequested = true;
      return;
    }
    // The first frame is the reply; the events that follow it go as pushes.
    // A held reply holds nothing but itself: the book changed when the
    // request came, and the events of that change go out at once, as a
    // server's events follow its book, not its answers. (A paused line
    // holds everything behind the reply, events too.)
    const std::string refusal = replies.empty() ? std::string() : Dealer::RefusalFrame(*request);
    for (std::size_t i = 0; i < replies.size(); ++i) {
      if (i > 0)
        Queue(std::move(replies[i]));
      else if (delayMs > 0)
        m_delayed.emplace(Clock::now() + std::chrono::milliseconds(delayMs), Delayed{std::move(replies[i]), refusal});
      else if (pauseMs > 0)
        QueuePaused(std::move(replies[i]), pauseMs, false);
      else
        QueueReply(std::move(replies[i]), refusal);
    }
  }
}

void DealerLink::SendDueReplies() {
  const auto now = Clock::now();
  while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
    Delayed& due = m_delayed.begin()->second;
    QueueReply(std::move(due.frame), due.refusal);
    // Erased last, because `due` refers into this entry.
    m_delayed.erase(m_delayed.begin());
  }
}

}  // namespace dealer
