// The automatic strategy orders: each strategy's queue, and the one place
// that decides from its book of orders what of the queue goes out, what
// waits and what the position no longer needs; the entry points. Sending
// and the answers are in strategy_order_sending.cpp, how an order without
// an answer is settled in strategy_order_settling.cpp, what a strategy
// holds in strategy_holdings.cpp, what the trader is told in
// strategy_order_notices.cpp.
#include "trading/core/strategy_orders.h"

#include <algorithm>
#include <utility>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_order_state.h"
#include "trading/core/trading_queries.h"

namespace trading {
namespace strategy_orders {

namespace {

std::mutex g_openerLock;
ManualStrategyOrderOpener g_opener;

bool IsEntry(const Job& job) { return job.closeId < 0; }
int SideOf(const Job& job) { return job.request.side != 0 ? 1 : 0; }
// (Asked of the program outside the lines' lock.)
int LotsOf(const Job& job) {
  return (job.context.lotMultiplier ? job.context.lotMultiplier() : 1) * job.request.quantity;
}

// Whether `earlier` (in flight, or queued before it) keeps `later` waiting:
// an exit waits for its entry and for the earlier closes of that entry;
// an entry waits for every close (its trade may still be open) and for
// every entry of the other side (it may fill). Entries of one side do not
// wait for each other: the book asked for both.
bool Blocks(const Slot& earlier, const Job& later, const Line& line) {
  if (earlier.Kept()) {
    for (const int id : earlier.watched) {
      const auto it = line.fates.find(id);
      if (it == line.fates.end() || it->second.state != OrderFate::kInFlight) continue;
      const OrderFate& kept = it->second;
      if (IsEntry(later) ? kept.closing || kept.side != SideOf(later)
                         : id == later.closeId || (kept.closing && kept.closes == later.closeId))
        return true;
    }
    return false;
  }
  const Job& e = earlier.job;
  if (!IsEntry(later)) return e.strategyOrderId == later.closeId || (!IsEntry(e) && e.closeId == later.closeId);
  return !IsEntry(e) || SideOf(e) != SideOf(later);
}

using Slots = std::list<std::shared_ptr<Slot>>;

// The first slot before `at` that keeps it waiting (`except` aside).
Slots::iterator BlockerOf(Line& line, Slots::iterator at, Slots::iterator except) {
  for (auto it = line.jobs.begin(); it != at; ++it)
    if (it != except && Blocks(**it, (*at)->job, line)) return it;
  return line.jobs.end();
}

// The order whose outcome keeps a slot waiting, when it is in doubt (its
// doubt told): the trader hears once for that order what it holds back.
OrderFate* DoubtOf(Line& line, const Slot& blocker, const Job& waiting) {
  const auto inDoubt = [&line](int id) -> OrderFate* {
    const auto it = line.fates.find(id);
    return it != line.fates.end() && it->second.state == OrderFate::kInFlight && it->second.doubtTold ? &it->second
                                                                                                      : nullptr;
  };
  if (!blocker.Kept()) return blocker.running ? inDoubt(blocker.job.strategyOrderId) : nullptr;
  for (const int id : blocker.watched) {
    Slot one;
    one.watched = {id};
    if (Blocks(one, waiting, line))
      if (OrderFate* fate = inDoubt(id)) return fate;
  }
  return nullptr;
}

// What the decision found to do outside the lock.
struct Decision {
  std::vector<std::shared_ptr<Slot>> start;
  std::vector<std::pair<std::string, platform::ui::NoticeKind>> tell;
  std::vector<int> decided;  // orders that will not go (their jobs are done)
  bool netted = false;
  bool heldChanged = false;
};

OrderFate Dropped(const Job& job, int lots) {
  OrderFate fate;
  fate.state = OrderFate::kDropped;
  fate.closing = !IsEntry(job);
  fate.serial = job.request.entryId;
  fate.quantity = job.request.quantity;
  fate.instrument = job.request.instrument;
  fate.side = SideOf(job);
  fate.lots = lots;
  fate.closes = job.closeId;
  return fate;
}

// Drops a queued job that does not go.
Slots::iterator Drop(Line& line, Slots::iterator it, Decision& out) {
  const Job& job = (*it)->job;
  if (!job.again) line.fates[job.strategyOrderId] = Dropped(job, (*it)->lots);
  out.decided.push_back(job.strategyOrderId);
  out.heldChanged = true;
  return line.jobs.erase(it);
}

// An entry not sent yet whose exits, queued behind it and not sent either,
// close all of it changes nothing on the account: neither goes out.
void NetEntriesWithTheirExits(Line& line, Decision& out) {
  for (auto it = line.jobs.begin(); it != line.jobs.end();) {
    const Job& entry = (*it)->job;
    if ((*it)->running || (*it)->Kept() || !IsEntry(entry)) {
      ++it;
      continue;
    }
    std::vector<Slots::iterator> exits;
    int closed = 0;
    for (auto later = std::next(it); later != line.jobs.end(); ++later)
      if (!(*later)->running && (*later)->job.closeId == entry.strategyOrderId && !(*later)->job.again) {
        exits.push_back(later);
        closed += (*later)->job.request.quantity;
      }
    if (exits.empty() || closed < entry.request.quantity) {
      ++it;
      continue;
    }
    for (const auto& exit : exits) Drop(line, exit, out);
    it = Drop(line, it, out);
    out.netted = true;
  }
}

// A queued close whose entry's outcome is known.
Slots::iterator DecideClose(Line& line, Slots::iterator it, Decision& out) {
  Slot& slot = **it;
  const Job& job = slot.job;
  const QuickOrderContext& context = line.context;
  if (job.again) {
    out.start.push_back(*it);
    return std::next(it);
  }
  const std::optional<TradeProof> proof = context.registry->proofOf(job.closeId);
  if (!proof) {
    // The entry never got a trade (or it is gone, told): nothing to close;
    // one whose trade could not be learnt says so.
    if (context.registry->isTradeUnknown(job.closeId)) out.tell.emplace_back(ExitTradeUnknownText(), platform::ui::NoticeKind::Error);
    return Drop(line, it, out);
  }
  // An entry of the trade's side and size right behind it, waiting for
  // nothing else: the trade is kept for it.
  const auto next = std::next(it);
  if (next != line.jobs.end() && !(*next)->running && !(*next)->Kept() && IsEntry((*next)->job) &&
      SideOf((*next)->job) != SideOf(job) && slot.lots == proof->lots && (*next)->lots == proof->lots &&
      BlockerOf(line, next, it) == line.jobs.end()) {
    (*next)->takesFrom = job.closeId;
    (*next)->takes = *proof;
    out.start.push_back(*next);
    out.netted = true;
    Drop(line, it, out);
    return std::next(next);
  }
  out.start.push_back(*it);
  return std::next(it);
}

// A queued entry that waits for nothing in flight: the trades the strategy
// closed that stayed open are dealt with first.
Slots::iterator DecideEntry(Line& line, Slots::iterator it, Decision& out) {
  Slot& slot = **it;
  const Job& job = slot.job;
  std::vector<std::pair<int, OrderFate*>> open;
  for (auto& [id, fate] : line.fates)
    if (fate.leftOpen && fate.state != OrderFate::kInFlight && fate.held) open.emplace_back(id, &fate);
  if (open.empty()) {
    out.start.push_back(*it);
    return std::next(it);
  }
  // One of the entry's side and size is kept for it: the position wants
  // that trade again.
  for (auto& [id, fate] : open) {
    // (A close trades the side opposite to its trade's.)
    if (fate->side == SideOf(job) || fate->held->lots != slot.lots) continue;
    slot.takesFrom = fate->closes;
    slot.takes = *fate->held;
    slot.takeTold = fate->leftOpenTold;
    fate->leftOpen = false;
    fate->state = OrderFate::kDropped;
    out.heldChanged = true;
    out.start.push_back(*it);
    return std::next(it);
  }
  // The others are closed again for its sake, once.
  std::vector<std::shared_ptr<Slot>> again;
  std::vector<int> trades;
  for (auto& [id, fate] : open) {
    trades.push_back(fate->held->trade);
    if (fate->againFor == job.strategyOrderId) continue;
    fate->againFor = job.strategyOrderId;
    auto close = std::make_shared<Slot>();
    close->job.context = line.context;
    close->job.request = job.request;
    close->job.request.side = static_cast<std::uint8_t>(fate->side);
    close->job.request.quantity = fate->quantity;
    close->job.request.entryId = fate->serial;
    close->job.closeId = fate->closes;
    close->job.strategyOrderId = id;
    close->job.again = true;
    close->lots = fate->lots;
    again.push_back(close);
  }
  if (again.empty()) {
    // Closed again for it and still open: it is not sent.
    for (auto& [id, fate] : open) fate->leftOpenTold = true;
    out.tell.emplace_back(LeftOpenText(trades), platform::ui::NoticeKind::Error);
    return Drop(line, it, out);
  }
  for (auto& close : again) {
    InFlight().Enter();
    close->running = true;
    line.jobs.insert(it, close);
    out.start.push_back(close);
  }
  return std::next(it);
}

// The one place that decides: every queued job that waits for nothing in
// flight goes, waits for what the account may still hold, or is not
// needed any more.
void Decide(Line& line, Decision& out) {
  NetEntriesWithTheirExits(line, out);
  for (auto it = line.jobs.begin(); it != line.jobs.end();) {
    if ((*it)->running) {
      ++it;
      continue;
    }
    // What was kept from the last run is looked after at once.
    if ((*it)->Kept()) {
      (*it)->running = true;
      out.start.push_back(*it);
      ++it;
      continue;
    }
    const auto blocker = BlockerOf(line, it, line.jobs.end());
    if (blocker != line.jobs.end()) {
      if (OrderFate* doubt = DoubtOf(line, **blocker, (*it)->job); doubt && !std::exchange(doubt->heldTold, true))
        out.tell.emplace_back(HeldBackText(Named(*doubt)), platform::ui::NoticeKind::Error);
      ++it;
      continue;
    }
    const bool entry = IsEntry((*it)->job);
    const auto next = entry ? DecideEntry(line, it, out) : DecideClose(line, it, out);
    // A slot started was not erased: it is marked here.
    for (auto& started : out.start) started->running = true;
    it = next;
  }
  // A trade a close left open that nothing closes again now: the trader
  // hears what the strategy does with it.
  for (auto& [id, fate] : line.fates) {
    if (!fate.leftOpen || fate.leftOpenTold || fate.leftOpenNote.empty() || fate.state == OrderFate::kInFlight) continue;
    const bool again = std::any_of(line.jobs.begin(), line.jobs.end(), [id = id](const std::shared_ptr<Slot>& s) {
      return s->job.again && s->job.strategyOrderId == id;
    });
    if (again) continue;
    fate.leftOpenTold = true;
    out.tell.emplace_back(fate.leftOpenNote, platform::ui::NoticeKind::Error);
  }
}

// Keeps the book of orders bounded: those whose outcome is known and that
// hold nothing, oldest first (ids grow with time).
void Prune(Line& line) {
  std::size_t settled = 0;
  for (const auto& [id, fate] : line.fates) settled += Holds(fate) ? 0 : 1;
  for (auto it = line.fates.begin(); settled > kSettledKept && it != line.fates.end();) {
    if (Holds(it->second)) {
      ++it;
      continue;
    }
    const int id = it->first;
    const bool queued = std::any_of(line.jobs.begin(), line.jobs.end(), [id](const std::shared_ptr<Slot>& s) {
      return s->job.strategyOrderId == id ||
             std::find(s->watched.begin(), s->watched.end(), id) != s->watched.end();
    });
    if (queued) {
      ++it;
      continue;
    }
    it = line.fates.erase(it);
    --settled;
  }
}

}  // namespace

bool Holds(const OrderFate& fate) { return fate.state == OrderFate::kInFlight || fate.leftOpen; }

WorkerFlight& InFlight() {
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

void Advance(const Key& key, const std::function<void(Line&)>& change) {
  Decision out;
  bool tellNetted = false;
  {
    std::lock_guard<std::mutex> guard(LinesLock());
    Line& line = Lines()[key];
    if (change) change(line);
    Decide(line, out);
    if (out.netted) tellNetted = !std::exchange(line.nettedTold, true);
    if (line.jobs.empty()) line.nettedTold = false;
    Prune(line);
  }
  for (const int id : out.decided) {
    NoteProgress(std::get<0>(key), id, false, true);
    InFlight().Leave();
  }
  if (tellNetted) Tell(key, NettedText());
  for (const auto& [text, kind] : out.tell) Tell(key, text, kind);
  // The queue is part of what the strategy keeps (the closes queued or on
  // their way out): a job queued or gone changes it, also a close that had
  // already been proven while its job was still there.
  if (out.heldChanged || change) TellHeldChanged(key);
  for (auto& slot : out.start) QuickOrderThread::Launch(slot);
}

void QueueSlot(std::shared_ptr<Slot> slot) {
  InFlight().Enter();
  if (!slot->Kept()) slot->lots = LotsOf(slot->job);
  const Key key = KeyOf(slot->job);
  Advance(key, [&slot](Line& line) { line.jobs.push_back(std::move(slot)); });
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
    LineOf(key, Caption(request)).context = context;
  }
  NoteProgress(&registry, newId, false, false, true);
  if (automatic) {
    // Whether the entry got a trade is known once the orders this one
    // depends on are done: the decision makes it then.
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
  auto slot = std::make_shared<Slot>();
  slot->job = std::move(job);
  QueueSlot(std::move(slot));
}

QuickOrderThread::QuickOrderThread(std::shared_ptr<Slot> slot)
    : WorkerThread(slot->job.request.strategyName), m_slot(std::move(slot)) {}

QuickOrderThread::~QuickOrderThread() = default;

namespace strategy_orders {
namespace {

// The order a job sends: a new entry, a close of the trade the entry
// `job.closeId` holds, or a close that left its trade open sent again.
std::optional<OrderFate> Describe(const Key& key, const Job& job) {
  if (job.again) {
    std::optional<OrderFate> fate = FateOf(key, job.strategyOrderId);
    if (!fate || !fate->leftOpen) return std::nullopt;
    return fate;
  }
  const StrategyOrderRequest& request = job.request;
  OrderFate fate;
  fate.closing = job.closeId >= 0;
  fate.serial = request.entryId;
  fate.quantity = request.quantity;
  fate.instrument = request.instrument;
  fate.side = request.side != 0 ? 1 : 0;
  fate.lots = LotsOf(job);
  if (fate.closing) {
    fate.closes = job.closeId;
    fate.held = job.context.registry->proofOf(job.closeId);
    if (!fate.held) return std::nullopt;
    fate.tradeToClose = fate.held->trade;
  }
  return fate;
}

// An entry takes over the trade a close of the strategy left to it when
// the account still holds that trade (or its trades cannot be read): no
// order goes. Otherwise the trade is released, told, and the entry sent.
bool TakeOver(const Key& key, const QuickOrderContext& context, const Slot& slot) {
  const Job& job = slot.job;
  Gpp_StrategyOrderRegistry& registry = *context.registry;
  const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context));
  const CloseCheck check = trades ? CheckClose(ProofsOf(*trades), *slot.takes) : CloseCheck{CloseCheck::kHolds, *slot.takes};
  registry.releaseTrade(slot.takesFrom);
  if (check.kind != CloseCheck::kHolds) {
    Tell(key, ExitTradeGoneText(*slot.takes, check.kind == CloseCheck::kReused ? &check.row : nullptr));
    return false;
  }
  registry.bindTrade(job.strategyOrderId, check.row);
  OrderFate kept;
  kept.state = OrderFate::kDropped;
  kept.serial = job.request.entryId;
  kept.quantity = job.request.quantity;
  kept.instrument = job.request.instrument;
  kept.side = job.request.side != 0 ? 1 : 0;
  kept.lots = check.row.lots;
  SetFate(key, job.strategyOrderId, kept);
  if (slot.takeTold) Tell(key, KeptOpenTradeText(check.row), platform::ui::NoticeKind::Information);
  return true;
}

void Process(const Slot& slot) {
  const Job& job = slot.job;
  const Key key = KeyOf(job);
  const QuickOrderContext& context = job.context;
  if (slot.Kept()) {
    WatchKept(key, context, slot);
    return;
  }
  if (slot.takes && TakeOver(key, context, slot)) return;
  std::optional<OrderFate> fate = Describe(key, job);
  if (!fate) return;  // its trade went meanwhile: nothing to close
  if (context.canTrade && !context.canTrade()) {
    Tell(key, RuResString(kNoTradingRights).GetText());
    NotExecuted(key, job.strategyOrderId, *fate);
    return;
  }
  Transmit(key, context, job.strategyOrderId, *fate);
}

}  // namespace
}  // namespace strategy_orders

void QuickOrderThread::Run() {
  // A step retried from the fault box: the order is not sent again.
  if (std::exchange(m_slot->taken, true)) return;
  // However the job ends, also by a fault, the orders waiting for it go on
  // and it is counted done.
  struct Done {
    std::shared_ptr<Slot> slot;
    ~Done() {
      NoteProgress(slot->job.context.registry, slot->job.strategyOrderId, false, true);
      Advance(KeyOf(slot->job), [this](Line& line) { line.jobs.remove(slot); });
      InFlight().Leave();
    }
  } done{m_slot};
  Process(*m_slot);
}

void QuickOrderThread::OnExit() { delete this; }

// Each worker deletes itself when its thread ends.
void QuickOrderThread::Launch(std::shared_ptr<Slot> slot) { (new QuickOrderThread(std::move(slot)))->StartOnce(); }

bool QuickOrderThread::WaitForAll(int timeoutMs) { return InFlight().WaitForAll(timeoutMs); }

}  // namespace trading
