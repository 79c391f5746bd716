#include "protocol/server_connection.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <utility>
#include <vector>

#include "foundation/log.h"
#include "platform/net/address.h"
#include "protocol/request_commands.h"
#include "protocol/request_kinds.h"
#include "protocol/response_factory.h"
#include "protocol/wire_constants.h"

namespace {

std::atomic<int> g_connectionCounter{0};

// Bytes read in one step before sends get their turn again.
constexpr std::size_t kMaxReadPerStep = 256 * 1024;

// The standing streams keep their registration; ids from the counter are
// one-shot.
bool IsStandingId(std::uint32_t id) { return id < ServerConnection::kFirstRequestId - 1; }

// The activity listeners of every connection. Never destroyed: connections
// of static owners close during the process's exit.
struct Listeners {
  std::mutex lock;
  std::vector<std::weak_ptr<ServerConnection::ActivityListener>> listeners;  // under lock
};
Listeners& TheListeners() {
  static Listeners* listeners = new Listeners;
  return *listeners;
}

}  // namespace

void ServerConnection::AddActivityListener(const std::shared_ptr<ActivityListener>& listener) {
  if (!listener) return;
  Listeners& all = TheListeners();
  std::lock_guard lock(all.lock);
  std::erase_if(all.listeners, [](const std::weak_ptr<ActivityListener>& l) { return l.expired(); });
  all.listeners.push_back(listener);
}

void ServerConnection::NotifyActivity(Activity what) {
  Listeners& all = TheListeners();
  std::lock_guard lock(all.lock);
  for (const std::weak_ptr<ActivityListener>& weak : all.listeners)
    if (const std::shared_ptr<ActivityListener> listener = weak.lock()) listener->OnActivity(what);
}

void ServerConnection::SetLoggedOn() {
  m_loggedOn = true;
  NotifyActivity();
}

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
  for (std::uint32_t& key : m_idKeys) key = m_probeRandom();
  m_requestCounter = 0;
  m_accumulator.reset(new CIOBuffer);
  m_codec.ResetReceive();
  m_lastReceive = std::chrono::steady_clock::now();
  RestartPace(m_lastReceive);
  m_undecidedFrame = 0;
  m_probeIds = {};
  m_codec.SetReplyCheck([this](std::uint32_t commandId, std::uint32_t requestId) {
    ScopedLock lock(&m_lock);
    return ExpectsReply(commandId, requestId);
  });
  m_codec.SetOwnCheck([this](std::uint32_t commandId, std::uint32_t requestId) {
    ScopedLock lock(&m_lock);
    return IsResponseCommandId(commandId) && (NumberOf(requestId) != 0 || IsProbeId(requestId));
  });
  m_waiters[kRatesStreamId] = Waiter{m_ratesEvent, 0, true, false, kRatesStreamId, 0, nullptr};
  m_waiters[kSysEventsStreamId] = Waiter{m_eventsEvent, 0, true, false, kSysEventsStreamId, 0, nullptr};
  m_connectionNumber = ++g_connectionCounter;
  Log("Server Connection " + std::to_string(m_connectionNumber) + ": connecting to " +
      platform::net::AddressText(address) + ":" + std::to_string(port));
  m_socket.Connect(address, port);
}

int ServerConnection::StepWaitMs() const {
  if (!m_loggedOn) return m_waitTime;
  // Only this thread touches the accumulator and the stall state. Every
  // time ProbeStall acts on is a wake-up here: a logged-on connection that
  // receives nothing else still acts on time.
  const auto due = [](std::chrono::steady_clock::time_point since, int periods = 1) {
    const auto left = std::chrono::milliseconds(periods * kStallProbeMs) -
                      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)) + 1;
  };
  int wait = std::numeric_limits<int>::max();
  if (m_accumulator->GetUsed() > 0) switch (m_stall) {
      case Stall::kNone:
        // A held frame whose bytes all came waits for the probe of its own
        // (below), not for its rest.
        if (!m_codec.UndecidedWhole()) wait = due(m_paceSince);
        break;
      case Stall::kProbed: wait = due(m_stallProbedAt); break;
      case Stall::kTrickling: wait = due(m_stallProbedAt, 2); break;
      case Stall::kDecided: break;
    }
  if (m_undecidedFrame != 0 && !m_undecidedProbed) wait = std::min(wait, due(m_undecidedSince));
  if (m_undecidedFrame != 0 && m_undecidedProbed && !m_undecidedDecided)
    wait = std::min(wait, due(m_undecidedProbedAt));
  return wait;
}

void ServerConnection::Run() {
  switch (m_socket.WaitEvent(StepWaitMs(), m_sendQueue->HasPending(), &m_wake)) {
    case ClientSocket::kReadable:
      OnReadable();
      break;
    case ClientSocket::kConnected:
      m_connectedEvent->Set();
      m_outcomeEvent->Set();
      break;
    case ClientSocket::kNothing:
    case ClientSocket::kClosed:
      break;
  }
  ProbeStall();
  if (!m_socket.IsClosed()) m_socket.Flush(*m_sendQueue);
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

std::uint32_t ServerConnection::Send(const EventHandle& event, CCommand<>* command, bool deleteCommand,
                                    std::uint64_t* block) {
  if (!command) return 0;
  const bool repeatable = IsRepeatableRequest(*command);
  const std::uint32_t commandId = command->GetCommandId();
  ScopedLock lock(&m_lock);
  std::uint32_t id;
  EventHandle target = event;
  if (!event && command->GetCommandId() == cmdRates) {
    id = kRatesStreamId;
    target = m_ratesEvent;
  } else if (const std::uint32_t next = NextRequestId(); next != 0) {
    id = next;
  } else {
    // Every number was given out: a new connection numbers afresh, with
    // nobody still waiting under an old number.
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": every request number used; closing");
    if (deleteCommand) delete command;
    if (event) {
      m_failures[event.get()] = RequestFailure::kNotSent;
      event->Set();
      NotifyActivity();
    }
    RequestStop();
    m_wake.Signal();
    return 0;
  }
  command->SetRequestId(id);
  CIOBuffer* payload = command->Serialize();  // logs its own failure
  if (deleteCommand) delete command;
  if (!payload) return 0;
  // Kept to be asked again should its reply be lost; not a logon, which a
  // second time would be a second logon on the same connection (its caller
  // decides).
  std::shared_ptr<const std::string> kept;
  if (repeatable && event && commandId != cmdLogon)
    kept = std::make_shared<const std::string>(reinterpret_cast<const char*>(payload->GetBuffer()), payload->GetUsed());
  CIOBufferHolder frame(m_codec.Encode(payload));
  if (!frame) return 0;
  if (m_closed) {
    if (event) {
      m_failures[event.get()] = RequestFailure::kNotSent;
      event->Set();
      NotifyActivity();
    }
    return 0;
  }
  if (target) {  // a new request on the event starts clean
    m_failures.erase(target.get());
    m_maybeLost.erase(target.get());
  }
  const std::uint64_t number =
      RegisterRequest(id, target, std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()),
                      repeatable, std::move(kept));
  if (block) *block = number;
  return id;
}

std::uint64_t ServerConnection::RegisterRequest(std::uint32_t requestId, const EventHandle& event, std::string frame,
                                                bool repeatable, std::shared_ptr<const std::string> payload) {
  const std::uint64_t block = m_sendQueue->Push(std::move(frame));
  if (event) m_waiters[requestId] = Waiter{event, block, repeatable, false, requestId, 0, std::move(payload)};
  return block;
}

void ServerConnection::QueueRaw(std::string bytes) {
  ScopedLock lock(&m_lock);
  m_sendQueue->Push(std::move(bytes));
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

bool ServerConnection::WatchLosses(const EventHandle& event) {
  if (!event || IsStream(event)) return false;
  ScopedLock lock(&m_lock);
  bool found = false;
  for (auto& [id, waiter] : m_waiters)
    if (waiter.event == event && !IsStandingId(id)) found = waiter.watchesLosses = true;
  return found;
}

bool ServerConnection::TakeMaybeLost(const EventHandle& event) {
  if (!event) return false;
  ScopedLock lock(&m_lock);
  if (!m_maybeLost.erase(event.get())) return false;
  // A reply or a failure that came since wins: the caller takes it.
  if (m_responses.count(event.get()) || m_failures.count(event.get())) return false;
  event->Reset();
  return true;
}

void ServerConnection::Cancel(const EventHandle& event) {
  if (!event) return;
  ScopedLock lock(&m_lock);
  m_responses.erase(event.get());
  m_failures.erase(event.get());
  m_maybeLost.erase(event.get());
  if (IsStream(event)) return;
  for (auto it = m_waiters.begin(); it != m_waiters.end();)
    it = it->second.event == event ? m_waiters.erase(it) : std::next(it);
}

std::size_t ServerConnection::PendingRequests() const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  std::set<std::uint32_t> groups;
  for (const auto& [id, waiter] : m_waiters)
    if (!IsStandingId(id)) groups.insert(waiter.group);
  return groups.size();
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
  //
  // Read until the socket is empty, so that a reply that came together
  // with the server's close is delivered before the close is acted on; each
  // receive is decoded as it comes, so a waiter hears of its reply (or of a
  // loss that may have been its reply) once the bytes before it are
  // decoded, not after the rest of a long read.
  std::string bytes;
  for (std::size_t taken = 0; taken < kMaxReadPerStep;) {
    bytes.clear();
    if (m_socket.Receive(bytes) != platform::net::IoStatus::Ok || bytes.empty()) break;
    taken += bytes.size();
    OnData(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
}

void ServerConnection::RestartPace(std::chrono::steady_clock::time_point now) {
  m_paceSince = now;
  m_paceBytes = 0;
  m_stall = Stall::kNone;
}

void ServerConnection::OnData(const std::uint8_t* bytes, std::size_t n) {
  const auto now = std::chrono::steady_clock::now();
  // A frame begins, or bytes come after a stall was decided: a stall is
  // timed afresh from here.
  if (m_accumulator->GetUsed() == 0 || m_stall == Stall::kDecided) RestartPace(now);
  m_lastReceive = now;
  m_paceBytes += n;
  if (m_paceBytes >= kStallBytes) RestartPace(now);  // a working line's pace
  if (!m_accumulator->AddData(bytes, static_cast<std::uint32_t>(n))) {
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": out of memory for received bytes; closing");
    m_socket.Close();
    return;
  }
  DecodeReceived();
}

void ServerConnection::DecodeReceived() {
  // A drop that names no request is acted on after the whole replies of
  // these bytes are delivered: their waiters are not the ones that lost.
  bool unnamedDrop = false;
  const std::uint32_t before = m_accumulator->GetUsed();
  for (;;) {
    CIOBuffer* payload = m_codec.Decode(m_accumulator.get());
    if (const FrameLosses losses = m_codec.TakeLosses(); !losses.empty()) {
      ScopedLock lock(&m_lock);
      unnamedDrop = OnLosses(losses) || unnamedDrop;
    }
    if (!payload) break;
    if (payload->GetUsed() < wire::kCommandHeaderSize) {
      // Too short to hold a command: nobody's reply came in it, so nobody
      // is told; it is the line's fault all the same.
      const std::uint32_t size = payload->GetUsed();
      payload->Release();
      m_codec.NoteLineFault();
      ScopedLock lock(&m_lock);
      CountLost();
      m_lossLog.Log("Server Connection " + std::to_string(m_connectionNumber) + ": a frame of " + std::to_string(size) +
                    " bytes, too short for a command, dropped");
      continue;
    }
    ResponseDamage damage;
    CCommand<>* command = ResponseFactory(payload, damage);
    payload->Release();
    if (!command && damage.damaged) m_codec.NoteLineFault();
    ScopedLock lock(&m_lock);
    if (command) {
      OnResponse(command);
    } else if (damage.damaged) {
      if (!damage.why.empty())
        m_unreadLog.Log("Server Connection " + std::to_string(m_connectionNumber) + ": " + damage.why);
      CountLost();
      if (!(damage.named && WakeNamedWaiter(damage.requestId))) unnamedDrop = true;
    }
  }
  // The front frame went (delivered, dropped or cut): the one now in front
  // has a pace and a stall of its own.
  if (m_accumulator->GetUsed() < before) RestartPace(std::chrono::steady_clock::now());
  // A frame held for want of evidence is probed once it stays so.
  if (const std::uint64_t held = m_codec.UndecidedFrame(); held != m_undecidedFrame) {
    m_undecidedFrame = held;
    m_undecidedSince = std::chrono::steady_clock::now();
    m_undecidedProbed = false;
    m_undecidedDecided = false;
  }
  if (!unnamedDrop) return;
  ScopedLock lock(&m_lock);
  WakeWaiters(RequestFailure::kDamaged);
}

bool ServerConnection::ExpectsReply(std::uint32_t commandId, std::uint32_t requestId) const {
  if (!IsResponseCommandId(commandId)) return false;
  if (requestId == kRatesStreamId) return commandId == cmdRates;
  if (requestId == kSysEventsStreamId) return commandId == cmdSysEvents;
  // Any id given out, not only those still awaited: a frame's reading must
  // not turn on whether its waiter gave up meanwhile.
  return NumberOf(requestId) != 0 || IsProbeId(requestId);
}

namespace {

constexpr std::uint32_t kHalfBits = ServerConnection::kRequestIdBits / 2;
constexpr std::uint32_t kHalfMask = (1u << kHalfBits) - 1;

// One round of the request ids' permutation over half an id.
std::uint32_t IdRound(std::uint32_t half, std::uint32_t key) {
  std::uint32_t x = (half ^ key) * 0x9E3779B1u;
  x ^= x >> 15;
  x *= 0x85EBCA77u;
  return (x >> 13) & kHalfMask;
}

}  // namespace

std::uint32_t ServerConnection::IdOf(std::uint32_t number) const {
  // A Feistel network: any keys give a permutation of the numbers.
  std::uint32_t left = number >> kHalfBits, right = number & kHalfMask;
  for (const std::uint32_t key : m_idKeys) {
    const std::uint32_t was = left;
    left = right;
    right = was ^ IdRound(right, key);
  }
  return kFirstRequestId + ((left << kHalfBits) | right);
}

std::uint32_t ServerConnection::NumberOf(std::uint32_t requestId) const {
  if (requestId < kFirstRequestId || requestId - kFirstRequestId >= kRequestIdsPerConnection) return 0;
  const std::uint32_t value = requestId - kFirstRequestId;
  std::uint32_t left = value >> kHalfBits, right = value & kHalfMask;
  for (auto key = m_idKeys.rbegin(); key != m_idKeys.rend(); ++key) {
    const std::uint32_t was = right;
    right = left;
    left = was ^ IdRound(left, *key);
  }
  const std::uint32_t number = (left << kHalfBits) | right;
  return number >= 1 && number <= m_requestCounter ? number : 0;
}

std::uint32_t ServerConnection::NextRequestId() {
  if (m_requestCounter + 1 >= kRequestIdsPerConnection) return 0;
  return IdOf(++m_requestCounter);
}

bool ServerConnection::GaveOut(std::uint32_t requestId) const {
  ScopedLock lock(const_cast<CriticalSection*>(&m_lock));
  return NumberOf(requestId) != 0;
}

bool ServerConnection::IsProbeId(std::uint32_t requestId) const {
  return requestId > kLastRequestId && std::find(m_probeIds.begin(), m_probeIds.end(), requestId) != m_probeIds.end();
}

bool ServerConnection::OnLosses(const FrameLosses& losses) {
  CountLost(losses.unnamed + losses.named.size());
  CountDoubtful(losses.doubtful.size() + losses.doubtfulUnnamed);
  bool unnamed = losses.unnamed > 0;
  for (const FrameLosses::Named& named : losses.named) {
    // The bytes of a cut or mis-moded frame are trusted to name a request
    // only when they read as a reply the server sends to one it was sent.
    const bool stream = (named.requestId == kRatesStreamId && named.commandId == cmdRates) ||
                        (named.requestId == kSysEventsStreamId && named.commandId == cmdSysEvents);
    const bool sound = IsResponseCommandId(named.commandId) && (stream || named.requestId >= kFirstRequestId);
    if (!sound || !WakeNamedWaiter(named.requestId)) unnamed = true;
  }
  // A frame that may never have been one names its waiter without proving
  // anything: a request that changes nothing asks again, one that may have
  // been carried out keeps waiting for its own reply, told it may be lost.
  for (const FrameLosses::Named& named : losses.doubtful)
    if (IsResponseCommandId(named.commandId) && ExpectsReply(named.commandId, named.requestId))
      OnMaybeLostReply(named.requestId, "may have been lost (its frame's bounds are in doubt)");
  return unnamed;
}

void ServerConnection::CountLost(std::uint64_t n) {
  if (n == 0) return;
  m_losses->lost += n;
  for (const auto& sink : m_lossSinks) sink->lost += n;
  NotifyActivity();
}

void ServerConnection::CountDoubtful(std::uint64_t n) {
  if (n == 0) return;
  m_losses->doubtful += n;
  for (const auto& sink : m_lossSinks) sink->doubtful += n;
  NotifyActivity();
}

void ServerConnection::CountReply() {
  ++m_losses->replies;
  for (const auto& sink : m_lossSinks) ++sink->replies;
}

void ServerConnection::ShareLosses(std::vector<std::shared_ptr<LossCounts>> sinks) {
  ScopedLock lock(&m_lock);
  m_lossSinks = std::move(sinks);
  for (const auto& sink : m_lossSinks) {
    sink->lost += m_losses->lost.load();
    sink->doubtful += m_losses->doubtful.load();
    sink->replies += m_losses->replies.load();
  }
}

bool ServerConnection::Reask(std::uint32_t requestId, const char* why) {
  const auto it = m_waiters.find(requestId);
  if (it == m_waiters.end() || !it->second.payload || it->second.reasks >= kMaxReasks || m_closed) return false;
  const std::uint32_t id = NextRequestId();
  if (id == 0) return false;
  Waiter again = it->second;
  std::string bytes = *again.payload;
  std::memcpy(bytes.data() + 4, &id, 4);  // the request id follows the command id
  CIOBufferHolder payload(new CIOBuffer);
  if (!payload->AddData(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) return false;
  CIOBufferHolder frame(m_codec.Encode(payload.release()));
  if (!frame) return false;
  again.block = m_sendQueue->Push(std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()));
  ++again.reasks;
  // The count is the request's, under whichever of its ids a loss names it.
  for (auto& [other, waiter] : m_waiters)
    if (!IsStandingId(other) && waiter.group == again.group && waiter.event == again.event)
      waiter.reasks = again.reasks;
  m_waiters[id] = std::move(again);
  m_lossLog.Log("Server Connection " + std::to_string(m_connectionNumber) + ": the reply to request " +
                std::to_string(requestId) + " " + why + "; asked again as request " + std::to_string(id));
  return true;
}

void ServerConnection::OnMaybeLostReply(std::uint32_t requestId, const char* why) {
  const auto it = m_waiters.find(requestId);
  if (it == m_waiters.end() || IsStandingId(requestId)) return;
  if (it->second.repeatable) {
    if (!Reask(requestId, why)) WakeWaiter(requestId, RequestFailure::kDamaged, why);
  } else if (it->second.watchesLosses) {
    m_maybeLost.insert(it->second.event.get());
    it->second.event->Set();
    NotifyActivity();
  }
}

void ServerConnection::EndGroup(std::uint32_t requestId) {
  const auto found = m_waiters.find(requestId);
  if (found == m_waiters.end() || IsStandingId(requestId)) return;
  const std::uint32_t group = found->second.group;
  const EventHandle event = found->second.event;
  for (auto it = m_waiters.begin(); it != m_waiters.end();)
    it = !IsStandingId(it->first) && it->second.group == group && it->second.event == event ? m_waiters.erase(it)
                                                                                            : std::next(it);
}

void ServerConnection::ProbeStall() {
  // Only the connection's thread touches the accumulator. Before the
  // connect completed, or before a proxy opened its tunnel (its reply is
  // kept apart), the accumulator holds nothing.
  if (m_accumulator->GetUsed() == 0 || !m_connectedEvent->IsSet()) return;
  const auto now = std::chrono::steady_clock::now();
  const auto limit = std::chrono::milliseconds(kStallProbeMs);
  if (m_stall == Stall::kProbed && now - m_stallProbedAt >= limit) {
    if (m_lastReceive <= m_stallProbedAt) {
      // Nothing at all came since the probe for an unfinished frame: the
      // line is at fault, and whoever waits for that frame is told so now.
      m_stall = Stall::kDecided;
      Log("Server Connection " + std::to_string(m_connectionNumber) +
          ": no answer to the probe and nothing more of the unfinished frame");
      m_codec.DecideStalled();
      DecodeReceived();
      return;
    }
    // A few bytes came, too few for a working line; a line that resumes
    // brings the rest in full within one period more.
    m_stall = Stall::kTrickling;
  }
  if (m_stall == Stall::kTrickling && now - m_stallProbedAt >= 2 * limit) {
    m_stall = Stall::kDecided;
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": " + std::to_string(m_paceBytes) +
        " bytes of an unfinished frame in " + std::to_string(2 * kStallProbeMs / 1000) +
        " s since the probe, which stays unanswered: the peer trickles; closing");
    m_socket.Close();
    return;
  }
  if (m_undecidedFrame != 0 && m_undecidedProbed && !m_undecidedDecided && now - m_undecidedProbedAt >= limit) {
    // The probe brought nothing that decides: a server that does not
    // answer it. The frame is judged on what came.
    m_undecidedDecided = true;
    Log("Server Connection " + std::to_string(m_connectionNumber) +
        ": no answer to the probe; a frame not known to be whole is judged on the bytes that came");
    m_codec.DecideHeld(m_undecidedFrame);
    DecodeReceived();
    return;
  }
  // A held frame whose bytes all came waits for evidence, not for its
  // rest: the silence behind it is no stall, and a probe it leaves
  // unanswered does not make its whole bytes a cut frame or the line's fault.
  // Fewer than kStallBytes in the period (RestartPace clears it at that many).
  const bool stalled = m_stall == Stall::kNone && now - m_paceSince >= limit && !m_codec.UndecidedWhole();
  const bool undecided = m_undecidedFrame != 0 && !m_undecidedProbed && now - m_undecidedSince >= limit;
  if (!stalled && !undecided) return;
  const std::size_t trickled = m_paceBytes;
  if (stalled) {
    m_stall = Stall::kProbed;
    m_stallProbedAt = now;
    // The bytes after the probe are counted by themselves.
    m_paceSince = now;
    m_paceBytes = 0;
  }
  if (undecided) {
    m_undecidedProbed = true;
    m_undecidedProbedAt = now;
  }
  ++m_stallProbes;
  const std::string seconds = std::to_string(kStallProbeMs / 1000) + " s";
  Log("Server Connection " + std::to_string(m_connectionNumber) + ": " +
      std::to_string(m_accumulator->GetUsed()) + " bytes of " +
      (!stalled         ? "a frame not yet known to be whole for " + seconds
       : trickled == 0 ? "an unfinished frame and nothing more for " + seconds
                       : "an unfinished frame and only " + std::to_string(trickled) + " bytes in the last " + seconds) +
      "; asking the server for a rate to see whether the line works");
  // Answered by every server, before a logon too (a refusal then); the
  // answer finds no waiter and is deleted on arrival. Its request id is
  // drawn at random above every request's, so that no content written
  // before it can name it and no request ever shares it.
  CCommand<ctRequest, cmdGetRate> probe;
  probe.SetInstrumentId(0);
  std::uint32_t id = 0;
  {
    ScopedLock lock(&m_lock);
    id = std::uniform_int_distribution<std::uint32_t>(kLastRequestId + 1, 0xFFFFFFFFu)(m_probeRandom);
    probe.SetRequestId(id);
    m_probeIds[m_nextProbeId] = id;
    m_nextProbeId = (m_nextProbeId + 1) % m_probeIds.size();
  }
  CIOBuffer* payload = probe.Serialize();  // logs its own failure
  if (!payload) return;
  CIOBufferHolder frame(m_codec.Encode(payload));
  if (!frame) return;
  QueueRaw(std::string(reinterpret_cast<const char*>(frame->GetBuffer()), frame->GetUsed()));
  m_codec.ExpectProbe(id, stalled);
}

bool ServerConnection::WakeNamedWaiter(std::uint32_t requestId) {
  // Pushes and probes need no waking. An id never given out is the mark of
  // a header that was itself damaged: it names nobody for sure.
  if (requestId < kFirstRequestId || IsProbeId(requestId)) return true;
  if (NumberOf(requestId) == 0) return false;
  const auto it = m_waiters.find(requestId);
  // A reply that came damaged: a request that changes nothing is asked
  // again; one that may have been carried out learns it at once.
  if (it != m_waiters.end() && it->second.repeatable && Reask(requestId, "came damaged")) return true;
  WakeWaiter(requestId, RequestFailure::kDamaged, "came damaged");
  return true;
}

void ServerConnection::OnResponse(CCommand<>* command) {
  std::unique_ptr<CCommand<>> owned(command);
  const std::uint32_t id = command->GetRequestId();
  const auto waiter = m_waiters.find(id);
  if (waiter == m_waiters.end()) return;  // nobody waits for it
  CountReply();
  const EventHandle event = waiter->second.event;
  if (!IsStandingId(id)) EndGroup(id);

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
  // The event first: a listener that gathers pushed rates looks at it
  // (after clearing its own mark) before it sleeps, and so sees one or the
  // other.
  event->Set();
  NotifyActivity(event == m_ratesEvent ? Activity::kPushedRates : Activity::kOther);
}

void ServerConnection::MarkClosed() {
  if (!m_closed.exchange(true)) {
    Log("Server Connection " + std::to_string(m_connectionNumber) + ": closed");
    m_socket.Close();
    m_sendQueue->Clear();
  }
  m_closedEvent->Set();
  m_outcomeEvent->Set();
  WakeWaiters(RequestFailure::kClosed);
  OnClosed();
  NotifyActivity();
}

void ServerConnection::WakeWaiters(RequestFailure why) {
  const bool damaged = why == RequestFailure::kDamaged;
  std::size_t woken = 0, asked = 0, kept = 0;
  std::set<std::uint32_t> groups;  // one request asked again once, under any of its ids
  std::vector<std::uint32_t> ids;
  for (const auto& [id, waiter] : m_waiters)
    if (!IsStandingId(id)) ids.push_back(id);
  for (const std::uint32_t id : ids) {
    const auto it = m_waiters.find(id);
    if (it == m_waiters.end()) continue;  // ended with its group
    const Waiter& waiter = it->second;
    if (damaged && !waiter.repeatable) {
      ++kept;
      // The server may have carried it out: it keeps waiting for its own
      // reply, and a waiter that watches learns now that it may not come.
      if (waiter.watchesLosses) {
        m_maybeLost.insert(waiter.event.get());
        waiter.event->Set();
      }
      continue;
    }
    if (damaged) {
      // A request that changes nothing is asked again while it may be.
      if (!groups.insert(waiter.group).second) continue;
      if (Reask(id, "may have been lost (a frame that names no request was lost)")) {
        ++asked;
        continue;
      }
    }
    const bool unsent = why == RequestFailure::kClosed && !m_sendQueue->WentOut(waiter.block);
    m_failures[waiter.event.get()] = unsent ? RequestFailure::kNotSent : why;
    waiter.event->Set();
    EndGroup(id);
    ++woken;
  }
  if (woken || kept) NotifyActivity();
  if (damaged && (woken || asked || kept))
    m_lossLog.Log("Server Connection " + std::to_string(m_connectionNumber) +
                  ": a frame that names no request was lost; " + std::to_string(asked) + " request(s) asked again, " +
                  std::to_string(woken) + " asked too often told at once, " + std::to_string(kept) +
                  " left waiting for their own reply (told it may be lost, where they watch)");
}

void ServerConnection::WakeWaiter(std::uint32_t requestId, RequestFailure why, const char* what) {
  const auto it = m_waiters.find(requestId);
  if (it == m_waiters.end()) return;  // cancelled, or answered already
  m_lossLog.Log("Server Connection " + std::to_string(m_connectionNumber) + ": the reply to request " +
                std::to_string(requestId) + " " + what + "; its waiter told at once");
  m_failures[it->second.event.get()] = why;
  it->second.event->Set();
  EndGroup(requestId);
  NotifyActivity();
}
