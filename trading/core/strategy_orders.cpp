#include "trading/core/strategy_orders.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/typed_requests.h"
#include "foundation/localized_text.h"
#include "platform/ui/dialogs.h"
#include "protocol/logon_info.h"
#include "protocol/session_manager.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/order_requests.h"
#include "trading/core/order_texts.h"
#include "trading/core/strategy_order_registry.h"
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

constexpr unsigned kNoTradingRights = 467;
// The open trades are read with the time-out of the other trading
// queries: an order is not held longer than that by the reading before it.
constexpr int kReadTradesMs = 30000;
// An order whose reply has not come looks in the open trades for what the
// server did with it this long after it went out and as often again (at
// once when a frame that names no request was lost on the way): an answer
// lost without its name costs seconds, not the order's time-out.
constexpr int kLookEveryMs = 1500;
// One such look waits no longer than this for the table.
constexpr int kLookReadMs = 5000;
// With no reply and nothing in the tables that settles it, the answer is
// taken as lost this long after the order went out, or this much sooner
// after a frame that names no request was lost; its outcome is then looked
// up once more and, where the tables cannot tell, held in doubt.
constexpr int kAnswerDueMs = 10000;
constexpr int kAnswerDueAfterLossMs = 3000;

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
    kNotExecuted,   // refused, not sent, or not on the server after a lost answer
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
  // An exit held back (kHeldBack) because its entry's outcome or trade was
  // not known: the entry's strategy order id, so that the exit goes once the
  // entry is found filled and its trade known; negative for anything else.
  int heldFor = -1;
};

// One strategy on one chart (and registry): its automatic orders queued or
// in flight in the order given, what became of its orders, and the causes
// it was told of since one of its orders was last executed.
struct Line {
  std::list<std::shared_ptr<Slot>> jobs;
  std::map<int, OrderFate> fates;  // by strategy order id
  std::set<int> doubtful;          // ids in kUnknown or kTradeUnknown
  std::set<std::string> told;      // causes whose notice the trader has not closed yet
  std::string caption;             // the strategy and its chart
};

using Key = std::tuple<const Gpp_StrategyOrderRegistry*, std::string, platform::ui::WindowHandle, std::string>;

std::mutex g_linesLock;
std::map<Key, Line>& Lines() {
  static auto& lines = *new std::map<Key, Line>;
  return lines;
}

Key KeyOf(const Job& job) {
  return {job.context.registry, job.request.strategyName, job.request.owner, job.request.chart};
}

// ---- texts

std::string NotSentText(bool confirmation) {
  return confirmation ? LocalizedText("Подтверждение новой цены не отправлено: нет соединения с сервером. Сделка "
                                      "не заключена.",
                                      "The confirmation of the new price was not sent: no connection to the "
                                      "server. No deal was made.")
                      : LocalizedText("Ордер не отправлен: нет соединения с сервером.",
                                      "The order was not sent: no connection to the server.");
}

std::string UnknownText() {
  return LocalizedText("Нет ответа от брокера. Проверьте открытые позиции: ордер мог быть исполнен. Пока это не "
                       "известно, стратегия не отправит ордеров, которые от него зависят.",
                       "No answer from the broker. Check the open trades: the order may have been filled. Until "
                       "that is known the strategy sends no order that depends on it.");
}

std::string LostNotFilledText(bool closing) {
  return closing ? LocalizedText("Ответ брокера на ордер потерян, а позиция, которую он закрывал, открыта: ордер "
                                 "не исполнен.",
                                 "The broker's answer to the order was lost, and the trade it was to close is "
                                 "open: the order was not filled.")
                 : LocalizedText("Ответ брокера на ордер потерян, а его сделки среди открытых позиций нет: ордер не "
                                 "исполнен.",
                                 "The broker's answer to the order was lost, and its trade is not among the open "
                                 "trades: the order was not filled.");
}

std::string TradeUnknownText() {
  return LocalizedText("Ордер исполнен, но его сделку узнать не удалось. Проверьте открытые позиции: пока она не "
                       "известна, выход из нее стратегия не отправит.",
                       "The order was filled, but its trade could not be found out. Check the open trades: until "
                       "it is known the strategy sends no exit from it.");
}

std::string HeldBackText() {
  return LocalizedText("Ордер не отправлен: неизвестно, исполнен ли ордер стратегии, от которого он зависит. "
                       "Проверьте открытые позиции.",
                       "The order was not sent: whether the strategy's order it depends on was filled is not "
                       "known. Check the open trades.");
}

std::string JoinIds(const std::vector<int>& trades) {
  std::string ids;
  for (const int id : trades) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
  return ids;
}

// The trades a lost answer's order may have opened but cannot be shown to
// own: the order stays in doubt, and none of them is ever taken for it.
std::string CandidatesText(const std::vector<int>& trades) {
  const std::string ids = JoinIds(trades);
  return LocalizedText("Ответ брокера на ордер потерян. Среди открытых позиций есть сделки того же инструмента, "
                       "направления и объема, которые не доказано открыты этим ордером: " +
                           ids +
                           ". Стратегия не считает их своими и не отправит ордеров, которые зависят от этого "
                           "ордера. Проверьте открытые позиции.",
                       "The broker's answer to the order was lost. The open trades hold trades of the same "
                       "instrument, side and lots that are not shown to have been opened by this order: " +
                           ids +
                           ". The strategy does not take them as its own and sends no order that depends on this "
                           "one. Check the open trades.");
}

// An entry held while the account still holds trades the strategy closed
// but the server did not.
std::string LeftOpenText(const std::vector<int>& trades) {
  const std::string ids = JoinIds(trades);
  return LocalizedText("Вход не отправлен: счет еще держит позицию, которую стратегия закрыла (" +
                           std::string(trades.size() > 1 ? "сделки " : "сделка ") + ids +
                           "). Стратегия закроет ее перед своим следующим ордером. Проверьте открытые позиции.",
                       "The entry was not sent: the account still holds the position the strategy closed (" +
                           std::string(trades.size() > 1 ? "trades " : "trade ") + ids +
                           "). The strategy closes it before its next order. Check the open trades.");
}

std::string NettedText() {
  return LocalizedText("Сигналы стратегии, поданные, пока предыдущий ордер ждал ответа, сведены: отправлены только "
                       "ордера, которые приводят позицию счета к текущей позиции стратегии.",
                       "The strategy's signals given while an earlier order waited for its answer were netted: only "
                       "the orders that take the account's position to the strategy's current one were sent.");
}

std::string HeldExitSentText(int trade) {
  return LocalizedText("Ордер входа, исход которого был неизвестен, исполнен (сделка " + std::to_string(trade) +
                           "): задержанный выход из нее отправлен.",
                       "The entry order whose outcome was not known was filled (trade " + std::to_string(trade) +
                           "): the exit held back from it was sent.");
}

std::string ExitTradeUnknownText() {
  return LocalizedText("Выход не отправлен: сделка, открытая ордером входа, неизвестна. Проверьте открытые позиции.",
                       "The exit was not sent: the trade the entry's order opened is not known. Check the open "
                       "trades.");
}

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

// The caption of a strategy's notices: its name and its chart.
std::string Caption(const StrategyOrderRequest& request) {
  return request.chart.empty() ? request.strategyName : request.strategyName + " — " + request.chart;
}

// Each cause once, until the trader has closed its notice (a cause that
// comes again while its box is up adds nothing); the notice holds nothing,
// and waits behind no other strategy's.
void Tell(const Key& key, const std::string& text) {
  std::string caption;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    Line& line = Lines()[key];
    if (!line.told.insert(text).second) return;
    caption = line.caption.empty() ? std::get<1>(key) : line.caption;
  }
  platform::ui::PostNotice(caption, text, platform::ui::NoticeKind::Error, [key, text] {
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
}

std::optional<OrderFate> FateOf(const Key& key, int id) {
  std::lock_guard<std::mutex> guard(g_linesLock);
  Line& line = Lines()[key];
  const auto it = line.fates.find(id);
  if (it == line.fates.end()) return std::nullopt;
  return it->second;
}

// ---- finding out

std::map<int, int> LotsById(const std::vector<QueryResponse::TRADES>& trades) {
  std::map<int, int> lots;
  for (const auto& t : trades) lots[t.ID] = t.LOTS;
  return lots;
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

// The trade an opening order opened, from the open trades: the one of its
// instrument, side and lots that carries its group number. Those that match
// but for the group number are only candidates (see TradeSearch). Unknown
// when the trades cannot be read now.
TradeSearch SearchOpenTrades(const QuickOrderContext& context, const OrderFate& fate, int readMs) {
  TradeSearch search;
  const auto trades = ReadOpenTrades(*context.session, readMs);
  if (!trades) return search;
  search.known = true;
  std::set<int> bound;
  for (const auto& [order, trade] : context.registry->bindings())
    if (!fate.boundBefore.count(order)) bound.insert(trade);
  for (const auto& t : *trades) {
    if (t.INSTRUMENT != fate.instrument || t.SIDE != fate.side || t.LOTS != fate.lots) continue;
    if (bound.count(t.ID)) continue;
    if (fate.tag != 0 && t.GID == fate.tag) search.trade = t.ID;
    else if (!fate.before || !fate.before->count(t.ID)) search.candidates.push_back(t.ID);
  }
  return search;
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

void TellWindow(const Key& key) {
  const platform::ui::WindowHandle owner = std::get<2>(key);
  if (owner != platform::ui::kNoWindow) platform::ui::SendMessage(owner, kStrategyOrderDone, 0, 0);
}

// An order found executed: its record marked, its trade bound, the window
// told.
void Executed(const Key& key, const QuickOrderContext& context, int id, OrderFate fate, std::optional<int> trade) {
  fate.state = OrderFate::kExecuted;
  fate.leftOpen = false;
  if (!fate.closing && trade) context.registry->bindTrade(id, *trade);
  SetFate(key, id, fate);
  context.registry->markExecuted(fate.serial);
  TellWindow(key);
}

// Records an order that was not executed; a close that leaves its trade
// open is marked so (OrderFate::leftOpen).
void NotExecuted(const Key& key, int id, OrderFate fate, bool tradeGone = false) {
  fate.state = OrderFate::kNotExecuted;
  fate.leftOpen = fate.closing && !tradeGone;
  SetFate(key, id, fate);
}

void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate);

// The exits held back behind an entry now found filled with its trade
// known: they close that trade (the entry's own, proven by its group number
// or its order), told once. One worker takes them, so none goes twice.
void SendHeldExits(const Key& key, const QuickOrderContext& context, int entry, int trade) {
  std::vector<std::pair<int, OrderFate>> taken;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    for (auto& [id, fate] : Lines()[key].fates)
      if (fate.state == OrderFate::kHeldBack && fate.heldFor == entry) {
        fate.heldFor = -1;
        fate.tradeToClose = trade;
        taken.emplace_back(id, fate);
        fate.state = OrderFate::kPending;
      }
  }
  if (taken.empty()) return;
  Tell(key, HeldExitSentText(trade));
  for (const auto& [id, fate] : taken) Transmit(key, context, id, fate);
}

// Asks the server what became of an order in doubt, and records it.
OrderFate::State Resolve(const Key& key, const QuickOrderContext& context, int id) {
  std::optional<OrderFate> stored = FateOf(key, id);
  if (!stored) return OrderFate::kPending;
  OrderFate fate = *stored;
  if (fate.state == OrderFate::kTradeUnknown) {
    // Executed: only a trade found, or the server saying it opened none,
    // settles it.
    const TradeSearch search = FindOpenedTrade(context, fate);
    if (search.trade || search.byOrder) {
      if (search.trade) context.registry->bindTrade(id, *search.trade);
      fate.state = OrderFate::kExecuted;
      SetFate(key, id, fate);
      if (search.trade) SendHeldExits(key, context, id, *search.trade);
    }
    return fate.state;
  }
  if (fate.state != OrderFate::kUnknown) return fate.state;
  if (fate.closing) {
    const std::optional<bool> closed = ClosedItsTrade(context, fate, ReadTradesMs(context));
    if (!closed) return fate.state;
    if (*closed) {
      Executed(key, context, id, fate, std::nullopt);
      return OrderFate::kExecuted;
    }
  } else {
    const TradeSearch search = FindOpenedTrade(context, fate);
    if (!search.known) return fate.state;
    if (search.trade) {
      Executed(key, context, id, fate, search.trade);
      SendHeldExits(key, context, id, *search.trade);
      return OrderFate::kExecuted;
    }
    if (!search.candidates.empty()) {
      // Never bound on a likeness alone: what depends on it waits.
      fate.candidates = search.candidates;
      SetFate(key, id, fate);
      Tell(key, CandidatesText(search.candidates));
      return fate.state;
    }
  }
  NotExecuted(key, id, fate);
  Tell(key, LostNotFilledText(fate.closing));
  return OrderFate::kNotExecuted;
}

// The strategy's orders in doubt, looked up again (before any later order
// of it goes).
void ResolveDoubts(const Key& key, const QuickOrderContext& context) {
  std::set<int> doubtful;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    doubtful = Lines()[key].doubtful;
  }
  for (const int id : doubtful) Resolve(key, context, id);
}

// An order whose answer was lost: looked up at once; told when that does
// not settle it (once, naming the trades that may be its own where there
// are such).
void Doubt(const Key& key, const QuickOrderContext& context, int id, OrderFate fate) {
  fate.state = OrderFate::kUnknown;
  SetFate(key, id, fate);
  const OrderFate::State state = Resolve(key, context, id);
  if (state != OrderFate::kUnknown) return;
  const std::optional<OrderFate> now = FateOf(key, id);
  if (now && now->candidates.empty()) Tell(key, UnknownText());
}

// While an order waits for its reply: whether the open trades already show
// what the server did with it (its trade, by its group number, for an
// opening order; its trade gone or smaller for a close).
bool TablesSettle(const QuickOrderContext& context, const OrderFate& fate) {
  if (fate.closing) return ClosedItsTrade(context, fate, kLookReadMs).value_or(false);
  return SearchOpenTrades(context, fate, kLookReadMs).trade.has_value();
}

// An order (or its confirmation) sent and waited for under a watch: the
// open trades are looked at while the reply is late, so that a reply lost
// on the way costs seconds; the wait then ends as a time-out would and the
// order's outcome is looked up (Doubt).
template <class T>
Npp_TableHolder<T> RequestWatched(const QuickOrderContext& context, Npp_Query& query, const OrderFate& fate) {
  using Clock = std::chrono::steady_clock;
  auto due = Clock::now() + std::chrono::milliseconds(kAnswerDueMs);
  RequestWatch watch;
  watch.maybeLost = [&due] {
    due = std::min(due, Clock::now() + std::chrono::milliseconds(kAnswerDueAfterLossMs));
  };
  watch.settled = [&] { return TablesSettle(context, fate) || Clock::now() >= due; };
  watch.everyMs = kLookEveryMs;
  SessionManager& session = *context.session;
  return ToTable<T>(session, session.Request(query.request(), context.timeoutMs, Npp_BypassesLogon<T>, {}, watch));
}

// What to tell of an order that gave no table and is not in doubt: never
// sent, or refused by the server.
std::string NoTableText(SessionManager& session) {
  if (SessionManager::LastRequestFailure() == RequestFailure::kNotSent) return NotSentText(false);
  return LocalizedText("Не могу выполнить ордер. ", "Can't place order. ") + OrderRefusalText(session.GetLastStatus());
}

// Sends the order `fate` describes and records what became of it: a new
// order, or a close sent again (a close names its trade, so it can never
// close anything twice).
void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate) {
  SessionManager& session = *context.session;
  const bool buy = fate.side != 0;
  double bid = 0, ask = 0;
  if (!context.bidAsk || !context.bidAsk(fate.instrument, bid, ask)) bid = ask = 0;
  fate.state = OrderFate::kPending;
  fate.serverOrderId = 0;
  fate.candidates.clear();
  fate.boundBefore.clear();
  fate.before.reset();
  if (!fate.closing) fate.tag = NewOwnerTag();
  // What tells this order's trade from the others should its answer be lost.
  for (const auto& [order, trade] : context.registry->bindings()) fate.boundBefore.insert(order);
  if (const auto trades = ReadOpenTrades(session, ReadTradesMs(context))) fate.before = LotsById(*trades);
  SetFate(key, id, fate);
  OrderRequest order(fate.instrument, buy ? kStrategyBuy : kStrategySell, buy ? ask : bid, fate.lots, -1, -1,
                     fate.closing ? kMarketClose : kMarketOpen, fate.tradeToClose, NoExpiryDate(), 0, fate.tag, true,
                     0);
  const auto reply = RequestWatched<QueryResponse::ORDER_STATUS>(context, order, fate);
  if (!reply.hasRecords()) {
    if (IsUnknownOutcome(SessionManager::LastRequestFailure())) {
      Doubt(key, context, id, fate);
      return;
    }
    NotExecuted(key, id, fate);
    Tell(key, NoTableText(session));
    return;
  }
  fate.serverOrderId = (*reply.Get())[0].OrderId;
  int status = (*reply.Get())[0].Status;
  if (status == order_status::kRequote) {
    const auto confirmed = RequestWatched<QueryResponse::ORDER_CONFIRM>(context, *MakeOrderConfirm(fate.serverOrderId),
                                                                        fate);
    const std::optional<int> result = ResultOf(confirmed);
    const RequestFailure why = SessionManager::LastRequestFailure();
    if (!result && IsUnknownOutcome(why)) {
      Doubt(key, context, id, fate);
      return;
    }
    if (!result && why == RequestFailure::kNotSent) {
      NotExecuted(key, id, fate);
      Tell(key, NotSentText(true));
      return;
    }
    status = result.value_or(order_status::kNoReply);
  }
  switch (status) {
    case order_status::kAccepted:
    case order_status::kAcceptedToo:
    case order_status::kDone: {
      if (fate.closing) {
        Executed(key, context, id, fate, std::nullopt);
        return;
      }
      const TradeSearch search = FindOpenedTrade(context, fate);
      if (search.trade || search.byOrder) {
        Executed(key, context, id, fate, search.trade);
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
      // The trade a close names is gone: nothing of it is left to close.
      NotExecuted(key, id, fate, true);
      return;
    default:
      NotExecuted(key, id, fate);
      Tell(key, LocalizedText("Ошибка выполнения ордера. ", "Order execution fault. ") + OrderResultText(status));
  }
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

// The automatic order itself, once what it depends on is known.
void Send(const Key& key, const Job& job, int tradeToClose) {
  Transmit(key, job.context, job.strategyOrderId, Describe(job, tradeToClose));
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

// An exit held back behind its entry keeps what it would send (see
// OrderFate::heldFor).
void HoldBack(const Key& key, const Job& job, const std::string& text) {
  OrderFate fate = Describe(job, 0);
  fate.state = OrderFate::kHeldBack;
  fate.heldFor = job.closeId;
  SetFate(key, job.strategyOrderId, fate);
  Tell(key, text);
}

// The closes of this reversal (the same trade record) that were held back
// or are in doubt.
bool ReversalInDoubt(const Key& key, const Job& job) {
  std::lock_guard<std::mutex> guard(g_linesLock);
  for (const auto& [id, fate] : Lines()[key].fates)
    if (fate.closing && fate.serial == job.request.entryId &&
        (fate.state == OrderFate::kHeldBack || fate.state == OrderFate::kUnknown))
      return true;
  return false;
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
        HoldBack(key, job, HeldBackText());
        return;
      }
      if (state == OrderFate::kTradeUnknown || registry.isTradeUnknown(job.closeId)) {
        HoldBack(key, job, ExitTradeUnknownText());
        return;
      }
      return;  // the entry never got a trade: nothing to close
    }
  } else if (ReversalInDoubt(key, job)) {
    HoldBack(key, job, HeldBackText());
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
    HoldBack(key, job, LeftOpenText(open));
    return;
  }
  Send(key, job, tradeId);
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
// starts the jobs that wait for nothing any more.
void Advance(const Key& key, const std::function<void(Line&)>& change) {
  std::vector<std::shared_ptr<Slot>> ready;
  std::size_t netted = 0;
  {
    std::lock_guard<std::mutex> guard(g_linesLock);
    Line& line = Lines()[key];
    change(line);
    netted = NetQueued(line);
    ready = TakeReady(line);
  }
  if (netted) Tell(key, NettedText());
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
    if (registry.isTradeUnknown(closeId))
      platform::ui::PostNotice(Caption(request), ExitTradeUnknownText(), platform::ui::NoticeKind::Error);
    return newId;
  }
  if (context.canTrade && !context.canTrade()) {
    platform::ui::PostNotice(Caption(request), RuResString(kNoTradingRights).GetText(),
                             platform::ui::NoticeKind::Error);
    return newId;
  }
  ManualStrategyOrderOpener opener;
  {
    std::lock_guard<std::mutex> guard(g_openerLock);
    opener = g_opener;
  }
  if (opener) opener(request, newId, tradeId);
  return newId;
}

void QuickOrderThread::Queue(Job job) {
  InFlight().Enter();
  const Key key = KeyOf(job);
  auto slot = std::make_shared<Slot>();
  slot->job = std::move(job);
  Advance(key, [&slot](Line& line) {
    line.caption = Caption(slot->job.request);
    line.jobs.push_back(std::move(slot));
  });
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
