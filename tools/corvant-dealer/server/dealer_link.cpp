#include "tools/corvant-dealer/server/dealer_link.h"

#include <algorithm>

#include "platform/net/socket_wait.h"
#include "protocol/response_factory.h"
#include "tools/corvant-dealer/server/dealer.h"

namespace dealer {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kStepMs = 50;
constexpr std::size_t kMaxReadPerStep = 256 * 1024;
}  // namespace

DealerLink::DealerLink(Dealer& dealer, int number, net::TcpSocket socket)
    : m_dealer(dealer), m_number(number), m_socket(std::move(socket)), m_accumulator(new CIOBuffer) {
  m_socket.SetNoDelay(true);
}

DealerLink::~DealerLink() {
  Close();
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

void DealerLink::Queue(std::string frame) {
  if (m_overflowed) return;
  const std::size_t pending = m_queue.PendingBytes();
  if (pending == 0 || pending + frame.size() <= kMaxQueuedBytes) {
    m_queue.Push(std::move(frame));
    return;
  }
  if (m_overflowed.exchange(true)) return;
  m_dealer.Log("connection " + std::to_string(m_number) + ": the client does not read (" + std::to_string(pending) +
               " bytes waiting); dropped");
  m_queue.Clear();
  Close();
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

int DealerLink::NextWaitMs() const {
  if (m_delayed.empty()) return kStepMs;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_delayed.begin()->first - Clock::now());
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
    if (m_queue.Flush(m_socket) == net::IoStatus::Failed) break;
  }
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
    int delayMs = 0;
    std::vector<std::string> replies = m_dealer.Handle(*this, *request, close, delayMs);
    if (close) {
      m_closeRequested = true;
      return;
    }
    for (std::string& frame : replies) {
      if (delayMs > 0)
        m_delayed.emplace(Clock::now() + std::chrono::milliseconds(delayMs), std::move(frame));
      else
        Queue(std::move(frame));
    }
  }
}

void DealerLink::SendDueReplies() {
  const auto now = Clock::now();
  while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
    Queue(std::move(m_delayed.begin()->second));
    m_delayed.erase(m_delayed.begin());
  }
}

}  // namespace dealer
