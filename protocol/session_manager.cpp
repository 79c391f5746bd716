/*
 * Routes each request to one of two server connections, a trading one and a data one, and sets up,
 * logs on and replaces them as requests need them. SendOn does this under m_lock, which its
 * holders enter again in the methods they call, so it must stay re-entrant; queueing and waiting
 * for replies happen outside it. Request ties the sequence together: it sends, waits against one
 * deadline, and turns the outcome into a response or a failure kept per thread. A connect or logon
 * holds m_lock while it waits, so AbandonSetUp and LastProxyRefusal use small locks of their own.
 */
#include "protocol/session_manager.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "foundation/log.h"
#include "platform/ui/server_waits.h"
#include "protocol/proxy_settings.h"
#include "protocol/proxy_tunnel_connection.h"

namespace {

// The numbered queries that travel on the trading connection.
constexpr std::array<std::uint32_t, 13> kTradingQueries = {46,  47,  89,  111, 119,  121,  122,
                                                           124, 129, 131, 1001, 1002, 1003};

constexpr int kConnectionPriority = 0;

// Logons of every session of the process, so that no two share a number.
std::atomic<std::uint64_t> g_logonSerials{0};

// What a wait is for, as its report names it.
std::string RequestName(const CCommand<>* command) {
  // Request names its wait before SendOn turns a null command away, so null has to be handled
  // here.
  if (!command) return "a request";
  if (const auto* query = dynamic_cast<const CCommand<ctRequest, cmdTransparent>*>(command))
    return "query " + std::to_string(query->GetQueryNumber());
  return CommandClassName(command->GetType(), command->GetCommandId());
}

}  // namespace

SessionManager& SessionManager::Global() {
  static SessionManager session;
  return session;
}

SessionManager::~SessionManager() {
  ScopedLock lock(&m_lock);
  DeleteConnections();
}

// --- set-up and session ---

bool SessionManager::SetServer(std::uint32_t address, std::uint16_t port, int timeoutMs,
                               const std::atomic<bool>* abandoned) {
  ScopedLock lock(&m_lock);
  DeleteConnections();
  m_address = address;
  m_port = port;
  m_timeout = timeoutMs;
  // CreateConnection reads the caller's flag through this pointer. It is cleared before returning,
  // so that no later set-up reads a flag whose owner may be gone.
  m_abandoned = abandoned;
  const bool connected = EnsureTradingConnection();
  m_abandoned = nullptr;
  return connected;
}

bool SessionManager::SetServerText(const std::string& dotted, std::uint16_t port, int timeoutMs,
                                   const std::atomic<bool>* abandoned) {
  const std::uint32_t address = TextToHostAddress(dotted);
  // All ones marks text that is no address. The check comes before SetServer, which drops both
  // connections first, so a mistyped address leaves the present ones alone.
  if (address == 0xFFFFFFFFu) {
    Log("SessionManager: '" + dotted + "' is not a server address");
    return false;
  }
  return SetServer(address, port, timeoutMs, abandoned);
}

bool SessionManager::Logon(const std::string& login, const std::string& password, std::int32_t mode,
                           LogonInfo* info, const std::atomic<bool>* abandoned) {
  ScopedLock lock(&m_lock);
  // A session already logged on is not switched to another account: the call only says whether the
  // same login, password and mode were given, and leaves `info` unfilled. Changing them takes a
  // Disconnect first.
  if (m_loggedOn) return login == m_login && password == m_password && mode == m_mode;
  m_login = login;
  m_password = password;
  m_mode = mode;
  m_abandoned = abandoned;
  const bool connected = EnsureTradingConnection();
  m_abandoned = nullptr;
  if (!connected) {
    m_lastLogon = LogonResult::NoReply;
    return false;
  }
  // After a failed logon the slot is empty again, so the next attempt connects anew.
  if (LogonConnection(kTradingSlot, info)) m_loggedOn = true;
  return m_loggedOn;
}

void SessionManager::Disconnect() {
  ScopedLock lock(&m_lock);
  // Without a session logon nothing is closed: a connection that SetServer made ready stays for
  // the Logon to come.
  if (!m_loggedOn) return;
  DeleteConnections();
  m_loggedOn = false;
}

bool SessionManager::IsConnected() {
  ScopedLock lock(&m_lock);
  return m_trading && m_trading->IsAlive();
}

std::optional<bool> SessionManager::IsConnectedNow() {
  // A thread that is connecting or logging on holds the lock for as long as its time-outs allow.
  // This answers "not known now" instead of waiting for it, as IsConnected would.
  if (!m_lock.TryEnter()) return std::nullopt;
  const bool connected = m_trading && m_trading->IsAlive();
  m_lock.Leave();
  return connected;
}

void SessionManager::AbandonSetUp() {
  ServerConnection::Ptr connection;
  {
    // m_lock must not be taken here: the set-up to be abandoned holds it until its wait ends, so
    // the cancel would come only after the set-up had finished.
    std::lock_guard<std::mutex> lock(m_setUpLock);
    connection = m_settingUp.lock();
  }
  if (!connection) return;
  if (connection->IsAlive()) {
    Log("SessionManager: the set-up of connection " + std::to_string(connection->GetConnectionNumber()) +
        " is abandoned");
  }
  // Its thread ends within a step and wakes every waiter of the
  // connection. Not joined here: several threads may abandon the same
  // set-up, and the last holder of the connection joins it.
  connection->RequestStop();
}

// --- connections ---

namespace {

// A change in any of the four fields makes it another proxy, which has yet to prove itself.
bool SameProxy(const ProxySettings& a, const ProxySettings& b) {
  return a.GetAddress() == b.GetAddress() && a.GetPort() == b.GetPort() && a.GetLogin() == b.GetLogin() &&
         a.GetPassword() == b.GetPassword();
}

}  // namespace

// The caller holds m_lock, since `ref` is the slot itself and stays in use through the wait. On
// failure the slot is left empty, so the next request for it starts a fresh connect.
bool SessionManager::CreateConnection(Slot slot, int priority, int waitTime, int receiveSize) {
  ServerConnection::Ptr& ref = SlotRef(slot);
  // Read anew for each connection, so changed proxy settings take effect at the next set-up and
  // not on a connection already made.
  const ProxySettings proxy = ProxySettings::Current();
  std::shared_ptr<ProxyTunnelConnection> tunnel;
  if (proxy.GetUseProxy()) {
    // A proxy that carried a logon of this session has shown it is set
    // right: its refusal now is the server not there (a restart, a
    // reconnect's rounds), which a box would only hold up.
    const bool proven = m_provenProxy && SameProxy(*m_provenProxy, proxy);
    ref = tunnel = ProxyTunnelConnection::Create(proxy, m_address, priority, waitTime, receiveSize, !proven);
  } else {
    ref = ServerConnection::Create(m_address, m_port, priority, waitTime, receiveSize);
  }
  // Each loss counts for the session and for the slot, in counters that outlive the connection: 3
  // frames lost on trading and 2 on data give 5, 3 and 2. Those lost before this line are included
  // by ShareLosses.
  ref->ShareLosses({m_losses, slot == kTradingSlot ? m_tradingLosses : m_dataLosses});
  bool abandoned = false;
  if (slot == kTradingSlot) {
    // The connect began when the connection was made: a cancel that came
    // before it was registered here is read under the same lock that
    // AbandonSetUp takes after setting it, so it is never lost.
    std::lock_guard<std::mutex> lock(m_setUpLock);
    m_settingUp = ref;
    abandoned = m_abandoned && m_abandoned->load();
  }
  if (!abandoned) platform::ui::NoteServerWait("a connect to the server");
  const bool connected = !abandoned && ref->WaitConnected(m_timeout);
  if (slot == kTradingSlot) {
    // A success or a direct connect stores an empty text, so the refusal kept is that of the
    // latest trading set-up. It is read from `tunnel` before the slot is emptied below.
    NoteRefusal(tunnel && !connected ? tunnel->Refusal() : std::string());
    if (connected) m_tradingProxy = tunnel ? std::optional<ProxySettings>(proxy) : std::nullopt;
  }
  if (connected) return true;
  if (abandoned) ref->RequestStop();
  ref.reset();
  return false;
}

void SessionManager::NoteRefusal(std::string refusal) {
  if (refusal.size() > kRefusalShown) refusal.resize(kRefusalShown);
  // A lock of its own lets LastProxyRefusal answer while a set-up still holds m_lock.
  std::lock_guard<std::mutex> lock(m_refusalLock);
  m_refusal = std::move(refusal);
}

std::string SessionManager::LastProxyRefusal() const {
  std::lock_guard<std::mutex> lock(m_refusalLock);
  return m_refusal;
}

void SessionManager::CloseDataConnection() {
  ServerConnection::Ptr gone;
  {
    ScopedLock lock(&m_lock);
    // The move empties the slot under the lock, so a request that comes next sets up a new
    // connection while the old one is still being stopped.
    gone = std::move(m_data);
  }
  if (!gone) return;
  Log("SessionManager: data connection " + std::to_string(gone->GetConnectionNumber()) +
      " closed; the next request for it sets one up anew");
  // Let go outside the session lock: the last holder's release stops the
  // thread, which wakes whoever still waits on it.
  gone.reset();
}

// More than a query: a dead connection is dropped from its slot here, which lets the Ensure
// methods replace it. Call it with m_lock held.
bool SessionManager::IsAlive(Slot slot) {
  ServerConnection::Ptr& ref = SlotRef(slot);
  if (!ref) return false;
  if (ref->IsAlive()) return true;
  ref.reset();
  return false;
}

bool SessionManager::CreateTradingConnection() {
  // The logon request carries m_sessionText, so a new trading connection must not send the former
  // session's, and a data connection logged on under that one goes too.
  m_data.reset();
  m_sessionText.clear();
  return CreateConnection(kTradingSlot, kConnectionPriority, ServerConnection::kWaitTime,
                          ServerConnection::kTradingReceiveSize);
}

bool SessionManager::EnsureTradingConnection() {
  ScopedLock lock(&m_lock);
  return IsAlive(kTradingSlot) || CreateTradingConnection();
}

bool SessionManager::EnsureDataConnection() {
  ScopedLock lock(&m_lock);
  return IsAlive(kDataSlot) || CreateConnection(kDataSlot, kConnectionPriority, ServerConnection::kWaitTime,
                                                ServerConnection::kDataReceiveSize);
}

bool SessionManager::LogonConnection(Slot slot, LogonInfo* info) {
  ScopedLock lock(&m_lock);
  ServerConnection::Ptr& ref = SlotRef(slot);
  if (!ref) return false;
  // Makes the call cheap to repeat: SendOn calls it for every request that does not bypass the
  // logon, and only a fresh connection goes through the exchange.
  if (ref->IsLoggedOn()) return true;
  std::unique_ptr<CCommand<>> reply(SendLogon(ref));
  const LogonResult result = TakeLogonReply(reply.get(), m_sessionText, info);
  m_lastLogon = result;
  if (result == LogonResult::NoReply)
    Log("SessionManager: the logon got no sound reply (none in time, a damaged one or a closed connection)");
  if (result == LogonResult::LoggedOn) {
    ref->SetLoggedOn();
    if (slot == kTradingSlot) {
      // Connecting is not enough to prove a proxy; only a logon answered through it is.
      if (m_tradingProxy) m_provenProxy = m_tradingProxy;
      ++m_tradingLogons;
      // Drawn from the counter of the whole process: if two sessions log on in turn, they get 1
      // and 2. Logons of the data connection change neither number.
      m_logonSerial = ++g_logonSerials;
      std::lock_guard<std::mutex> lock(m_setUpLock);
      // From here on AbandonSetUp finds nothing, so a late cancel cannot stop a connection that is
      // logged on.
      m_settingUp.reset();
    }
    return true;
  }
  // A connection that could not be logged on is not kept.
  ref.reset();
  return false;
}

// Talks to the connection directly, because SendOn would itself ask for a logon first. The caller
// owns the reply; null means that nothing was queued, the time ran out, or the event was set
// without a response.
CCommand<>* SessionManager::SendLogon(const ServerConnection::Ptr& connection) {
  platform::ui::NoteServerWait("a logon exchange");
  const EventHandle event = platform::sync::CreateEvent();
  if (!connection->Send(event, BuildLogonRequest(), true)) return nullptr;
  if (!event->Wait(m_timeout)) {
    connection->Cancel(event);
    return nullptr;
  }
  return connection->TakeResponse(event);
}

LogonRequest* SessionManager::BuildLogonRequest() const {
  ScopedLock lock(&m_lock);
  // The leading :: picks the free function; without it the name would find this member.
  return ::BuildLogonRequest(m_login, m_password, m_sessionText, m_mode);
}

void SessionManager::DeleteConnections() {
  ScopedLock lock(&m_lock);
  // Only the slots' references go. A thread that still holds a connection keeps it until it lets
  // go, and m_loggedOn is left for the caller to settle.
  m_data.reset();
  m_trading.reset();
}

// --- traffic ---

bool SessionManager::IsTradingQuery(std::uint32_t queryNumber) {
  return std::find(kTradingQueries.begin(), kTradingQueries.end(), queryNumber) != kTradingQueries.end();
}

// Decides the slot for sending, and again later for finding the connection to cancel or take from,
// so the answer must not change while a request is under way. A numbered query goes by its number:
// 46 is in the table and goes to trading, 48 is not and goes to data.
bool SessionManager::IsTradingCommand(const CCommand<>* command) {
  if (!command) return false;
  switch (command->GetCommandId()) {
    case cmdRates:
    case cmdOrder:
    case cmdQuote:
      return true;
    case cmdTransparent:
      if (const auto* query = dynamic_cast<const CCommand<ctRequest, cmdTransparent>*>(command))
        return IsTradingQuery(query->GetQueryNumber());
      return false;
    default:
      return false;
  }
}

ServerConnection::Ptr SessionManager::SendOn(CCommand<>* command, const EventHandle& event, bool bypassLogon,
                                             std::uint64_t* block) {
  if (!command) return nullptr;
  ServerConnection::Ptr connection;
  {
    ScopedLock lock(&m_lock);
    // Once the session is logged on, a connection lost since is replaced and logged on again below
    // with the stored login, unseen by the caller. With bypassLogon neither the session nor the
    // connection needs a logon.
    if (!bypassLogon && !m_loggedOn) return nullptr;
    const Slot slot = IsTradingCommand(command) ? kTradingSlot : kDataSlot;
    const bool ready = slot == kTradingSlot ? EnsureTradingConnection() : EnsureDataConnection();
    if (!ready) return nullptr;
    if (!bypassLogon && !LogonConnection(slot, nullptr)) return nullptr;
    // The copied reference keeps the connection usable after the lock is released, even if another
    // thread empties the slot.
    connection = SlotRef(slot);
  }
  // Queued outside the session lock: only the connection's own lock is
  // taken for that.
  if (!connection || !connection->Send(event, command, false, block)) return nullptr;
  return connection;
}

bool SessionManager::Send(CCommand<>* command, const EventHandle& event, bool bypassLogon) {
  // True means queued, not that anything has gone out. The command stays the caller's.
  return SendOn(command, event, bypassLogon) != nullptr;
}

namespace {
thread_local RequestFailure t_lastRequestFailure = RequestFailure::kNone;
// The slot the calling thread's last request went to.
thread_local bool t_lastRequestTrading = false;
}  // namespace

RequestFailure SessionManager::LastRequestFailure() { return t_lastRequestFailure; }

// For a caller that finds a reply unusable after Request returned it. Call it on the thread that
// made the request and before its next one, since both the failure and the slot are kept per
// thread.
void SessionManager::NoteDamagedReply() {
  t_lastRequestFailure = RequestFailure::kDamaged;
  ++m_losses->lost;
  ++(t_lastRequestTrading ? m_tradingLosses : m_dataLosses)->lost;
}

// True means that the event was set for an outcome: a response, a failure, or a connection gone.
// False means that the time ran out or `settled` found the matter decided. `left` gives the
// milliseconds remaining, or -1 for no limit.
bool SessionManager::WaitWatched(const EventHandle& event, const std::weak_ptr<ServerConnection>& sentOn,
                                 const RequestWatch& watch, bool lost, const std::function<int()>& left) {
  using Clock = std::chrono::steady_clock;
  const bool polls = watch.settled && watch.everyMs > 0;
  auto nextPoll = Clock::now() + std::chrono::milliseconds(watch.everyMs);
  const auto settled = [&] { return watch.settled && watch.settled(); };
  for (;;) {
    if (lost) {
      lost = false;
      if (watch.maybeLost) watch.maybeLost();
      if (settled()) return false;
      nextPoll = Clock::now() + std::chrono::milliseconds(watch.everyMs);
    }
    int slice = left();
    if (polls) {
      // Rounded up, so that the wait does not end just short of the poll and spin: 0.4 ms gives 1,
      // not 0. With 5000 ms left and a poll due in 800, the slice is 800; without a limit, the
      // poll alone sets it.
      const auto untilPoll = std::chrono::ceil<std::chrono::milliseconds>(nextPoll - Clock::now()).count();
      const int poll = static_cast<int>(std::max<std::chrono::milliseconds::rep>(untilPoll, 0));
      slice = slice < 0 ? poll : std::min(slice, poll);
    }
    if (event->Wait(slice)) {
      const ServerConnection::Ptr connection = sentOn.lock();
      // The event may be set only to tell of a possible loss. Then the request is still registered
      // and the wait goes on; anything else is left for the caller to take.
      if (!connection || !connection->TakeMaybeLost(event)) return true;
      lost = true;
      continue;
    }
    // Comes before the poll, so `settled` is not asked once the time is up. A wait without limit
    // never gives 0 here.
    if (left() == 0) return false;
    if (polls && Clock::now() >= nextPoll) {
      if (settled()) return false;
      nextPoll = Clock::now() + std::chrono::milliseconds(watch.everyMs);
    }
  }
}

CCommand<>* SessionManager::Request(CCommand<>* command, int timeoutMs, bool bypassLogon,
                                   const std::function<void()>& sent, const RequestWatch& watch) {
  platform::ui::NoteServerWait(RequestName(command));
  RequestFailure& why = t_lastRequestFailure;
  why = RequestFailure::kNone;
  t_lastRequestTrading = IsTradingCommand(command);
  const EventHandle event = platform::sync::CreateEvent();
  // Fixed before SendOn, so that connecting and logging on use up the same time: of 5000 ms, a
  // set-up of 1200 leaves 3800 for the reply.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  const auto left = [&]() -> int {
    if (timeoutMs < 0) return -1;
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
  };
  // The wait holds no reference: a connection deleted meanwhile stops its
  // thread, which wakes this wait at once. What went out stays readable.
  std::uint64_t block = 0;
  // Losses on the connection the request goes on (another connection's
  // frames cannot be its answer).
  // (No reference is kept: the wait must not keep a connection alive.)
  const auto losses = [](const ServerConnection& c) { return c.LostFrames() + c.DoubtfulFrames(); };
  int existing = 0;
  std::uint64_t lostAtSend = 0;
  if (const ServerConnection::Ptr before = ExistingConnection(command)) {
    existing = before->GetConnectionNumber();
    lostAtSend = losses(*before);
  }
  std::shared_ptr<const platform::net::SendQueue> ledger;
  std::weak_ptr<ServerConnection> sentOn;
  if (const ServerConnection::Ptr queued = SendOn(command, event, bypassLogon, &block)) {
    sentOn = queued;
    ledger = queued->SendLedger();
  }
  ServerConnection::Ptr connection;
  // No ledger means that nothing was queued: no command, no session logon, a failed set-up, or a
  // connection that refused it.
  if (!ledger) {
    Cancel(command, event);
    why = RequestFailure::kNotSent;
    return nullptr;
  }
  // A loss on its connection between the send and the watch's start
  // counts as one told.
  bool lostBeforeWatch = false;
  if (watch.maybeLost || watch.settled) {
    if (const ServerConnection::Ptr queued = sentOn.lock()) {
      // The request went on another connection than the one counted before, so that count does not
      // apply. If connection 4 had 3 losses and the request went on 5, any loss on 5 counts.
      if (queued->GetConnectionNumber() != existing) lostAtSend = 0;
      // Watch first, compare afterwards: a loss in between may be told twice but is not missed. In
      // the other order it could fall between the two.
      queued->WatchLosses(event);
      lostBeforeWatch = losses(*queued) != lostAtSend;
    }
  }
  // Draws on the same deadline; if the block does not go out whole in time, `sent` is not called.
  if (sent && ledger->WaitWentOut(block, left())) sent();
  const auto unsentOr = [&](RequestFailure failure) {
    return ledger->WentOut(block) ? failure : RequestFailure::kNotSent;
  };
  if (!WaitWatched(event, sentOn, watch, lostBeforeWatch, left)) {
    // A request that has not begun to go out is taken back, so that it
    // cannot reach the server after its caller was told it did not.
    if ((connection = sentOn.lock())) {
      connection->Cancel(event);
      // The two failures promise different things: kNotSent that the server never gets the
      // request, kTimedOut only that no answer came, so it may have been carried out.
      why = connection->Withdraw(block) ? RequestFailure::kNotSent : RequestFailure::kTimedOut;
    } else {
      why = unsentOr(RequestFailure::kTimedOut);
    }
    return nullptr;
  }
  why = RequestFailure::kNone;  // the watch's own requests leave theirs
  connection = sentOn.lock();
  if (!connection) {
    why = unsentOr(RequestFailure::kClosed);
    return nullptr;
  }
  CCommand<>* response = connection->TakeResponse(event);
  if (!response) {
    why = connection->TakeFailure(event);
    // Neither a response nor a reason is stored, so the ledger decides: kClosed if the block went
    // out whole, kNotSent if not.
    if (why == RequestFailure::kNone) why = unsentOr(RequestFailure::kClosed);
    connection->Cancel(event);
  }
  return response;
}

// Returns what the slot holds now, perhaps null or already closed, and sets nothing up. If the
// connection was replaced since the send, TakeResponse and Cancel reach the new one, which does
// not know the event.
ServerConnection::Ptr SessionManager::ExistingConnection(const CCommand<>* command) {
  ScopedLock lock(&m_lock);
  return IsTradingCommand(command) ? m_trading : m_data;
}

CCommand<>* SessionManager::TakeResponse(const CCommand<>* request, const EventHandle& event) {
  const ServerConnection::Ptr connection = ExistingConnection(request);
  return connection ? connection->TakeResponse(event) : nullptr;
}

void SessionManager::Cancel(const CCommand<>* request, const EventHandle& event) {
  if (const ServerConnection::Ptr connection = ExistingConnection(request)) connection->Cancel(event);
}

// --- streams ---

bool SessionManager::WaitRates(int ms) {
  // Without a connection the answer is false at once, not after `ms`, so a caller that loops needs
  // a pause of its own. The reference held here keeps the connection in being during the wait.
  const ServerConnection::Ptr connection = GetConnection(kTradingSlot);
  return connection && connection->WaitRates(ms);
}

bool SessionManager::WaitSysEvents(int ms) {
  const ServerConnection::Ptr connection = GetConnection(kTradingSlot);
  return connection && connection->WaitSysEvents(ms);
}

CCommand<>* SessionManager::TakeRates() {
  const ServerConnection::Ptr connection = GetConnection(kTradingSlot);
  return connection ? connection->TakeRates() : nullptr;
}

CCommand<>* SessionManager::TakeSysEvents() {
  const ServerConnection::Ptr connection = GetConnection(kTradingSlot);
  return connection ? connection->TakeSysEvents() : nullptr;
}

// --- diagnostics ---

std::string SessionManager::GetSessionText() const {
  ScopedLock lock(&m_lock);
  return m_sessionText;
}

std::uint32_t SessionManager::GetServerAddress() const {
  ScopedLock lock(&m_lock);
  return m_address;
}

std::uint16_t SessionManager::GetServerPort() const {
  ScopedLock lock(&m_lock);
  return m_port;
}

ServerConnection::Ptr SessionManager::GetConnection(Slot slot) {
  ScopedLock lock(&m_lock);
  return SlotRef(slot);
}
