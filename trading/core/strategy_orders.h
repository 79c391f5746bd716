#pragma once
// A trading strategy's filled signals become real orders here. Automatic
// orders go out from workers (QuickOrderThread) at the market of the
// moment, without a window: a requote is confirmed without asking, the
// trade the order opened is bound to the strategy order, and the
// strategy's chart window hears of it (WM_USER+225). Manual orders open the
// order window, which the GUI installs (SetManualStrategyOrderOpener).
//
// An automatic order trades only on what is known:
// - Silence is no answer. An order waits for its reply for its whole
//   time-out (QuickOrderContext::timeoutMs, five minutes) while the open
//   trades are looked at, every 1.5 s at first and ever more seldom, up to
//   every 30 s (LookSchedule): a trade carrying the order's group number on
//   its first appearance (an opening order) or its trade gone (a close)
//   settles it at once. After a sign that its answer was lost (a frame that
//   named no request lost on the way, its reply damaged, the connection
//   ended) it is settled on evidence only: that trade, its reply if it still
//   comes, or the orders journal's row for its group number (the journal
//   asked from the moment the order went). With none it stays in doubt,
//   told once (naming it), and is looked at again until its time-out,
//   across a reconnect too; what depends on it waits meanwhile. At the end
//   of its time-out with nothing in the tables it is taken as not filled (a
//   close as having left its trade open), told naming it; a trade that then
//   appears with its group number is bound when it appears, told (looked
//   for through one more time-out, and before each later order of the
//   strategy), and an exit held behind it closes it. One whose outcome
//   cannot be learnt at all (the tables unreadable) stays in doubt, and
//   before each later order of the strategy it is looked up again; what
//   depends on it (its exit; the new entry of a reversal whose close it
//   holds back) is not sent.
// - What proves a trade the strategy's is taken once, when it is bound (the
//   server naming the order's trade, or the group number on the trade's
//   first appearance): from then on the trade is known by its number,
//   instrument, side, lots and open time (Gpp_TradeProof), whatever group
//   number the trader or the server gives it later. A close goes only for a
//   trade the account still holds so; one gone, or whose number a server
//   restarted with a fresh book gave to another trade, is not closed, and
//   that is told, naming the trade. A close in doubt is judged the same way.
// - A strategy's trades outlive the terminal: kept with its screen, they are
//   bound again at start (AdoptHeldTrades), and those the account no longer
//   holds are told.
// - A close that left its trade open (not filled, refused for any cause
//   but the trade being gone, or answered "no such trade" while the open
//   trades still hold it) is sent again before the strategy's next order,
//   which for a reversal is its new entry: the strategy's position no longer
//   holds that trade, and a close names its trade, so it cannot close twice.
//   While such a trade stays open no entry of the strategy is sent (told,
//   naming the trade), so the account is never long and short at once for
//   it.
// - The price an order carries is the market's as it leaves, read after the
//   open trades it is told apart by.
// - The orders of one strategy on one chart wait only for the orders they
//   depend on: an exit for its entry's order (answered, its trade bound)
//   and for earlier exits of that entry, the new entry of a reversal for
//   the closes of that reversal. Any other order goes at once.
// - Failures and doubts are told in notices that hold no order (posted,
//   never waited for), captioned with the strategy, its inputs and its chart
//   ("MA_CROSSOVER (5, 20) — EUR/USD M1"; two strategies alike in all of
//   that are numbered, "… №2"). Each cause is told once per episode: a
//   refusal once until the trader has closed its notice, an order's doubt,
//   what it held back and how it ended once each, the netting once until
//   the strategy's queue has drained. Every refusal is told, whatever its
//   status. One strategy's notices never wait behind another's.
// - Signals that queue up behind an order still waiting for its answer are
//   netted before they go: an entry and the exits that close all of it
//   before it went out send nothing, so only the change from the account's
//   position to the strategy's goes out.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/strategy_order_registry.h"
#include "foundation/threads/worker_thread.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/window_messages.h"

class SessionManager;

namespace trading {

// The strategy's chart window hears that an automatic order was executed.
using platform::ui::msg::kStrategyOrderDone;

struct StrategyOrderRequest {
  std::string strategyName;  // also the worker's name and the notices' caption
  std::int32_t instrument = 0;
  std::uint8_t side = 0;     // not 0: buy
  std::int32_t quantity = 0; // strategy lots
  std::int32_t entryId = 0;  // the serial id of the trade record the order is for
  platform::ui::WindowHandle owner = platform::ui::kNoWindow;  // the strategy's chart window
  std::string chart;  // the chart's instrument and period ("EUR/USD M1"), in the notices' caption
  // The strategy's input values ("5, 20"), in the notices' caption: what
  // tells two strategies of one name on one instrument and period apart.
  std::string parameters;
};

// A strategy's order request as the strategy engine words it (its fields
// strategy, instrument, side, quantity, serialId, owner, chart and
// parameters), for order entry.
template <class Given>
StrategyOrderRequest FromStrategy(const Given& given) {
  StrategyOrderRequest order;
  order.strategyName = given.strategy;
  order.instrument = given.instrument;
  order.side = static_cast<std::uint8_t>(given.side);
  order.quantity = given.quantity;
  order.entryId = given.serialId;
  order.owner = given.owner;
  order.chart = given.chart;
  order.parameters = given.parameters;
  return order;
}

// What the automatic road uses of the program; the defaults are the
// program's own session, data manager, client data and registry.
struct QuickOrderContext {
  SessionManager* session = nullptr;
  std::function<bool(int instrument, double& bid, double& ask)> bidAsk;
  std::function<int()> lotMultiplier;
  std::function<bool()> canTrade;
  Gpp_StrategyOrderRegistry* registry = nullptr;
  int timeoutMs = 300000;
  // The clock the waits and the looks are measured by (the steady clock
  // unless given).
  std::function<std::chrono::steady_clock::time_point()> now;
  // The server's clock as the rates of an instrument last showed it (OLE
  // date), which the orders journal is asked in; none before a rate came.
  std::function<std::optional<double>(int instrument)> serverTime;

  static QuickOrderContext Program();
};

// The manual road: opens the order window for the strategy order (name,
// side, instrument, quantity, strategy order id, trade to close).
using ManualStrategyOrderOpener = std::function<void(const StrategyOrderRequest& request, int strategyOrderId,
                                                     int tradeToClose)>;
void SetManualStrategyOrderOpener(ManualStrategyOrderOpener opener);

// Submits a strategy order: a new entry (closeId negative), or the exit of
// the entry `closeId` when that entry has a trade (else nothing is sent;
// for an automatic order this is decided once the orders it depends on are
// done). Without the trading right string 467 is shown and nothing is
// sent. The new strategy order id in every case.
int SubmitStrategyOrder(StrategyOrderRequest request, bool automatic, int closeId,
                        const QuickOrderContext& context = QuickOrderContext::Program());

// Tells the trader `text` about the strategy orders `ids` in a notice
// captioned as the strategy's order notices (`request` names the strategy
// and its chart), as soon as each of them that is on its way went out or is
// known not to go (seconds: its worker reads the open trades first; after
// that reading's time-out, one still on its way counts as going), given how
// many went out (sent to the server, or opened in the order window) and how
// many wait for the outcome of an earlier order of the strategy. Once it is
// known for each of those whether it goes, `rest` is told, given how many
// of them went.
void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                     std::function<std::string(int went, int waiting)> text,
                     std::function<std::string(int went, int of)> rest,
                     const QuickOrderContext& context = QuickOrderContext::Program());

// Trades a strategy held when the terminal last closed (kept with its
// screen): each bound at once to a new strategy order id of its own, so
// that the strategy's exits close it, or 0 for one another strategy of the
// program already holds (told). Then the account's open trades are read:
// one the account no longer holds (by its proof: number, instrument, side,
// lots, open time) is released and told, naming it.
// A kept trade without a number (Gpp_TradeProof::trade 0) is an opening
// order whose answer was still awaited: it is looked for by the group
// number it went with, bound and told when found, told when not.
std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request, const std::vector<Gpp_TradeProof>& kept,
                                 const QuickOrderContext& context = QuickOrderContext::Program());
// An automatic opening order of `registry` that went out and whose trade
// is not known yet (its answer awaited, in doubt, or its time-out run out
// with nothing of it in the tables): its instrument, side, lots and group
// number, no trade number. What a strategy keeps of it when the terminal
// closes.
std::optional<Gpp_TradeProof> AwaitedTradeOf(const Gpp_StrategyOrderRegistry* registry, int strategyOrderId);

// The worker of one automatic order: sends it once the orders it depends
// on are done; deletes itself when its thread ends.
class QuickOrderThread : public WorkerThread {
 public:
  struct Job {
    QuickOrderContext context;
    StrategyOrderRequest request;
    int closeId = -1;  // the entry this order closes; negative for a new entry
    int strategyOrderId = 0;
  };
  // Queues the job behind the strategy's earlier ones it depends on,
  // starting its worker at once when there are none.
  static void Queue(Job job);

  ~QuickOrderThread() override;
  void Run() override;
  void OnExit() override;

  // Waits until no automatic order is queued or in flight; false on
  // time-out.
  static bool WaitForAll(int timeoutMs);

  struct Slot;
  // Starts the worker of a queued job that waits for nothing any more.
  static void Launch(std::shared_ptr<Slot> slot);

 private:
  explicit QuickOrderThread(std::shared_ptr<Slot> slot);
  std::shared_ptr<Slot> m_slot;
};

}  // namespace trading
