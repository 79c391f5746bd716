#include "protocol/server_connection.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/log.h"
#include "platform/net/address.h"
#include "protocol/response_factory.h"
#include "protocol/wire_constants.h"

namespace {

std::atomic<int> g_connectionCounter{0};

// Bytes read in one step before sends get their turn again.
constexpr std::size_t kMaxReadPerStep = 256 * 1024;

// The standing streams keep their registration; ids from the counter are
// one-shot.
bool IsStandingId(std::uint32_t id) { return id < ServerConnection::kFirstRequestId - 1; }

}  // namespace

ServerConnection::Ptr ServerConnection::Create(std::uint32_t address, std::uint16_t port, int priority, int waitTime,
                                               int receiveSize) {
  auto* connection = new ServerConnection(waitTime, receiveSize);
  connection->Connect(address, port);
  return Launch(connection, priority);
}

ServerConnection::ServerConnection(int waitTime, int receiveSize)
    : WorkerThread("Server Connection"),
      m_waitTime(waitTime > 0 ? waitTime : kWaitTime),
      m_socket(receiveSize),
      m_accumulator(new CIOBuffer),
      m_connectedEvent(platform::sync::CreateEvent()),
      m_closedEvent(platform::sync::CreateEvent()),
      m_outcomeEvent(platform::sync::CreateEvent()),
      m_ratesEvent(platform::sync::CreateEvent()),
      m_eventsEvent(platform::sync::CreateEvent()) {}

ServerConnection::~ServerConnection() {
  Stop();
  // A worker ended without OnExit (Terminate) still leaves nobody waiting.
  ScopedLock lock(&m_lock);
  MarkClosed();
}

void ServerConnection::Connect(std::uint32_t address, std::uint16_t port) {
  ScopedLock lock(&m_lock);
  m_loggedOn = false;
  m_closed = false;
  m_requestCounter = kFirstRequestId - 1;
  m_accumulator.reset(new CIOBuffer);
  m_waiters[kRatesStreamId] = m_ratesEvent;
  m_waiters[kSysEventsStreamId] = m_eventsEvent;
  m_connectionNumber = ++g_connectionCounter;
  Log("Server Connection " + std::to_string(m_connectionNumber) + ": connecting to " +
      platform::net::AddressText(address) + ":" + std::to_string(port));
  m_lastReceive = std::chrono::steady_clock::now();
  m_socket.Connect(address, port);
}

void ServerConnection::Run() {
  switch (m_socket.WaitEvent(m_waitTime, m_sendQueue.HasPending(), &m_wake)) {
    case ClientSocket::kReadable:
      OnReadable();
      break;
    case ClientSocket::kConnected:
      m_connectedEvent->Set();
      m_outcomeEvent->Set();
      break;
    case ClientSocket::kNothing:
      // The socket had nothing to read at this wait: a frame begun is
      // waiting for bytes that have not come.
      DropStalledFrame();
      break;
    case ClientSocket::kClosed:
      break;
  }
  if (!m_socket.IsClosed()) m_socket.Flush(m_sendQueue);
  if (m_socket.IsClosed()) {
    ScopedLock lock(&m_lock);
    MarkClosed();
    RequestStop();
  }
}

void ServerConnection::OnExit() {
  ScopedLock lock(&m_lock);
  MarkClosed();
}

void ServerConnection::Stop() {
  RequestStop();
  m_wake.Signal();
  WorkerThread::Stop();
}

bool ServerConnection::WaitConnected(int ms) {
  if (!m_outcomeEvent->Wait(ms)) return false;
  if (!m_connectedEvent->IsSet() || m_closedEvent->IsSet()) return false;
  // A peer that accepts and closes at once did not really take us.
  return !m_closedEvent->Wait(100);
}

std::uint32_t ServerConnection::Send(const EventHandle& event, CCommand<>* command, bool deleteCommand) {
  if (!command) return 0;
  ScopedLock lock(&m_lock);
  std::uint32_t id;
  EventHandle target = event;
  if (!event && command->GetCommandId() == cmdRates) {
    id = kRatesStreamId;
    target = m_ratesEvent;
  } else {
    id = ++m_requestCounter;
  }
  command->SetRequestId(id);
  CIOBuffer* payload = command->Serialize();  // logs its own failure
  if (deleteCommand) delete command;
  if (!payload) return 0;
  CIOBufferHolder frame(m_codec.Encode(payload));
  if (!frame) return 0;
  if (m_closed) {
    if (event) {
      m_failures[event.get()] = RequestFailure::kClosed;
      event->Set();
    }
    return 0;
  }
  if (target) m_failures.erase(target.get());  // a new request on the event starts clean
  RegisterRequest(id, target, std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()));
  return id;
}

void ServerConnection::RegisterRequest(std::uint32_t requestId, const EventHandle& event, std::string frame) {
  if (event) m_waiters[requestId] = event;
  m_sendQueue.Push(std::move(frame));
}

void ServerConnection::QueueRaw(std::string bytes) {
  ScopedLock lock(&m_lock);
  m_sendQueue.Push(std::move(bytes));
}

CCommand<>* ServerConnection::TakeResponse(const EventHandle& event) {
  if (!event) return nullptr;
  ScopedLock lock(&m_lock);
  const auto it = m_responses.find(event.get());
  if (it == m_responses.end()) return nullptr;
  CCommand<>* response = it->second.responses.front().release();
  it->second.responses.pop_front();
  if (it->second.responses.empty()) {
    m_responses.erase(it);
    event->Reset();
  }
  return response;
}

RequestFailure ServerConnection::TakeFailure(const EventHandle& event) {
  if (!event) return RequestFailure::kNone;
  ScopedLock lock(&m_lock);
  const auto it = m_failures.find(event.get());
  if (it == m_failures.end()) return RequestFailure::kNone;
  const RequestFailure why = it->second;
  m_failures.erase(it);
  return why;
}

void ServerConnection::Cancel(const EventHandle& event) {
  if (!event) return;
  ScopedLock lock(&m_lock);
  m_responses.erase(event.get());
  m_failures.erase(event.get());
  if (IsStream(event)) return;
  for (auto it = m_waiters.begin(); it != m_waiters.end();)
    it = it->second == event ? m_waiters.erase(it) : std::next(it);
}

std::size_t ServerConnection::PendingRequests() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  std::size_t n = 0;
  for (const auto& [id, event] : m_waiters) n += IsStandingId(id) ? 0 : 1;
  return n;
}

std::size_t ServerConnection::StoredResponses() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  std::size_t n = 0;
  for (const auto& [event, stored] : m_responses) n += stored.responses.size();
  return n;
}

void ServerConnection::OnReadable() {
  // Only this thread touches the socket and the accumulator, so reading and
  // decoding take no lock: a slow or hostile stream never holds up Send,
  // TakeResponse or Cancel, and so never a waiter's time-out.
  std::string bytes;
  // Read until the socket is empty, so that a reply that came together
  // with the server's close is delivered before the close is acted on.
  while (bytes.size() < kMaxReadPerStep) {
    const platform::net::IoStatus status = m_socket.Receive(bytes);
    if (status != platform::net::IoStatus::Ok) break;
  }
  if (bytes.empty()) return;
  m_lastReceive = std::chrono::steady_clock::now();
  OnData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void ServerConnection::OnData(const std::uint8_t* bytes, std::size_t n) {
  if (!m_accumulator->AddData(bytes, static_cast<std::uint32_t>(n))) {
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": out of memory for received bytes; closing");
    m_socket.Close();
    return;
  }
  // A drop that names no request is acted on after the whole replies of
  // this read are delivered: their waiters are not the ones that lost.
  bool unnamedDrop = false;
  for (;;) {
    const std::uint64_t droppedBefore = m_codec.Dropped();
    CIOBuffer* payload = m_codec.Decode(m_accumulator.get());
    unnamedDrop = unnamedDrop || m_codec.Dropped() != droppedBefore;
    if (!payload) break;
    ResponseDamage damage;
    CCommand<>* command = ResponseFactory(payload, damage);
    payload->Release();
    ScopedLock lock(&m_lock);
    if (command)
      OnResponse(command);
    else if (damage.damaged && !(damage.named && WakeNamedWaiter(damage.requestId)))
      unnamedDrop = true;
  }
  if (!unnamedDrop) return;
  ScopedLock lock(&m_lock);
  WakeWaiters(RequestFailure::kDamaged);
}

bool ServerConnection::WakeNamedWaiter(std::uint32_t requestId) {
  // Pushes need no waking. An id never given out is the mark of a header
  // that was itself damaged: it names nobody for sure.
  if (requestId < kFirstRequestId) return true;
  if (requestId > m_requestCounter) return false;
  WakeWaiter(requestId, RequestFailure::kDamaged);
  return true;
}

void ServerConnection::DropStalledFrame() {
  const std::uint32_t held = m_accumulator->GetUsed();
  if (held == 0) return;
  const auto silent = std::chrono::steady_clock::now() - m_lastReceive;
  if (silent < std::chrono::milliseconds(m_frameStallMs.load())) return;
  // Up to three bytes left behind by a dropped stray run, unless they begin
  // a marker, are the tail of what was reported already.
  const std::uint32_t marker = wire::kFrameMarker;
  const bool frameBegun = std::memcmp(m_accumulator->GetBuffer(), &marker, std::min<std::uint32_t>(held, 4)) == 0;
  m_accumulator->Consume(held);
  if (!frameBegun) return;
  Log("Server Connection " + std::to_string(m_connectionNumber) + ": a frame left unfinished for " +
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(silent).count()) + " ms dropped (" +
      std::to_string(held) + " bytes)");
  ScopedLock lock(&m_lock);
  WakeWaiters(RequestFailure::kDamaged);
}

void ServerConnection::OnResponse(CCommand<>* command) {
  std::unique_ptr<CCommand<>> owned(command);
  const std::uint32_t id = command->GetRequestId();
  const auto waiter = m_waiters.find(id);
  if (waiter == m_waiters.end()) return;  // nobody waits for it
  const EventHandle event = waiter->second;
  if (!IsStandingId(id)) m_waiters.erase(waiter);

  Stored& stored = m_responses[event.get()];
  stored.event = event;
  if (IsStream(event)) {
    if (stored.responses.size() >= kMaxQueuedPushes) {
      if (!m_pushOverflowLogged)
        Log("Server Connection " + std::to_string(m_connectionNumber) +
            ": pushed stream not read; dropping its oldest messages");
      m_pushOverflowLogged = true;
      stored.responses.pop_front();
    }
  } else {
    stored.responses.clear();  // an older untaken reply gives way to the newer one
  }
  stored.responses.push_back(std::move(owned));
  event->Set();
}

void ServerConnection::MarkClosed() {
  if (!m_closed.exchange(true)) {
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": closed");
    m_socket.Close();
    m_sendQueue.Clear();
  }
  m_closedEvent->Set();
  m_outcomeEvent->Set();
  WakeWaiters(RequestFailure::kClosed);
  OnClosed();
}

void ServerConnection::WakeWaiters(RequestFailure why) {
  std::size_t woken = 0;
  for (auto it = m_waiters.begin(); it != m_waiters.end();) {
    if (IsStandingId(it->first)) {
      ++it;
      continue;
    }
    m_failures[it->second.get()] = why;
    it->second->Set();
    it = m_waiters.erase(it);
    ++woken;
  }
  if (woken && why == RequestFailure::kDamaged)
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": a reply was lost as damaged; " +
        std::to_string(woken) + " waiting request(s) told at once");
}

void ServerConnection::WakeWaiter(std::uint32_t requestId, RequestFailure why) {
  const auto it = m_waiters.find(requestId);
  if (it == m_waiters.end()) return;  // cancelled, or answered already
  Log("Server Connection " + std::to_string(m_connectionNumber) + ": the reply to request " +
      std::to_string(requestId) + " came damaged; its waiter told at once");
  m_failures[it->second.get()] = why;
  it->second->Set();
  m_waiters.erase(it);
}
