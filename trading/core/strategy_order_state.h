#pragma once
// Inside the automatic strategy orders (strategy_orders.h), shared by its
// parts and by nothing else: each strategy's book of orders in flight, and
// the operations the parts call on each other. The queue and the one place
// that decides what goes out are in strategy_orders.cpp, sending and the
// answers in strategy_order_sending.cpp, the looks at the server that
// settle an order in strategy_order_settling.cpp, what a strategy holds
// (the proof of its trades, the close's check against it, what it keeps
// with its screen and takes back at start) in strategy_holdings.cpp, and
// what the trader is told (captions, notices, batches) in
// strategy_order_notices.cpp.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "data/query_response.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"
#include "trading/core/look_schedule.h"
#include "trading/core/one_shot_worker.h"
#include "trading/core/strategy_order_texts.h"
#include "trading/core/strategy_orders.h"
#include "trading/core/trade_look.h"

namespace trading {

struct QuickOrderThread::Slot {
  Job job;
  int lots = 0;  // what it trades in the account's lots, taken as it is queued
  bool running = false;  // its worker has started
  bool taken = false;    // its worker's Run has begun (a retried step sends nothing twice)
  // Orders kept from the last run of the terminal whose outcome is not
  // proven (opening orders, closes): this slot's worker watches them and
  // sends nothing; and the trades kept with them (each bound to its
  // strategy order), looked for once among the open trades.
  std::vector<int> watched;
  std::vector<std::pair<int, Gpp_TradeProof>> checked;
  bool Kept() const { return !watched.empty() || !checked.empty(); }
  // An entry the position wants of the side and size of a trade the
  // strategy closed and still holds (its close not sent, or not filled):
  // the strategy order holding that trade, and the trade. The entry takes
  // it over when the account still holds it, and is sent only when not.
  int takesFrom = 0;
  std::optional<Gpp_TradeProof> takes;
  bool takeTold = false;  // the trade left open was told: its keeping is too
};

namespace strategy_orders {

using Slot = QuickOrderThread::Slot;
using Job = QuickOrderThread::Job;
using Clock = std::chrono::steady_clock;

// The open trades are read with the time-out of the other trading
// queries: an order is not held longer than that by the reading before it.
inline constexpr int kReadTradesMs = 30000;
// How often the watch of a waiting order asks whether a look is due.
inline constexpr int kWatchTickMs = 1500;
// One look waits no longer than this for a table.
inline constexpr int kLookReadMs = 5000;
// A sign of a lost answer that the looks have not settled this long after
// it is told to the trader, once for the order.
inline constexpr int kDoubtToldAfterMs = 3000;
// Orders whose outcome is known are kept this many a strategy beyond those
// that still hold something (a trade a close left open).
inline constexpr std::size_t kSettledKept = 256;
inline constexpr unsigned kNoTradingRights = 467;

Clock::time_point Now(const QuickOrderContext& context);
int ReadTradesMs(const QuickOrderContext& context);
// What one look waits for a table: never longer than the order's time-out.
int LookReadMs(const QuickOrderContext& context);
// Automatic orders queued or in flight, so that their owner can wait for
// them.
WorkerFlight& InFlight();

// One order in a strategy's book: what order entry knows of it on the
// server.
struct OrderFate {
  enum State {
    kInFlight,   // sent (or kept from the last run): its outcome not proven yet
    kFilled,     // executed (an opening order: its trade bound)
    kNotFilled,  // refused, or never sent
    kGivenUp,    // watched to the end with nothing of it at the server; told
    kDropped,    // not sent: nothing to close, or the position no longer needs it
  };
  State state = kInFlight;
  bool closing = false;
  int serial = 0;         // the trade record's serial id
  int quantity = 0;       // strategy lots
  int serverOrderId = 0;  // 0 while the server's id of it is not known
  int tradeToClose = 0;
  // A close: the strategy order whose trade it closes, and that trade as
  // last proven (what the close is judged by, never its number alone).
  int closes = -1;
  std::optional<TradeProof> held;
  int instrument = 0;
  int side = 0;  // 1 buy, 0 sell
  int lots = 0;
  // The group number an opening order went out with, which its trade
  // carries (GID) on its first appearance: what proves a trade of its
  // instrument, side and lots its own rather than one opened by hand or by
  // another terminal meanwhile.
  std::int32_t tag = 0;
  // When it went out (its name in the notices), when its time-out ends and
  // when the watch of it ends.
  std::time_t sentAt = 0;
  Clock::time_point due{};
  Clock::time_point watchEnd{};
  std::time_t watchUntil = 0;  // the watch's end by the wall clock, as the notices name it
  // The server's clock when it went (the last rate of its instrument): the
  // orders journal is asked from there.
  std::optional<double> serverSentAt;
  // The open trades just before it was sent; none when they could not be
  // read.
  std::optional<std::vector<TradeProof>> before;
  // The strategy orders that had a trade bound just before it was sent.
  // Only trades bound since then are another order's: a server that was
  // restarted with a fresh book numbers its trades from the start again, so
  // an id bound long ago may now be this order's trade.
  std::set<int> boundBefore;
  // Trades that may be its own but are not shown to be, as last told.
  std::vector<int> candidates;
  // An opening order the server executed whose trade is not known yet.
  bool executed = false;
  // A close whose trade the account still holds (refused for a cause other
  // than the trade being gone, or given up): the strategy's position no
  // longer holds that trade, so it is closed again before an entry of the
  // other side goes, or kept for an entry of its side and size.
  bool leftOpen = false;
  // That it was left open was told: not again while it stays so.
  bool leftOpenTold = false;
  // What to tell of it left open when no entry has it closed again at once
  // (a close answered "no such trade" while its trade is open).
  std::string leftOpenNote;
  // The entry for whose sake it was last sent again: a second failure for
  // the same entry drops that entry.
  int againFor = 0;
  // Its doubt was told: the trader hears how it ended.
  bool doubtTold = false;
  // What it held back was told (once for the order).
  bool heldTold = false;
};

NamedOrder Named(const OrderFate& fate);
// Whether the order still holds something at the server: in flight, or a
// close that left its trade open.
bool Holds(const OrderFate& fate);

// One strategy on one chart (and registry): its automatic orders queued or
// in flight in the order given, its book of orders, and the causes it was
// told of.
struct Line {
  std::list<std::shared_ptr<Slot>> jobs;
  std::map<int, OrderFate> fates;  // by strategy order id
  std::set<std::string> told;      // causes whose notice the trader has not closed yet
  bool nettedTold = false;         // netting told since its queue was last empty
  std::string base;                // the strategy, its inputs, its chart and its place
  std::string caption;             // that, numbered when another strategy's is the same
  QuickOrderContext context;       // as the strategy's last order gave it
};

// The registry, the strategy's name and inputs, its chart window and its chart.
using Key =
    std::tuple<const Gpp_StrategyOrderRegistry*, std::string, std::string, platform::ui::WindowHandle, std::string>;
Key KeyOf(const QuickOrderContext& context, const StrategyOrderRequest& request);
Key KeyOf(const Job& job);

// ---- the lines and what the trader is told (strategy_order_notices.cpp)

std::mutex& LinesLock();
// Under LinesLock.
std::map<Key, Line>& Lines();
// Under LinesLock: the line of the key, captioned (see Gpp_StrategyCaption).
Line& LineOf(const Key& key, const std::string& base);
std::string Caption(const StrategyOrderRequest& request);
// Each cause once, until the trader has closed its notice; the notice holds
// nothing, and waits behind no other strategy's. What went wrong or is in
// doubt comes with the error icon, an order found filled after all with the
// information icon.
void Tell(const Key& key, const std::string& text,
          platform::ui::NoticeKind kind = platform::ui::NoticeKind::Error);
// What order entry knows of an order changed: the chart window hears
// that what the strategy holds may have changed.
void SetFate(const Key& key, int id, const OrderFate& fate);
std::optional<OrderFate> FateOf(const Key& key, int id);
// The doubt of an order (its answer late or lost) told once; it is told
// again only how it ended. What waits for it then hears so.
void TellDoubt(const Key& key, int id, OrderFate& fate);
// Records how far a strategy order got: it went out (sent, or its window
// opened), or it is known whether it goes. `drawn`: its id was just drawn
// (a registry made anew may draw an id again).
void NoteProgress(const Gpp_StrategyOrderRegistry* registry, int id, bool went, bool decided, bool drawn = false);
// The strategy's chart window hears that an order was executed.
void TellWindow(const Key& key);
// The strategy's chart window hears that what the strategy holds may have
// changed (posted: it is written with the screen when it did).
void TellHeldChanged(const Key& key);

// ---- the queue and the decision (strategy_orders.cpp)

// Changes the strategy's queue under the lock, then decides again what of
// it goes, waits or is not needed, and starts what goes.
void Advance(const Key& key, const std::function<void(Line&)>& change = {});
// Puts a slot at the end of its strategy's queue.
void QueueSlot(std::shared_ptr<Slot> slot);

// ---- what a strategy holds (strategy_holdings.cpp)

// How the trade a close names stands among the open trades.
struct CloseCheck {
  enum Kind {
    kHolds,   // the account holds it: `row` as it is now
    kGone,    // nothing under its number
    kReused,  // another trade under its number (`row`)
  };
  Kind kind = kGone;
  TradeProof row;
};
CloseCheck CheckClose(const std::vector<TradeProof>& now, const TradeProof& held);
// A close that does not go, or whose trade turned out gone, for what the
// check found: nothing left to close; its entry's trade released, and that
// told once, naming the trade.
void TradeNotHeld(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const CloseCheck& check);
// The trades bound to strategy orders since `fate` went: another order's.
std::vector<TradeProof> TakenSince(const QuickOrderContext& context, const OrderFate& fate);
// The proof of the trade `trade` an opening order opened, from the open
// trades (`rows` when at hand, else read now); as far as the order tells
// it when the trade is not seen there.
TradeProof ProofOfOpened(const QuickOrderContext& context, const OrderFate& fate, int trade,
                         const std::vector<TradeProof>* rows = nullptr);
// What a slot of kept orders looks after: its trades looked for once, its
// orders in flight watched until each is proven or given up.
void WatchKept(const Key& key, const QuickOrderContext& context, const Slot& slot);

// ---- settling (strategy_order_settling.cpp)

// What a search for an opening order's trade learnt.
struct TradeSearch {
  bool known = false;    // the server's book was read
  bool byOrder = false;  // the server named the order's trade (or that it has none)
  std::optional<TradeProof> trade;
  std::vector<TradeProof> candidates;
};
TradeSearch SearchTrades(const QuickOrderContext& context, const OrderFate& fate,
                         const std::vector<TradeProof>& trades);
// An opening order's trade: by the order's id when the server gave it,
// else (or when that answer is lost) among the open trades.
TradeSearch FindOpenedTrade(const QuickOrderContext& context, const OrderFate& fate);

// What a look at the server found of an order whose outcome is not known.
struct Finding {
  enum Kind {
    kNothing,  // nothing that settles it (yet)
    kFilled,   // its trade (by group number, or the journal's row of it)
    kClosed,   // a close's trade is gone or smaller
    kRefused,  // the journal's row of it says it was refused
  };
  Kind kind = kNothing;
  bool read = false;  // the open trades were read: nothing found means something
  std::optional<TradeProof> trade;  // kFilled: its trade; kClosed: the trade left, when smaller
  std::optional<TradeProof> reused;  // kClosed: another trade now under its trade's number
  std::string reason;            // kRefused: the journal's
  std::vector<int> candidates;   // trades alike but for the group number
};
// `rows`: the open trades just read, when at hand.
Finding LookAt(const QuickOrderContext& context, const OrderFate& fate, bool journal, int readMs,
               const std::vector<TradeProof>* rows = nullptr);

// An order watched: its reply while it is awaited, and what the server
// shows of it, until its outcome is proven or its watch ends.
class Waiting {
 public:
  Waiting(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate);
  // A sign that its answer may be lost.
  void Lost();
  // The watch's tick: a look when one is due (LookSchedule); true once a
  // look found what the server did. A loss not settled within seconds is
  // told.
  bool Tick();
  // What settles an order whose request ended without its reply (`why`,
  // kTimedOut also for an executed order whose trade is not known): looks
  // on until its watch ends; a look that read the tables after that ends
  // it. None when the program ends first (the order stays in flight).
  std::optional<Finding> Finish(RequestFailure why);

 private:
  bool Look();
  const Key& m_key;
  const QuickOrderContext& m_context;
  int m_id;
  OrderFate& m_fate;
  LookSchedule m_schedule;
  bool m_lost = false;
  bool m_overdue = false;  // its answer's time-out was reached
  bool m_ended = false;    // the watch's end was reached
  Clock::time_point m_lostAt{};
  Finding m_found;
};

// Settles an order on what the looks found of it; nothing found at the end
// of its watch gives it up, told.
void Conclude(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const Finding& finding);

// ---- sending (strategy_order_sending.cpp)

// An order found executed: its record marked, its trade bound (an opening
// order) or its entry's trade seen smaller (a part closed), the window
// told.
void Executed(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate,
              const std::optional<TradeProof>& trade);
// Records an order that was not executed; a close that leaves its trade
// open is marked so (OrderFate::leftOpen).
void NotExecuted(const Key& key, int id, OrderFate& fate, bool tradeGone = false);
// An opening order found filled after its answer was late or lost: bound,
// told when its doubt was.
void FoundFilled(const Key& key, const QuickOrderContext& context, int id, OrderFate& fate, const TradeProof& trade);
// Sends the order `fate` describes and records what became of it.
void Transmit(const Key& key, const QuickOrderContext& context, int id, OrderFate fate);

}  // namespace strategy_orders
}  // namespace trading
