#include "data/tasks/rates_task.h"

#include <algorithm>
#include <exception>

#include "data/client_data.h"
#include "data/daily_hilo_cache.h"
#include "data/data_manager.h"
#include "data/dde_quote_server.h"
#include "foundation/log.h"
#include "protocol/session_manager.h"

namespace {

bool SameConnection(const std::weak_ptr<ServerConnection>& asked, const ServerConnection::Ptr& current) {
  return !asked.owner_before(current) && !current.owner_before(asked);
}

}  // namespace

RatesTask::RatesTask() : Npp_SchedulerTaskImpl(0, false) {}

bool RatesTask::isDue() const {
  if (executionCount() == 0) return true;
  if (!session().IsLoggedOn()) return false;
  const ServerConnection::Ptr trading = session().GetConnection(SessionManager::kTradingSlot);
  if (!trading || !trading->IsAlive() || !trading->IsLoggedOn()) return false;
  // Asked while the instrument list was awaited, the answer held no price
  // to read: once the list came, the whole table is asked for again.
  return !SameConnection(m_askedOn, trading) || (m_askedUnpriced && !ClientData::instance().Instruments().Awaited());
}

bool RatesTask::execute() {
  m_askedUnpriced = ClientData::instance().Instruments().Awaited();
  const bool sent = Npp_SchedulerTaskImpl::execute();
  // Remembered also after a failed send, so that a connection that refuses
  // is not asked again on every pass; a new connection is asked anew.
  const ServerConnection::Ptr trading = session().GetConnection(SessionManager::kTradingSlot);
  m_askedOn = trading && trading->IsLoggedOn() ? trading : nullptr;
  return sent;
}

bool RatesTask::waitResponse(int milliseconds) {
  applyPendingPrices();
  // Windows owed a telling get it when its time comes, also when no other
  // message arrives by then.
  if (m_windowsDue) {
    const int left = windowsWaitMs();
    if (left <= 0) tellWindows();
    else milliseconds = std::min(milliseconds, left);
  }
  // The messages that came since the last telling are taken when the
  // windows may be told of them, all at once.
  if (holdingMessages()) return false;
  const bool got = Npp_SchedulerTaskImpl::waitResponse(milliseconds);
  if (!got && m_windowsDue && windowsWaitMs() <= 0) tellWindows();
  return got;
}

int RatesTask::msUntilNextPass() const {
  // Messages whose pushes came while they were held (a pass that outlasted
  // the pace) are taken at once when they need be held no longer.
  if (!holdingMessages() && session().WaitRates(0)) return 0;
  if (!m_windowsDue) return kNoDeadline;
  return std::max(windowsWaitMs(), 0);
}

bool RatesTask::holdingMessages() const { return owner() && owner()->WindowsEveryMs() > 0 && windowsWaitMs() > 0; }

int RatesTask::msRatesHeld() const {
  if (!holdingMessages() || !session().WaitRates(0)) return 0;
  return windowsWaitMs();
}

int RatesTask::windowsWaitMs() const {
  const int every = owner() ? owner()->WindowsEveryMs() : 0;
  if (every <= 0 || !m_lastToldMs) return 0;
  const std::uint64_t since = clock().SteadyMs() - *m_lastToldMs;
  return since >= static_cast<std::uint64_t>(every) ? 0 : every - static_cast<int>(since);
}

void RatesTask::tellWindows() {
  if (m_passMessages > 0) sendPassToViews();
  if (owner()) owner()->BroadcastRatesPassEnd();
  m_windowsDue = false;
  m_windowsTold = true;
  m_lastToldMs = clock().SteadyMs();
}

RatesTask::~RatesTask() {
  if (m_mostQueued > 0)
    Log("rates: at most " + std::to_string(m_mostQueued) + " pushed messages waited to be taken by one pass");
}

bool RatesTask::dispatch() {
  // What is queued now and no more, so that a stream arriving as fast as it
  // is taken cannot hold the pass (the count covers every stored reply of
  // the connection, the rates among them).
  const ServerConnection::Ptr trading = session().GetConnection(SessionManager::kTradingSlot);
  const std::size_t queued = std::max<std::size_t>(trading ? trading->StoredResponses() : 0, 1);
  std::vector<std::unique_ptr<CCommand<>>> replies;
  while (replies.size() < queued) {
    CCommand<>* reply = session().TakeRates();
    if (!reply) break;
    replies.emplace_back(reply);
  }
  return dispatchMessages(std::move(replies));
}

bool RatesTask::dispatchReply(CCommand<>* reply) {
  std::vector<std::unique_ptr<CCommand<>>> replies;
  if (reply) replies.emplace_back(reply);
  return dispatchMessages(std::move(replies));
}

bool RatesTask::dispatchMessages(std::vector<std::unique_ptr<CCommand<>>> replies) {
  if (replies.empty()) return Npp_SchedulerTaskImpl::dispatchReply(nullptr);
  // Read without the instrument list the rates have no price (no pip
  // size): nothing of them reaches a table, a chart or a DDE client. They
  // are taken all the same, as what shows the line alive.
  if (ClientData::instance().Instruments().Awaited()) return true;
  m_mostQueued = std::max(m_mostQueued, replies.size());
  // The counters cover the passes since the windows were last told.
  if (m_windowsTold) {
    m_passTicks.clear();
    m_passMessages = 0;
    m_passTables = 0;
    m_windowsTold = false;
  }
  // Each message down the road on its own; the windows wait for the end. A
  // message that cannot be read does not cost the ones after it: the first
  // fault is passed on once the pass is done.
  std::exception_ptr fault;
  const int before = m_passMessages;
  m_inPass = true;
  for (std::unique_ptr<CCommand<>>& reply : replies) {
    try {
      if (Npp_SchedulerTaskImpl::dispatchReply(reply.release())) ++m_passMessages;
    } catch (...) {
      if (!fault) fault = std::current_exception();
    }
  }
  m_inPass = false;
  // The DDE clients are advised once per pass, after its last merge: a
  // pass of fifty messages woke the quote server's thread for most of them,
  // each round taking prices the next message changed at once.
  if (m_passAdvise) {
    m_passAdvise = false;
    DdeQuoteServer::Global().PostAdvise();
  }
  const bool took = m_passMessages > before;
  if (took) m_windowsDue = true;
  if (!m_windowsDue || windowsWaitMs() <= 0) tellWindows();
  if (fault) std::rethrow_exception(fault);
  return took;
}

void RatesTask::sendPassToViews() {
  const std::vector<WindowHandle> views = attachedViews();
  for (WindowHandle view : views) {
    if (!platform::ui::IsWindow(view)) continue;
    if (m_passMessages > 1 && !m_passTicks.empty()) view_msg::SendTable(view, kFreshTicks, false, m_passTicks);
    sendToView(view, nullptr, false);
  }
}

void RatesTask::beforeDispatch(Table*) {
  // A second message in the pass: the first one's ticks, still the current
  // table, are kept before it goes.
  if (m_inPass && m_passTables == 1 && m_passTicks.empty() && currentTable()) m_passTicks.appendAll(*currentTable());
}

void RatesTask::about2dispatch(Table* ticks) {
  if (!ticks || executionCount() == 0) return;
  // The ticks of a pass are kept only from its second message on: a pass of
  // one message sends its windows the cumulative table alone.
  if (++m_passTables > 1 || !m_inPass) m_passTicks.appendAll(*ticks);
  DailyHiLoCache::instance().Update(*ticks);
  applyPendingPrices();
  merge(*ticks);
  // After the merge, so the DDE clients read the rates that just came; in
  // a pass, at its end.
  if (m_inPass)
    m_passAdvise = true;
  else
    DdeQuoteServer::Global().PostAdvise();
  if (owner()) owner()->BroadcastFreshRates(ticks, &m_rates);
}

void RatesTask::sendToView(WindowHandle view, const Table*, bool first) {
  if (m_inPass) return;  // the pass's end tells the windows (sendPassToViews)
  view_msg::SendTable(view, view_msg::kTable, first, m_rates);
}

QueryResponse::TICK* RatesTask::find(int instrumentId) const {
  if (instrumentId < 0 || static_cast<std::size_t>(instrumentId) >= m_slots.size()) return nullptr;
  return m_slots[instrumentId];
}

void RatesTask::reindex() {
  for (std::uint32_t i = 0; i < m_rates.size(); ++i) {
    QueryResponse::TICK& record = m_rates.at(i);
    const int id = record.InstrumentId;
    if (id < 0) continue;  // never on the wire (one byte): such a record is only kept, not found
    if (static_cast<std::size_t>(id) >= m_slots.size()) m_slots.resize(static_cast<std::size_t>(id) + 1, nullptr);
    m_slots[id] = &record;
  }
}

void RatesTask::merge(const Table& ticks) {
  std::lock_guard lock(m_ratesLock);
  for (const QueryResponse::TICK& tick : ticks) {
    if (QueryResponse::TICK* record = find(tick.InstrumentId)) {
      record->Bid = tick.Bid;
      record->Ask = tick.Ask;
      record->Time = tick.Time;
    } else {
      // A new instrument: one pass of the insertion sort puts it in place.
      m_rates.pushBack(tick);
      m_rates.sortByInstrument();
      reindex();
    }
  }
}

void RatesTask::applyPendingPrices() {
  std::lock_guard lock(m_ratesLock);
  if (!m_hasPending) return;
  for (const auto& [id, prices] : m_pendingPrices) {
    QueryResponse::TICK* record = find(id);
    if (!record) continue;
    record->Bid = prices.first;
    record->Ask = prices.second;
  }
  m_pendingPrices.clear();
  m_hasPending = false;
}

bool RatesTask::latestTick(int instrumentId, QueryResponse::TICK& tick) const {
  std::lock_guard lock(m_ratesLock);
  const QueryResponse::TICK* record = find(instrumentId);
  if (!record) return false;
  tick = *record;
  if (const auto pending = m_pendingPrices.find(instrumentId); pending != m_pendingPrices.end()) {
    tick.Bid = pending->second.first;
    tick.Ask = pending->second.second;
  }
  return true;
}

bool RatesTask::setLatestPrices(int instrumentId, double bid, double ask) {
  std::lock_guard lock(m_ratesLock);
  if (!find(instrumentId)) return false;
  m_pendingPrices[instrumentId] = {bid, ask};
  m_hasPending = true;
  return true;
}
