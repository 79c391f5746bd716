#include "trading/core/strategy_orders.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/strategy_order_registry.h"
#include "trading/core/strategy_order_texts.h"
#include "trading/core/trading_queries.h"

namespace trading {

struct QuickOrderThread::Slot {
  Job job;
  bool running = false;  // its worker has started
  bool taken = false;    // its worker's Run has begun (a retried step sends nothing twice)
  bool netted = false;   // sends nothing: it only keeps its place for those behind it
};

namespace {

using Slot = QuickOrderThread::Slot;
using Job = QuickOrderThread::Job;
using Clock = std::chrono::steady_clock;

constexpr unsigned kNoTradingRights = 467;
// The open trades are read with the time-out of the other trading
// queries: an order is not held longer than that by the reading before it.
constexpr int kReadTradesMs = 30000;
// While an order's reply is awaited, what the server did with it is looked
// for this often (and at once when a frame that names no request was lost
// on the way): an answer lost costs seconds, not the order's time-out.
constexpr int kLookEveryMs = 1500;
// One such look waits no longer than this for a table.
constexpr int kLookReadMs = 5000;
// A sign of a lost answer that the looks have not settled this long after
// it is told to the trader, once for the order.
constexpr int kDoubtToldAfterMs = 3000;
// Of the orders taken as not filled at the end of their time-out, the
// newest this many of a strategy are still looked for by group number.
constexpr std::size_t kLateKept = 32;

std::mutex g_openerLock;
ManualStrategyOrderOpener g_opener;

// Automatic orders queued or in flight, so that their owner can wait for them.
WorkerFlight& InFlight() {
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

// What order entry knows of an automatic order on the server.
struct OrderFate {
  enum State {
    kPending,       // not answered yet
    kExecuted,      // filled or accepted (an opening order's trade bound)
    kNotExecuted,   // refused, not sent, or nothing of it on the server when its time-out ran out
    kUnknown,       // its answer was lost and the server could not tell yet
    kTradeUnknown,  // an opening order executed whose trade could not be learnt
    kHeldBack,      // not sent: what it depends on is in doubt
    kNetted,        // not sent: exits queued behind it closed all of it first
  };
  State state = kPending;
  bool closing = false;
  int serial = 0;         // the trade record's serial id
  int serverOrderId = 0;  // 0 while the server's id of it is not known
  int tradeToClose = 0;
  int instrument = 0;
  int side = 0;  // 1 buy, 0 sell
  int lots = 0;
  // The group number an opening order went out with, which its trade
  // carries (GID): what proves a trade of its instrument, side and lots its
  // own rather than one opened by hand or by another terminal meanwhile.
  std::int32_t tag = 0;
  // A close: the group number its entry went out with (0 when not known),
  // which the trade it names must carry to be the strategy's.
  std::int32_t entryTag = 0;
  // When it went out (its name in the notices) and when its time-out ends.
  std::time_t sentAt = 0;
  Clock::time_point due{};
  // The open trades (id -> lots) just before it was sent; none when they
  // could not be read.
  std::optional<std::map<int, int>> before;
  // The strategy orders that had a trade bound just before it was sent.
  // Only trades bound since then are another order's: a server that was
  // restarted with a fresh book numbers its trades from the start again, so
  // an id bound long ago may now be this order's trade.
  std::set<int> boundBefore;
  // Trades that may be its own but are not shown to be (TradeSearch), as
  // last told.
  std::vector<int> candidates;
  // A close whose trade the account still holds, or may (not filled,
  // refused for a cause other than the trade being gone, or sent again and
  // not answered yet): the strategy's position no longer holds that trade,
  // so it is closed again before the strategy's next order, and no entry of
  // the strategy goes while it stays open.
  bool leftOpen = false;
  // That it was left open was told: not again while it stays so, however
  // often the close is sent again.
  bool leftOpenTold = false;
  // An exit held back (kHeldBack) because its entry's outcome or trade was
  // not known, or its entry was taken as not filled: the entry's strategy
  // order id, so that the exit goes once the entry is found filled and its
  // trade known; negative for anything else.
  int heldFor = -1;
  // Its doubt was told: the trader hears how it ended.
  bool doubtTold = false;
  // What it held back was told (once for the order).
  bool heldTold = false;
  // An opening order taken as not filled when its time-out ran out with
  // nothing of it in the tables: a trade that then appears carrying its
  // group number is its own all the same.
  bool late = false;
};

NamedOrder Named(const OrderFate& fate) {
  return {fate.closing, fate.side != 0, fate.lots, fate.tradeToClose, fate.sentAt, fate.tag};
}

// A batch of strategy orders the trader hears about once each went out or
// is known not to go (TellAfterOrders).
struct Progress {
  bool went = false;
  bool decided = false;
};

// One strategy on one chart (and registry): its automatic orders queued or
// in flight in the order given, what became of its orders, and the causes
// it was told of.
struct Line {
  std::list<std::shared_ptr<Slot>> jobs;
  std::map<int, OrderFate> fates;  // by strategy order id
  std::set<int> doubtful;          // ids in kUnknown or kTradeUnknown
  std::set<int> late;              // ids of opening orders taken as not filled (OrderFate::late)
  std::set<std::string> told;      // causes whose notice the trader has not closed yet
  bool nettedTold = false;         // netting told since its queue was last empty
  std::string base;                // the strategy, its inputs and its chart
  std::string caption;             // that, numbered when another strategy's is the same
};

// The registry, the strategy's name and inputs, its chart window and its chart.
using Key =
    std::tuple<const Gpp_StrategyOrderRegistry*, std::string, std::string, platform::ui::WindowHandle, std::string>;

struct Batch {
  Key key;
  std::vector<int> ids;
  std::function<std::string(int)> text;
};

std::mutex g_linesLock;
std::map<Key, Line>& Lines() {
  static auto& lines = *new std::map<Key, Line>;
  return lines;
}
// Under g_linesLock: how far each recent strategy order got (by registry
// and id: each registry counts its own), and the batches waiting for theirs.
using OrderKey = std::pair<const Gpp_StrategyOrderRegistry*, int>;
std::map<OrderKey, Progress>& Progresses() {
  static auto& progress = *new std::map<OrderKey, Progress>;
  return progress;
}
std::list<Batch>& Batches() {
  static auto& batches = *new std::list<Batch>;
  return batches;
}
// The orders whose progress is kept: a batch asks right after its orders.
constexpr std::size_t kProgressKept = 4096;

Key KeyOf(const QuickOrderContext& context, const StrategyOrderRequest& request) {
  return {context.registry, request.strategyName, request.parameters, request.owner, request.chart};
}

Key KeyOf(const Job& job) { return KeyOf(job.context, job.request); }

// ---- the line's record

// A fresh group number for an opening order (OrderFate::tag), far above the
// numbers a trader types: two orders of this or another terminal drawing
// the same one is not to be expected.
std::int32_t NewOwnerTag() {
  static std::mutex lock;
  static std::mt19937 draw{std::random_device{}()};
  std::lock_guard<std::mutex> guard(lock);
  return std::uniform_int_distribution<std::int32_t>(1 << 30, std::numeric_limits<std::int32_t>::max())(draw);
}

std::string Caption(const StrategyOrderRequest& request) {
  return Gpp_StrategyCaption(request.strategyName, request.parameters, request.chart);
}

// Under g_linesLock: the line of the key, captioned. A strategy whose
// caption another one of the registry on a chart still open already has
// gets a number after it, so that their notices are told apart (and never
// wait for each other).
Line& LineOf(const Key& key, const std::string& base) {
  Line& line = Lines()[key];
  if (!line.caption.empty() || base.empty()) return line;
  int same = 0;
  for (const auto& [other, known] : Lines()) {
    const platform::ui::WindowHandle owner = std::get<3>(other);
    const bool open = owner == platform::ui::kNoWindow || platform::ui::IsWindow(owner);
    if (other != key && std::get<0>(other) == std::get<0>(key) && known.base == base && open) ++same;
  }
  line.base = base;
  line.caption = same == 0 ? base : base + " №" + std::to_string(same + 1);
  return line;
}

std::string CaptionOf(const Key& key, const Line& line) {
  return line.caption.empty() ? std::get<1>(key) : line.caption;
}

// Each cause once, until the trader has closed its notice (a cause that
// comes again while its box is up adds nothing); the notice holds nothing,
// and waits behind no other strategy's. What went wrong or is in doubt
// comes with the error icon, an order found filled after all with the
// information icon.
void Tell(const Key& key, const std::string& text,
          platform::ui::NoticeKind kind = platform::ui::NoticeKind::Error) {
  std::string caption;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    Line& line = Lines()[key];
    if (!line.told.insert(text).second) return;
    caption = CaptionOf(key, line);
  }
  platform::ui::PostNotice(caption, text, kind, [key, text] {
    std::lock_guard<std::mutex> guard(g_linesLock);
    Lines()[key].told.erase(text);
  });
}

void SetFate(const Key& key, int id, const OrderFate& fate) {
  std::lock_guard<std::mutex> guard(g_linesLock);
  Line& line = Lines()[key];
  line.fates[id] = fate;
  if (fate.state == OrderFate::kUnknown || fate.state == OrderFate::kTradeUnknown) line.doubtful.insert(id);
  else line.doubtful.erase(id);
  if (fate.late) {
    line.late.insert(id);
    // Ids grow with time: the first is the oldest.
    while (line.late.size() > kLateKept) line.late.erase(line.late.begin());
  } else {
    line.late.erase(id);
  }
}

std::optional<OrderFate> FateOf(const Key& key, int id) {
  std::lock_guard<std::mutex> guard(g_linesLock);
  Line& line = Lines()[key];
  const auto it = line.fates.find(id);
  if (it == line.fates.end()) return std::nullopt;
  return it->second;
}

// The doubt of an order told once; it is told again only how it ended.
void TellDoubt(const Key& key, int id, OrderFate& fate) {
  if (std::exchange(fate.doubtTold, true)) return;
  SetFate(key, id, fate);
  Tell(key, UnknownText(Named(fate)));
}

// ---- how far the orders got (TellAfterOrders)

// Under g_linesLock: the batches all of whose orders went out or are known
// not to go, taken out with their caption and how many went.
std::vector<std::tuple<std::string, std::string>> TakeFinishedBatches() {
  std::vector<std::tuple<std::string, std::string>> finished;
  auto& progress = Progresses();
  for (auto it = Batches().begin(); it != Batches().end();) {
    int went = 0;
    bool done = true;
    for (const int id : it->ids) {
      const auto p = progress.find({std::get<0>(it->key), id});
      // An order not known here (or forgotten long since) went nowhere.
      if (p == progress.end()) continue;
      went += p->second.went ? 1 : 0;
      done = done && (p->second.went || p->second.decided);
    }
    if (!done) {
      ++it;
      continue;
    }
    finished.emplace_back(CaptionOf(it->key, Lines()[it->key]), it->text(went));
    it = Batches().erase(it);
  }
  return finished;
}

void PostFinished(const std::vector<std::tuple<std::string, std::string>>& finished) {
  for (const auto& [caption, text] : finished)
    platform::ui::PostNotice(caption, text, platform::ui::NoticeKind::Warning);
}

// Records how far a strategy order got: it went out (sent, or its window
// opened), or it is known whether it goes. `drawn`: its id was just drawn
// (a registry made anew may draw an id again).
void NoteProgress(const Gpp_StrategyOrderRegistry* registry, int id, bool went, bool decided, bool drawn = false) {
  std::vector<std::tuple<std::string, std::string>> finished;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    auto& progress = Progresses();
    Progress& p = progress[{registry, id}];
    if (drawn) p = Progress{};
    p.went = p.went || went;
    p.decided = p.decided || decided;
    // Ids grow with time: the first is the oldest.
    while (progress.size() > kProgressKept) {
      auto oldest = progress.begin();
      if (oldest->first == OrderKey{registry, id}) ++oldest;
      progress.erase(oldest);
    }
    finished = TakeFinishedBatches();
  }
  PostFinished(finished);
}

// ---- finding out

std::map<int, int> LotsById(const std::vector<QueryResponse::TRADES>& trades) {
  std::map<int, int> lots;
  for (const auto& t : trades) lots[t.ID] = t.LOTS;
  return lots;
}

// Whether the open trades hold the trade a close names as the strategy's:
// under that number, of the entry's instrument and side, carrying the
// entry's group number when it is known. A server restarted with a fresh
// book gives its numbers anew, to the trader's own trades too, and a close
// names nothing but the number.
bool HoldsItsTrade(const std::vector<QueryResponse::TRADES>& trades, const OrderFate& close) {
  return std::any_of(trades.begin(), trades.end(), [&close](const QueryResponse::TRADES& t) {
    return t.ID == close.tradeToClose && t.INSTRUMENT == close.instrument && t.SIDE != close.side &&
           (close.entryTag == 0 || t.GID == close.entryTag);
  });
}

// What a search for an opening order's trade learnt.
struct TradeSearch {
  bool known = false;    // the server's book was read
  bool byOrder = false;  // the server named the order's trade (or that it has none)
  std::optional<int> trade;
  // Trades of its instrument, side and lots, new since it was sent and bound
  // to no other strategy order, that do not carry its group number: any of
  // them may be its trade or one opened by hand or by another terminal.
  std::vector<int> candidates;
};

int ReadTradesMs(const QuickOrderContext& context) { return std::min(context.timeoutMs, kReadTradesMs); }

// The trade an opening order opened, among the open trades: the one of its
// instrument, side and lots that carries its group number. Those that match
// but for the group number are only candidates (see TradeSearch).
TradeSearch SearchTrades(const QuickOrderContext& context, const OrderFate& fate,
                         const std::vector<QueryResponse::TRADES>& trades) {
  TradeSearch search;
  search.known = true;
  std::set<int> bound;
  for (const auto& [order, trade] : context.registry->bindings())
    if (!fate.boundBefore.count(order)) bound.insert(trade);
  for (const auto& t : trades) {
    if (t.INSTRUMENT != fate.instrument || t.SIDE != fate.side || t.LOTS != fate.lots) continue;
    if (bound.count(t.ID)) continue;
    if (fate.tag != 0 && t.GID == fate.tag) search.trade = t.ID;
    else if (!fate.before || !fate.before->count(t.ID)) search.candidates.push_back(t.ID);
  }
  return search;
}

// The same from the server now; unknown when the trades cannot be read.
TradeSearch SearchOpenTrades(const QuickOrderContext& context, const OrderFate& fate, int readMs) {
  const auto trades = ReadOpenTrades(*context.session, readMs);
  return trades ? SearchTrades(context, fate, *trades) : TradeSearch{};
}

// An opening order's trade: by the order's id when the server gave it,
// else (or when that answer is lost) among the open trades.
TradeSearch FindOpenedTrade(const QuickOrderContext& context, const OrderFate& fate) {
  if (fate.serverOrderId != 0) {
    const TradeOfOrder found = LookUpTradeOfOrder(*context.session, fate.serverOrderId, context.timeoutMs);
    if (found.answered) return {true, true, found.trade, {}};
  }
  return SearchOpenTrades(context, fate, ReadTradesMs(context));
}

// Whether a closing order whose answer was lost closed its trade: gone from
// the open trades, or fewer lots than just before. nullopt when the trades
// cannot be read.
std::optional<bool> ClosedItsTrade(const QuickOrderContext& context, const OrderFate& fate, int readMs) {
  const auto trades = ReadOpenTrades(*context.session, readMs);
  if (!trades) return std::nullopt;
  const auto now = LotsById(*trades);
  const auto it = now.find(fate.tradeToClose);
  if (it == now.end()) return true;
  if (!fate.before) return false;
  const auto was = fate.before->find(fate.tradeToClose);
  return was != fate.before->end() && it->second < was->second;
}

// What a look at the server found of an order whose reply has not come.
struct Finding {
  enum Kind {
    kNothing,  // nothing that settles it (yet)
    kFilled,   // its trade (by group number, or the journal's row of it)
    kClosed,   // a close's trade is gone or smaller
    kRefused,  // the journal's row of it says it was refused
  };
  Kind kind = kNothing;
  bool read = false;  // the open trades were read: nothing found means something
  std::optional<int> trade;
  std::string reason;           // kRefused: the journal's
  std::vector<int> candidates;  // trades alike but for the group number
};

// The orders journal's row of an opening order, by its group number.
void LookInJournal(const QuickOrderContext& context, const OrderFate& fate, int readMs, Finding& finding) {
  const double sent = OleDateTime::GetCurrentTime().GetDays() - std::difftime(std::time(nullptr), fate.sentAt) / 86400;
  const OleDateTime from(std::floor(sent) - 1), to(std::floor(OleDateTime::GetCurrentTime().GetDays()) + 2);
  const auto rows = ReadOrdersJournal(*context.session, from, to, readMs);
  if (!rows) return;
  for (const QueryResponse::HISTORY& row : *rows) {
    if (row.GID != fate.tag) continue;
    if (row.TRADEID != 0) {
      finding.kind = Finding::kFilled;
      finding.trade = row.TRADEID;
    } else if (platform::text::UpperCase(row.STATUS) == "REFUSED") {
      finding.kind = Finding::kRefused;
      finding.reason = row.REASON;
    }
    return;
  }
}

// One look at what the server did with the order: the open trades, and
// with `journal` (once its answer may be lost) the orders journal.
Finding LookAt(const QuickOrderContext& context, const OrderFate& fate, bool journal, int readMs) {
  Finding finding;
  if (fate.closing) {
    const std::optional<bool> closed = ClosedItsTrade(context, fate, readMs);
    finding.read = closed.has_value();
    if (closed.value_or(false)) finding.kind = Finding::kClosed;
    return finding;
  }
  const TradeSearch search = SearchOpenTrades(context, fate, readMs);
  finding.read = search.known;
  finding.candidates = search.candidates;
  if (search.trade) {
    finding.kind = Finding::kFilled;
    finding.trade = search.trade;
    return finding;
  }
  if (journal && fate.tag != 0) LookInJournal(context, fate, readMs, finding);
  return finding;
}

// An order waited for: its reply, and meanwhile what the server shows of it.
class Waiting {
 public:
  Waiting(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate)
      : m_key(key), m_context(context), m_id(id), m_fate(fate) {}

  // A sign that its answer may be lost.
  void Lost() {
    if (m_lost) return;
    m_lost = true;
    m_lostAt = Clock::now();
  }
  // One look; true once it found what the server did. A loss it has not
  // settled within seconds is told.
  bool Look() {
    m_found = LookAt(m_context, m_fate, m_lost, kLookReadMs);
    if (m_found.kind != Finding::kNothing) return true;
    if (m_lost && Clock::now() - m_lostAt >= std::chrono::milliseconds(kDoubtToldAfterMs))
      TellDoubt(m_key, m_id, m_fate);
    return false;
  }
  // What settles an order whose request ended without its reply (`why`):
  // a look that found it; else, when the reply can no longer come, looks on
  // until its time-out; then a last look, the journal too. A line that
  // dropped is no answer either: the looks go on across the reconnect (they
  // read nothing while the session is logged off), and only the program's
  // end cuts them short.
  Finding Finish(RequestFailure why) {
    if (m_found.kind != Finding::kNothing) return m_found;
    if (why != RequestFailure::kTimedOut) {
      Lost();
      while (!platform::ui::ShutdownBegun()) {
        const auto now = Clock::now();
        if (now >= m_fate.due) break;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(kLookEveryMs), m_fate.due - now));
        if (Look()) return m_found;
      }
    }
    m_found = LookAt(m_context, m_fate, true, ReadTradesMs(m_context));
    return m_found;
  }

 private:
  const Key& m_key;
  const QuickOrderContext& m_context;
  int m_id;
  OrderFate& m_fate;
  bool m_lost = false;
  Clock::time_point m_lostAt{};
  Finding m_found;
};

// An order (or its confirmation) sent and waited for under a watch: what
// the server did is looked for every few seconds, and a look that finds it
// ends the wait as its time-out would (Waiting::Finish).
template <class T>
Npp_TableHolder<T> RequestWatched(const QuickOrderContext& context, Npp_Query& query, Waiting& waiting,
                                  const std::function<void()>& sent = {}) {
  RequestWatch watch;
  watch.maybeLost = [&waiting] { waiting.Lost(); };
  watch.settled = [&waiting] { return waiting.Look(); };
  watch.everyMs = kLookEveryMs;
  SessionManager& session = *context.session;
  return ToTable<T>(session, session.Request(query.request(), context.timeoutMs, Npp_BypassesLogon<T>, sent, watch));
}

void TellWindow(const Key& key) {
  const platform::ui::WindowHandle owner = std::get<3>(key);
  if (owner != platform::ui::kNoWindow) platform::ui::SendMessage(owner, kStrategyOrderDone, 0, 0);
}

// An order found executed: its record marked, its trade bound, the window
// told.
void Executed(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, std::optional<int> trade) {
  fate.state = OrderFate::kExecuted;
  fate.leftOpen = fate.leftOpenTold = false;
  fate.late = false;
  if (!fate.closing && trade) context.registry->bindTrade(id, *trade);
  SetFate(key, id, fate);
  context.registry->markExecuted(fate.serial);
  TellWindow(key);
}

// Records an order that was not executed; a close that leaves its trade
// open is marked so (OrderFate::leftOpen).
void NotExecuted(const Key& key, int id, OrderFate& fate, bool tradeGone = false) {
  fate.state = OrderFate::kNotExecuted;
  fate.leftOpen = fate.closing && !tradeGone;
  SetFate(key, id, fate);
}

void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate);

// The exits held back behind an entry now found filled with its trade
// known: they close that trade (the entry's own, proven by its group number
// or its order). One worker takes them, so none goes twice. Whether any
// went.
bool SendHeldExits(const Key& key, const QuickOrderContext& context, int entry, int trade) {
  std::vector<std::pair<int, OrderFate>> taken;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    auto& fates = Lines()[key].fates;
    const std::int32_t entryTag = fates.count(entry) ? fates[entry].tag : 0;
    for (auto& [id, fate] : fates)
      if (fate.state == OrderFate::kHeldBack && fate.heldFor == entry) {
        fate.heldFor = -1;
        fate.tradeToClose = trade;
        fate.entryTag = entryTag;
        taken.emplace_back(id, fate);
        fate.state = OrderFate::kPending;
      }
  }
  for (const auto& [id, fate] : taken) Transmit(key, context, id, fate);
  return !taken.empty();
}

// An opening order found filled after its answer was lost: bound, and what
// was held behind it sent; told when its doubt was.
void FoundFilled(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, int trade) {
  const bool told = fate.doubtTold;
  Executed(key, context, id, fate, trade);
  const bool exits = SendHeldExits(key, context, id, trade);
  if (told || exits) Tell(key, FoundFilledText(Named(fate), trade, exits), platform::ui::NoticeKind::Information);
}

// Settles an order whose reply did not come on what was found of it.
void Conclude(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const Finding& finding) {
  switch (finding.kind) {
    case Finding::kFilled:
      FoundFilled(key, context, id, fate, *finding.trade);
      return;
    case Finding::kClosed:
      Executed(key, context, id, fate, std::nullopt);
      if (fate.doubtTold) Tell(key, FoundClosedText(Named(fate)), platform::ui::NoticeKind::Information);
      return;
    case Finding::kRefused: {
      NotExecuted(key, id, fate);
      std::string why =
          LocalizedText("в журнале ордеров сервера он отклонен", "the server's orders journal shows it refused");
      if (!finding.reason.empty()) why += " (" + finding.reason + ")";
      Tell(key, FoundRefusedText(Named(fate), why));
      return;
    }
    case Finding::kNothing:
      break;
  }
  if (!finding.read) {
    // Nothing can be learnt now: in doubt until a later look.
    fate.state = OrderFate::kUnknown;
    SetFate(key, id, fate);
    TellDoubt(key, id, fate);
    return;
  }
  if (!fate.closing && !finding.candidates.empty()) {
    // Never bound on a likeness alone: what depends on it waits.
    const bool same = fate.candidates == finding.candidates;
    fate.state = OrderFate::kUnknown;
    fate.candidates = finding.candidates;
    fate.doubtTold = true;
    SetFate(key, id, fate);
    if (!same) Tell(key, CandidatesText(Named(fate), finding.candidates));
    return;
  }
  // Its time-out ran out and the server shows nothing of it.
  fate.late = !fate.closing && fate.tag != 0;
  const bool told = fate.closing && std::exchange(fate.leftOpenTold, true);
  NotExecuted(key, id, fate);
  if (!told) Tell(key, fate.closing ? CloseStillOpenText(Named(fate)) : NotFilledAtTimeOutText(Named(fate)));
}

// Asks the server what became of an order in doubt, and records it.
void Resolve(const Key& key, const QuickOrderContext& context, int id) {
  std::optional<OrderFate> stored = FateOf(key, id);
  if (!stored) return;
  OrderFate fate = *stored;
  if (fate.state == OrderFate::kTradeUnknown) {
    // Executed: only a trade found, or the server saying it opened none,
    // settles it.
    const TradeSearch search = FindOpenedTrade(context, fate);
    if (search.trade || search.byOrder) {
      if (search.trade) context.registry->bindTrade(id, *search.trade);
      fate.state = OrderFate::kExecuted;
      SetFate(key, id, fate);
      if (search.trade && SendHeldExits(key, context, id, *search.trade))
        Tell(key, FoundFilledText(Named(fate), *search.trade, true), platform::ui::NoticeKind::Information);
    }
    return;
  }
  if (fate.state == OrderFate::kUnknown)
    Conclude(key, context, id, fate, LookAt(context, fate, true, ReadTradesMs(context)));
}

// The strategy's orders in doubt looked up again, and those taken as not
// filled looked for by group number (before any later order of it goes).
void ResolveDoubts(const Key& key, const QuickOrderContext& context) {
  std::set<int> doubtful, late;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    doubtful = Lines()[key].doubtful;
    late = Lines()[key].late;
  }
  for (const int id : doubtful) Resolve(key, context, id);
  if (late.empty()) return;
  const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context));
  if (!trades) return;
  for (const int id : late) {
    std::optional<OrderFate> fate = FateOf(key, id);
    if (!fate || !fate->late) continue;
    const TradeSearch search = SearchTrades(context, *fate, *trades);
    if (!search.trade) continue;
    Executed(key, context, id, *fate, search.trade);
    const bool exits = SendHeldExits(key, context, id, *search.trade);
    Tell(key, FoundLateText(Named(*fate), *search.trade, exits), platform::ui::NoticeKind::Information);
  }
}

// What to tell of an order that gave no table and is not in doubt: never
// sent, or refused by the server.
std::string NoTableText(SessionManager& session) {
  if (SessionManager::LastRequestFailure() == RequestFailure::kNotSent) return NotSentText(false);
  return LocalizedText("Не могу выполнить ордер. ", "Can't place order. ") + OrderRefusalText(session.GetLastStatus());
}

// A close answered "no such trade": true while the open trades, read now
// (or, when they cannot be, just before it went), still hold that trade.
bool StillHoldsItsTrade(const QuickOrderContext& context, const OrderFate& fate) {
  if (const auto trades = ReadOpenTrades(*context.session, ReadTradesMs(context)))
    return LotsById(*trades).count(fate.tradeToClose) != 0;
  return fate.before && fate.before->count(fate.tradeToClose) != 0;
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
      // The trade a close names is gone: nothing of it is left to close. One
      // the account still holds is not taken as gone on that word alone.
      if (fate.closing && StillHoldsItsTrade(context, fate)) {
        const bool told = std::exchange(fate.leftOpenTold, true);
        NotExecuted(key, id, fate);
        if (!told) Tell(key, GoneButOpenText(fate.tradeToClose));
        return;
      }
      NotExecuted(key, id, fate, true);
      return;
    default: {
      NotExecuted(key, id, fate);
      const std::string result = OrderResultText(status);
      Tell(key, fate.doubtTold ? FoundRefusedText(Named(fate), result)
                               : LocalizedText("Ошибка выполнения ордера. ", "Order execution fault. ") + result);
    }
  }
}

// Sends the order `fate` describes and records what became of it: a new
// order, or a close sent again (a close names its trade, so it can never
// close anything twice).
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
    fate.before = LotsById(*trades);
    // Its trade is gone, or its number now another's: nothing of the
    // strategy's is left to close, and whatever holds the number is not
    // touched.
    if (fate.closing && !HoldsItsTrade(*trades, fate)) {
      NotExecuted(key, id, fate, true);
      return;
    }
  }
  // The market as the order leaves, not as it was before that reading.
  double bid = 0, ask = 0;
  if (!context.bidAsk || !context.bidAsk(fate.instrument, bid, ask)) bid = ask = 0;
  fate.sentAt = std::time(nullptr);
  fate.due = Clock::now() + std::chrono::milliseconds(context.timeoutMs);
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
    fate.due = Clock::now() + std::chrono::milliseconds(context.timeoutMs);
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

// The order a job sends: a new entry, or a close of `tradeToClose`.
OrderFate Describe(const Job& job, int tradeToClose) {
  const StrategyOrderRequest& request = job.request;
  OrderFate fate;
  fate.closing = job.closeId >= 0;
  fate.serial = request.entryId;
  fate.tradeToClose = tradeToClose;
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
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (auto& [id, fate] : Lines()[key].fates)
      if (fate.leftOpen && fate.state == OrderFate::kNotExecuted) {
        taken.emplace_back(id, fate);
        fate.state = OrderFate::kPending;
      }
  }
  for (const auto& [id, fate] : taken) Transmit(key, context, id, fate);
  std::vector<int> open;
  std::lock_guard<std::mutex> guard(g_linesLock);
  for (const auto& [id, fate] : Lines()[key].fates)
    if (fate.leftOpen) open.push_back(fate.tradeToClose);
  return open;
}

// An order held back keeps what it would send (an exit: for the entry
// `closeId`, see OrderFate::heldFor). What held it is told once for the
// order whose outcome holds it (`cause`; none: by its text).
void HoldBack(const Key& key, const Job& job, std::optional<int> cause, const std::string& text) {
  OrderFate fate = Describe(job, 0);
  fate.state = OrderFate::kHeldBack;
  fate.heldFor = job.closeId;
  bool tell = true;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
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
  std::lock_guard<std::mutex> guard(g_linesLock);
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
  int tradeId = 0;
  if (job.closeId >= 0) {
    tradeId = registry.tradeIdOf(job.closeId);
    if (tradeId == 0) {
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
      return;  // the entry never got a trade: nothing to close
    }
  } else if (const std::optional<HeldBy> held = ReversalHeldBy(key, job)) {
    HoldBack(key, job, held->cause, HeldBackText(held->inDoubt ? &*held->inDoubt : nullptr));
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
  OrderFate fate = Describe(job, tradeId);
  if (job.closeId >= 0)
    if (const std::optional<OrderFate> entry = FateOf(key, job.closeId)) fate.entryTag = entry->tag;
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

void StartWorker(std::shared_ptr<Slot> slot);

// Changes the strategy's queue under the lock, nets what queued up there and
// starts the jobs that wait for nothing any more. The netting is told once
// until the queue has drained, however many rounds it takes.
void Advance(const Key& key, const std::function<void(Line&)>& change) {
  std::vector<std::shared_ptr<Slot>> ready;
  bool tellNetted = false;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    Line& line = Lines()[key];
    change(line);
    if (NetQueued(line) > 0) tellNetted = !std::exchange(line.nettedTold, true);
    ready = TakeReady(line);
    if (line.jobs.empty()) line.nettedTold = false;
  }
  if (tellNetted) Tell(key, NettedText());
  for (auto& slot : ready) StartWorker(slot);
}

}  // namespace

QuickOrderContext QuickOrderContext::Program() {
  QuickOrderContext context;
  context.session = &SessionManager::Global();
  context.bidAsk = [](int instrument, double& bid, double& ask) {
    return DataManager::Global().GetBidAsk(instrument, bid, ask);
  };
  context.lotMultiplier = [] { return ClientData::instance().LotMultiplier(); };
  context.canTrade = [] { return LogonInfo::Global().CanTrade(); };
  context.registry = &Gpp_StrategyOrderRegistry::Global();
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
    std::lock_guard<std::mutex> guard(g_linesLock);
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

void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                     std::function<std::string(int went)> text, const QuickOrderContext& context) {
  const Key key = KeyOf(context, request);
  std::vector<std::tuple<std::string, std::string>> finished;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    LineOf(key, Caption(request));
    Batches().push_back({key, ids, std::move(text)});
    finished = TakeFinishedBatches();
  }
  PostFinished(finished);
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
  if (!m_slot->netted) Process(m_slot->job);
}

void QuickOrderThread::OnExit() { delete this; }

// Each worker deletes itself when its thread ends.
void QuickOrderThread::Launch(std::shared_ptr<Slot> slot) { (new QuickOrderThread(std::move(slot)))->StartOnce(); }

namespace {
void StartWorker(std::shared_ptr<Slot> slot) { QuickOrderThread::Launch(std::move(slot)); }
}  // namespace

bool QuickOrderThread::WaitForAll(int timeoutMs) { return InFlight().WaitForAll(timeoutMs); }

}  // namespace trading
