// Sending the automatic strategy orders: each strategy's queue (an order
// waits only for those it depends on, and what queued up behind a waiting
// order is netted), the worker that sends one, and what its answer makes of
// it. How an order without an answer is settled is in
// strategy_order_settling.cpp, what a strategy holds in
// strategy_holdings.cpp, what the trader is told in
// strategy_order_notices.cpp.
#include "trading/core/strategy_orders.h"

#include <algorithm>
#include <limits>
#include <random>
#include <utility>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_order_state.h"
#include "trading/core/trading_queries.h"

namespace trading {
namespace strategy_orders {

namespace {

std::mutex g_openerLock;
ManualStrategyOrderOpener g_opener;

// A fresh group number for an opening order (OrderFate::tag), far above the
// numbers a trader types: two orders of this or another terminal drawing
// the same one is not to be expected.
std::int32_t NewOwnerTag() {
  static std::mutex lock;
  static std::mt19937 draw{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return std::uniform_int_distribution<std::int32_t>(1 << 30, std::numeric_limits<std::int32_t>::max())(draw);
}

// An order (or its confirmation) sent and waited for under a watch: what
// the server did is looked for while it waits (Waiting::Tick), and a look
// that finds it ends the wait as its time-out would (Waiting::Finish).
template <class T>
Npp_TableHolder<T> RequestWatched(const QuickOrderContext& context, Npp_Query& query, Waiting& waiting,
                                  const std::function<void()>& sent = {}) {
  RequestWatch watch;
  watch.maybeLost = [&waiting] { waiting.Lost(); };
  watch.settled = [&waiting] { return waiting.Tick(); };
  watch.everyMs = kWatchTickMs;
  SessionManager& session = *context.session;
  return ToTable<T>(session, session.Request(query.request(), context.timeoutMs, Npp_BypassesLogon<T>, sent, watch));
}

// What to tell of an order that gave no table and is not in doubt: never
// sent, or refused by the server.
std::string NoTableText(SessionManager& session) {
  if (SessionManager::LastRequestFailure() == RequestFailure::kNotSent) return NotSentText(false);
  return LocalizedText("Не могу выполнить ордер. ", "Can't place order. ") + OrderRefusalText(session.GetLastStatus());
}

// A close answered "no such trade": whether the open trades, read now (or,
// when they cannot be, just before it went), still hold its trade.
bool StillHoldsItsTrade(const QuickOrderContext& context, const OrderFate& fate) {
  const TradeProof held = fate.held.value_or(TradeProof{fate.tradeToClose});
  if (const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context)))
    return CheckClose(ProofsOf(*trades), held).kind == CloseCheck::kHolds;
  return fate.before && CheckClose(*fate.before, held).kind == CloseCheck::kHolds;
}

// Records an answered order by its status.
void Answered(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, int status) {
  switch (status) {
    case order_status::kAccepted:
    case order_status::kAcceptedToo:
    case order_status::kDone: {
      if (fate.closing) {
        Executed(key, context, id, fate, std::nullopt);
        if (fate.doubtTold) Tell(key, FoundClosedText(Named(fate)), platform::ui::NoticeKind::Information);
        return;
      }
      const TradeSearch search = FindOpenedTrade(context, fate);
      if (search.trade) {
        FoundFilled(key, context, id, fate, *search.trade);
        return;
      }
      if (search.byOrder) {
        Executed(key, context, id, fate, std::nullopt);
        return;
      }
      // Executed all the same; its exit waits until the trade is known.
      fate.state = OrderFate::kTradeUnknown;
      SetFate(key, id, fate);
      context.registry->markTradeUnknown(id);
      context.registry->markExecuted(fate.serial);
      Tell(key, TradeUnknownText());
      TellWindow(key);
      return;
    }
    case order_status::kNoSuchTrade:
      if (fate.closing) {
        // The trade a close names is gone: nothing of it is left to close.
        // One the account still holds is not taken as gone on that word
        // alone.
        if (StillHoldsItsTrade(context, fate)) {
          const bool told = std::exchange(fate.leftOpenTold, true);
          NotExecuted(key, id, fate);
          if (!told) Tell(key, GoneButOpenText(fate.tradeToClose));
          return;
        }
        // Gone indeed (closed by its stop, or by hand): nothing is left to
        // close, and the answer is told as every refusal is.
        if (fate.closes > 0) context.registry->releaseTrade(fate.closes);
        NotExecuted(key, id, fate, true);
        Tell(key, FoundRefusedText(Named(fate), LocalizedText("брокер ответил, что такой сделки нет, и среди открытых "
                                                              "позиций ее уже нет",
                                                              "the broker answered that there is no such trade, and "
                                                              "it is no longer among the open trades")));
        return;
      }
      // An opening order refused so is a refusal like any other.
      [[fallthrough]];
    default: {
      NotExecuted(key, id, fate);
      const std::string result = OrderResultText(status);
      Tell(key, fate.doubtTold ? FoundRefusedText(Named(fate), result)
                               : LocalizedText("Ошибка выполнения ордера. ", "Order execution fault. ") + result);
    }
  }
}

// The order a job sends: a new entry, or a close of the trade the entry
// `job.closeId` holds.
OrderFate Describe(const Job& job) {
  const StrategyOrderRequest& request = job.request;
  OrderFate fate;
  fate.closing = job.closeId >= 0;
  fate.serial = request.entryId;
  fate.instrument = request.instrument;
  fate.side = request.side != 0 ? 1 : 0;
  fate.lots = (job.context.lotMultiplier ? job.context.lotMultiplier() : 1) * request.quantity;
  return fate;
}

// The strategy's closes that left their trade open, sent again before any
// later order of it goes (one worker takes each). The trades still held
// open after that, or being closed again by another worker.
std::vector<int> CloseLeftOpen(const Key& key, const QuickOrderContext& context) {
  std::vector<std::pair<int, OrderFate>> taken;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    for (auto& [id, fate] : Lines()[key].fates)
      if (fate.leftOpen && fate.state == OrderFate::kNotExecuted) {
        taken.emplace_back(id, fate);
        fate.state = OrderFate::kPending;
      }
  }
  for (const auto& [id, fate] : taken) Transmit(key, context, id, fate);
  std::vector<int> open;
  std::lock_guard<std::mutex> guard(LinesLock());
  for (const auto& [id, fate] : Lines()[key].fates)
    if (fate.leftOpen) open.push_back(fate.tradeToClose);
  return open;
}

// An order held back keeps what it would send (an exit: for the entry
// `closeId`, see OrderFate::heldFor). What held it is told once for the
// order whose outcome holds it (`cause`; none: by its text).
void HoldBack(const Key& key, const Job& job, std::optional<int> cause, const std::string& text) {
  OrderFate fate = Describe(job);
  fate.state = OrderFate::kHeldBack;
  fate.heldFor = job.closeId;
  fate.closes = job.closeId;
  bool tell = true;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    Line& line = Lines()[key];
    line.fates[job.strategyOrderId] = fate;
    if (cause) {
      const auto it = line.fates.find(*cause);
      if (it != line.fates.end()) tell = !std::exchange(it->second.heldTold, true);
    }
  }
  if (tell) Tell(key, text);
}

// What holds back the new entry of a reversal: a close of the same trade
// record in doubt, or held back behind its entry; the order in doubt, when
// one is (named in the notice). An entry taken as not filled holds nothing
// back (the account is flat as far as is known; its trade, should it come,
// is closed then).
struct HeldBy {
  int cause = 0;
  std::optional<NamedOrder> inDoubt;
};
std::optional<HeldBy> ReversalHeldBy(const Key& key, const Job& job) {
  std::lock_guard<std::mutex> guard(LinesLock());
  const auto& fates = Lines()[key].fates;
  for (const auto& [id, fate] : fates) {
    if (!fate.closing || fate.serial != job.request.entryId) continue;
    if (fate.state == OrderFate::kUnknown) return HeldBy{id, Named(fate)};
    if (fate.state != OrderFate::kHeldBack) continue;
    const auto entry = fates.find(fate.heldFor);
    if (entry == fates.end()) return HeldBy{id, std::nullopt};
    if (entry->second.late) continue;
    if (entry->second.state == OrderFate::kUnknown) return HeldBy{fate.heldFor, Named(entry->second)};
    return HeldBy{fate.heldFor, std::nullopt};
  }
  return std::nullopt;
}

void Process(const Job& job) {
  const Key key = KeyOf(job);
  const QuickOrderContext& context = job.context;
  Gpp_StrategyOrderRegistry& registry = *context.registry;
  ResolveDoubts(key, context);
  std::optional<TradeProof> held;
  if (job.closeId >= 0) {
    held = registry.proofOf(job.closeId);
    if (!held) {
      const std::optional<OrderFate> entry = FateOf(key, job.closeId);
      const OrderFate::State state = entry ? entry->state : OrderFate::kPending;
      if (state == OrderFate::kUnknown) {
        const NamedOrder inDoubt = Named(*entry);
        HoldBack(key, job, job.closeId, HeldBackText(&inDoubt));
        return;
      }
      if (state == OrderFate::kTradeUnknown || registry.isTradeUnknown(job.closeId)) {
        HoldBack(key, job, std::nullopt, ExitTradeUnknownText());
        return;
      }
      if (entry && entry->late) {
        HoldBack(key, job, job.closeId, HeldBehindNotFilledText(Named(*entry)));
        return;
      }
      return;  // the entry never got a trade (or it is gone, told): nothing to close
    }
  } else if (const std::optional<HeldBy> cause = ReversalHeldBy(key, job)) {
    HoldBack(key, job, cause->cause, HeldBackText(cause->inDoubt ? &*cause->inDoubt : nullptr));
    return;
  }
  if (context.canTrade && !context.canTrade()) {
    Tell(key, RuResString(kNoTradingRights).GetText());
    return;
  }
  // Never a new entry while the account still holds a trade the strategy
  // has closed (a reversal would be long and short at once).
  const std::vector<int> open = CloseLeftOpen(key, context);
  if (job.closeId < 0 && !open.empty()) {
    HoldBack(key, job, std::nullopt, LeftOpenText(open));
    return;
  }
  OrderFate fate = Describe(job);
  if (held) {
    fate.closes = job.closeId;
    fate.held = held;
    fate.tradeToClose = held->trade;
  }
  Transmit(key, context, job.strategyOrderId, fate);
}

// An order waits for an earlier one when it closes the entry that one
// opens or closes, or when it is the new entry of a reversal whose close
// that one is.
bool DependsOn(const Job& later, const Job& earlier) {
  if (later.closeId >= 0) return earlier.strategyOrderId == later.closeId || earlier.closeId == later.closeId;
  return earlier.closeId >= 0 && earlier.request.entryId == later.request.entryId;
}

// Under the lines lock: signals that queued up behind an order still
// waiting for its answer are not sent as they were given. An entry not sent
// yet whose exits, queued behind it and not sent either, close all of it
// changes nothing on the account: neither goes out. They keep their places,
// so that what was queued behind them still waits for the order in flight.
// What is left is the change from the account's position to the
// strategy's. How many were netted now.
std::size_t NetQueued(Line& line) {
  std::size_t netted = 0;
  for (auto it = line.jobs.begin(); it != line.jobs.end(); ++it) {
    const Job& entry = (*it)->job;
    if ((*it)->running || (*it)->netted || entry.closeId >= 0) continue;
    std::vector<Slot*> exits;
    int closed = 0;
    for (auto later = std::next(it); later != line.jobs.end(); ++later)
      if (!(*later)->running && (*later)->job.closeId == entry.strategyOrderId) {
        exits.push_back(later->get());
        closed += (*later)->job.request.quantity;
      }
    if (exits.empty() || closed < entry.request.quantity) continue;
    OrderFate fate;
    fate.state = OrderFate::kNetted;
    fate.serial = entry.request.entryId;
    line.fates[entry.strategyOrderId] = fate;
    (*it)->netted = true;
    fate.closing = true;
    for (Slot* exit : exits) {
      fate.serial = exit->job.request.entryId;
      line.fates[exit->job.strategyOrderId] = fate;
      exit->netted = true;
    }
    netted += 1 + exits.size();
  }
  return netted;
}

// Under the lines lock: the waiting jobs that wait for no earlier one,
// marked as started.
std::vector<std::shared_ptr<Slot>> TakeReady(Line& line) {
  std::vector<std::shared_ptr<Slot>> ready;
  for (auto it = line.jobs.begin(); it != line.jobs.end(); ++it) {
    if ((*it)->running) continue;
    const bool waits = std::any_of(line.jobs.begin(), it, [&](const std::shared_ptr<Slot>& earlier) {
      return DependsOn((*it)->job, earlier->job);
    });
    if (waits) continue;
    (*it)->running = true;
    ready.push_back(*it);
  }
  return ready;
}

// Changes the strategy's queue under the lock, nets what queued up there and
// starts the jobs that wait for nothing any more. The netting is told once
// until the queue has drained, however many rounds it takes.
void Advance(const Key& key, const std::function<void(Line&)>& change) {
  std::vector<std::shared_ptr<Slot>> ready;
  bool tellNetted = false;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    Line& line = Lines()[key];
    change(line);
    if (NetQueued(line) > 0) tellNetted = !std::exchange(line.nettedTold, true);
    ready = TakeReady(line);
    if (line.jobs.empty()) line.nettedTold = false;
  }
  if (tellNetted) Tell(key, NettedText());
  for (auto& slot : ready) QuickOrderThread::Launch(slot);
}

}  // namespace

WorkerFlight& InFlight() {
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

void Executed(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate,
              const std::optional<TradeProof>& trade) {
  fate.state = OrderFate::kExecuted;
  fate.leftOpen = fate.leftOpenTold = false;
  fate.late = false;
  if (!fate.closing && trade) {
    context.registry->bindTrade(id, *trade);
  } else if (fate.closing && fate.closes > 0 && fate.held) {
    // A part of the trade closed: the same trade, smaller, is the entry's
    // still.
    TradeProof left = trade.value_or(*fate.held);
    if (!trade) left.lots = fate.held->lots - fate.lots;
    if (left.lots > 0) context.registry->updateProof(fate.closes, left);
  }
  SetFate(key, id, fate);
  context.registry->markExecuted(fate.serial);
  TellWindow(key);
}

void NotExecuted(const Key& key, int id, OrderFate& fate, bool tradeGone) {
  fate.state = OrderFate::kNotExecuted;
  fate.leftOpen = fate.closing && !tradeGone;
  SetFate(key, id, fate);
}

bool SendHeldExits(const Key& key, const QuickOrderContext& context, int entry, const TradeProof& trade) {
  std::vector<std::pair<int, OrderFate>> taken;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    for (auto& [id, fate] : Lines()[key].fates)
      if (fate.state == OrderFate::kHeldBack && fate.heldFor == entry) {
        fate.heldFor = -1;
        fate.closes = entry;
        fate.held = trade;
        fate.tradeToClose = trade.trade;
        taken.emplace_back(id, fate);
        fate.state = OrderFate::kPending;
      }
  }
  for (const auto& [id, fate] : taken) Transmit(key, context, id, fate);
  return !taken.empty();
}

void FoundFilled(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const TradeProof& trade,
                 bool late) {
  const bool told = fate.doubtTold;
  Executed(key, context, id, fate, trade);
  const bool exits = SendHeldExits(key, context, id, trade);
  if (late) Tell(key, FoundLateText(Named(fate), trade.trade, exits), platform::ui::NoticeKind::Information);
  else if (told || exits) Tell(key, FoundFilledText(Named(fate), trade.trade, exits), platform::ui::NoticeKind::Information);
}

// A new order, or a close sent again (a close names its trade, so it can
// never close anything twice).
void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate) {
  SessionManager& session = *context.session;
  const bool buy = fate.side != 0;
  fate.state = OrderFate::kPending;
  fate.serverOrderId = 0;
  fate.candidates.clear();
  fate.boundBefore.clear();
  fate.before.reset();
  fate.doubtTold = fate.heldTold = fate.late = false;
  if (!fate.closing) fate.tag = NewOwnerTag();
  // What tells this order's trade from the others should its answer be lost.
  for (const auto& [order, trade] : context.registry->bindings()) fate.boundBefore.insert(order);
  if (const auto trades = ReadOpenTrades(session, ReadTradesMs(context))) {
    fate.before = ProofsOf(*trades);
    // A close goes only for the strategy's own trade, as its proof tells
    // it: one gone, or whose number is now another trade's, is not closed.
    if (fate.closing) {
      const CloseCheck check = CheckClose(*fate.before, fate.held.value_or(TradeProof{fate.tradeToClose}));
      if (check.kind != CloseCheck::kHolds) {
        TradeNotHeld(key, context, id, fate, check);
        return;
      }
      // Its open time learnt, or a part closed elsewhere: what is left of
      // it is closed.
      if (fate.closes > 0 && fate.held) context.registry->updateProof(fate.closes, check.row);
      fate.held = check.row;
      fate.lots = std::min(fate.lots, check.row.lots);
    }
  }
  // The market as the order leaves, not as it was before that reading.
  double bid = 0, ask = 0;
  if (!context.bidAsk || !context.bidAsk(fate.instrument, bid, ask)) bid = ask = 0;
  fate.serverSentAt = context.serverTime ? context.serverTime(fate.instrument) : std::nullopt;
  fate.sentAt = std::time(nullptr);
  fate.due = Now(context) + std::chrono::milliseconds(context.timeoutMs);
  SetFate(key, id, fate);
  OrderRequest order(fate.instrument, buy ? kStrategyBuy : kStrategySell, buy ? ask : bid, fate.lots, -1, -1,
                     fate.closing ? kMarketClose : kMarketOpen, fate.tradeToClose, NoExpiryDate(), 0, fate.tag, true,
                     0);
  Waiting waiting(key, context, id, fate);
  const auto reply = RequestWatched<QueryResponse::ORDER_STATUS>(
      context, order, waiting, [&context, id] { NoteProgress(context.registry, id, true, false); });
  if (!reply.hasRecords()) {
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (IsUnknownOutcome(why)) {
      Conclude(key, context, id, fate, waiting.Finish(why));
      return;
    }
    const std::string text = NoTableText(session);
    NotExecuted(key, id, fate);
    Tell(key, text);
    return;
  }
  fate.serverOrderId = (*reply.Get())[0].OrderId;
  int status = (*reply.Get())[0].Status;
  if (status == order_status::kRequote) {
    fate.due = Now(context) + std::chrono::milliseconds(context.timeoutMs);
    Waiting confirming(key, context, id, fate);
    const auto confirmed =
        RequestWatched<QueryResponse::ORDER_CONFIRM>(context, *MakeOrderConfirm(fate.serverOrderId), confirming);
    const std::optional<int> result = ResultOf(confirmed);
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (!result && IsUnknownOutcome(why)) {
      Conclude(key, context, id, fate, confirming.Finish(why));
      return;
    }
    if (!result && why == RequestFailure::kNotSent) {
      NotExecuted(key, id, fate);
      Tell(key, NotSentText(true));
      return;
    }
    status = result.value_or(order_status::kNoReply);
  }
  Answered(key, context, id, fate, status);
}

}  // namespace strategy_orders

using namespace strategy_orders;

QuickOrderContext QuickOrderContext::Program() {
  QuickOrderContext context;
  context.session = &SessionManager::Global();
  context.bidAsk = [](int instrument, double& bid, double& ask) {
    return DataManager::Global().GetBidAsk(instrument, bid, ask);
  };
  context.lotMultiplier = [] { return ClientData::instance().LotMultiplier(); };
  context.canTrade = [] { return LogonInfo::Global().CanTrade(); };
  context.registry = &Gpp_StrategyOrderRegistry::Global();
  context.serverTime = [](int instrument) -> std::optional<double> {
    QueryResponse::TICK tick;
    if (!DataManager::Global().GetLastTick(instrument, tick) || tick.Time.GetStatus() != OleDateTime::valid)
      return std::nullopt;
    return tick.Time.GetDays();
  };
  return context;
}

void SetManualStrategyOrderOpener(ManualStrategyOrderOpener opener) {
  std::lock_guard<std::mutex> guard(g_openerLock);
  g_opener = std::move(opener);
}

int SubmitStrategyOrder(StrategyOrderRequest request, bool automatic, int closeId, const QuickOrderContext& context) {
  Gpp_StrategyOrderRegistry& registry = *context.registry;
  const int newId = registry.newOrderId();
  const Key key = KeyOf(context, request);
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    LineOf(key, Caption(request));
  }
  NoteProgress(&registry, newId, false, false, true);
  if (automatic) {
    // Whether the entry got a trade is known once the orders this one
    // depends on are done: the worker decides.
    QuickOrderThread::Queue({context, std::move(request), closeId, newId});
    return newId;
  }
  const int tradeId = registry.tradeIdOf(closeId);
  if (closeId >= 0 && tradeId == 0) {
    // An exit whose entry never got a trade sends nothing; one whose trade
    // was lost on the way says so.
    if (registry.isTradeUnknown(closeId)) Tell(key, ExitTradeUnknownText());
    NoteProgress(&registry, newId, false, true);
    return newId;
  }
  if (context.canTrade && !context.canTrade()) {
    Tell(key, RuResString(kNoTradingRights).GetText());
    NoteProgress(&registry, newId, false, true);
    return newId;
  }
  ManualStrategyOrderOpener opener;
  {
    std::lock_guard<std::mutex> guard(g_openerLock);
    opener = g_opener;
  }
  if (opener) opener(request, newId, tradeId);
  NoteProgress(&registry, newId, static_cast<bool>(opener), true);
  return newId;
}

void QuickOrderThread::Queue(Job job) {
  InFlight().Enter();
  const Key key = KeyOf(job);
  auto slot = std::make_shared<Slot>();
  slot->job = std::move(job);
  Advance(key, [&slot](Line& line) { line.jobs.push_back(std::move(slot)); });
}

QuickOrderThread::QuickOrderThread(std::shared_ptr<Slot> slot)
    : WorkerThread(slot->job.request.strategyName), m_slot(std::move(slot)) {}

QuickOrderThread::~QuickOrderThread() = default;

void QuickOrderThread::Run() {
  // A step retried from the fault box: the order is not sent again.
  if (std::exchange(m_slot->taken, true)) return;
  const Job& job = m_slot->job;
  const Key key = KeyOf(job);
  // However the job ends, also by a fault, the orders waiting for it go on
  // and it is counted done.
  struct Left {
    ~Left() { InFlight().Leave(); }
  } left;
  {
    struct Done {
      std::shared_ptr<Slot> slot;
      ~Done() {
        NoteProgress(slot->job.context.registry, slot->job.strategyOrderId, false, true);
        Advance(KeyOf(slot->job), [this](Line& line) { line.jobs.remove(slot); });
      }
    } done{m_slot};
    if (m_slot->netted) return;
    Process(job);
  }
  // An entry taken as not filled is looked for a while longer, once what
  // waited for it has gone on.
  if (job.closeId < 0)
    if (const std::optional<OrderFate> fate = FateOf(key, job.strategyOrderId); fate && fate->late)
      WatchLate(key, job.context, job.strategyOrderId);
}

void QuickOrderThread::OnExit() { delete this; }

// Each worker deletes itself when its thread ends.
void QuickOrderThread::Launch(std::shared_ptr<Slot> slot) { (new QuickOrderThread(std::move(slot)))->StartOnce(); }

bool QuickOrderThread::WaitForAll(int timeoutMs) { return InFlight().WaitForAll(timeoutMs); }

}  // namespace trading
