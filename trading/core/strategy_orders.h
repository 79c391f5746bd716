#pragma once
// A trading strategy's filled signals become real orders here. Automatic
// orders go out from workers (QuickOrderThread) at the market of the
// moment, without a window: a requote is confirmed without asking, the
// trade the order opened is bound to the strategy order, and the
// strategy's chart window hears of it (WM_USER+225). Manual orders open the
// order window, which the GUI installs (SetManualStrategyOrderOpener).
//
// An automatic order trades only on what is known. Each strategy (on one
// chart) has a book of its orders in flight: every order it sent, an entry
// or a close, stays there with its proof until its outcome is proven, and
// one place (the line's decision, strategy_orders.cpp) decides from that
// book what goes out, what waits and what is not needed any more.
// - Silence is no answer. An order waits for its reply for its time-out
//   (QuickOrderContext::timeoutMs, five minutes) while the open trades are
//   looked at, every 1.5 s at first and ever more seldom, up to every 30 s
//   (LookSchedule). Its outcome is proven only by its answer, by its trade
//   (an opening order's group number on its trade's first appearance, or
//   the trade number its answer or the orders journal gives; a close's
//   trade gone or smaller), or by the orders journal's row for its group
//   number. Its time-out, a sign that its answer was lost, a candidate
//   alike but for the group number, a dropped line or a restart of the
//   terminal prove nothing: the order is watched on on the same schedule
//   through one more time-out, told once (naming it) when its answer is
//   late or lost. Only once the server's tables were read after that and
//   still show nothing is it given up, told naming it; a close given up
//   leaves its trade the strategy's, open.
// - What proves a trade the strategy's is taken once, when it is bound (the
//   server naming the order's trade, or the group number on the trade's
//   first appearance): from then on the trade is known by its number,
//   instrument, side, lots and open time (Gpp_TradeProof), whatever group
//   number the trader or the server gives it later. A close goes only for a
//   trade the account still holds so; one gone, or whose number a server
//   restarted with a fresh book gave to another trade, is not closed, and
//   that is told, naming the trade. A close in doubt is judged the same way.
// - What the strategy holds or may hold outlives the terminal: the trades
//   bound to it, those whose close is in flight or was not filled, and its
//   opening orders in flight (OrdersInFlight) are kept with its screen as
//   they change; at start they are bound again, and the orders in flight
//   watched again (AdoptHeldTrades).
// - What goes out is decided from what the account holds or may hold. An
//   exit waits for its entry's outcome (and closes the trade it proved); an
//   entry waits while a close of the strategy is in flight or an entry of
//   the other side may have filled, so the account is never long and short
//   at once for it. An order queued that the position no longer needs is
//   not sent: an entry and the exits that close all of it before it went
//   out send nothing, and a close not sent yet (or one that left its trade
//   open) followed by an entry of the same side and size keeps that trade
//   for the entry instead of closing and opening it again. A trade the
//   strategy closed that stays open (its close refused, or given up) is
//   closed again before an entry of the other side goes; should that close
//   fail again, the entry is not sent, told naming the trade.
// - The price an order carries is the market's as it leaves, read after the
//   open trades it is told apart by.
// - Failures and doubts are told in notices that hold no order (posted,
//   never waited for), captioned with the strategy, its inputs, its chart
//   and where that chart stands ("MA_CROSSOVER (5, 20) — EUR/USD M1 —
//   экран «Основной»"). Each cause is told once per episode: a refusal
//   once until the trader has closed its notice, an order's doubt, what it
//   held back and how it ended once each, the netting once until the
//   strategy's queue has drained. Every refusal is told, whatever its
//   status. One strategy's notices never wait behind another's.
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
  // Where the chart stands ("экран «Основной», график 2"), in the notices'
  // caption: what tells two strategies alike on one instrument apart.
  std::string place;
};

// A strategy's order request as the strategy engine words it (its fields
// strategy, instrument, side, quantity, serialId, owner, chart, parameters
// and place), for order entry.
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
  order.place = given.place;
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

// What a strategy held or had in flight when the terminal last closed
// (kept with its screen): each trade bound at once to a new strategy order
// id of its own, so that the strategy's exits close it, or 0 for one not
// taken (another strategy of the program holds it, told; a trade whose
// proof has no open time). A record with `closing` brings back its close
// in flight, and one without a trade number (Gpp_TradeProof::trade 0) its
// opening order in flight, looked for by the group number it went with:
// both are watched as the orders in flight are, and what depends on them
// waits. Then the account's open trades are read: a trade the account no
// longer holds (by its proof) is released and told, naming it.
std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request, const std::vector<Gpp_HeldOrder>& kept,
                                 const QuickOrderContext& context = QuickOrderContext::Program());
// What the strategy of `request` (its name and chart window) holds or may
// hold beyond the trades its book holds: its opening orders in flight (all
// they asked for), the trades of its closes in flight or queued (the lots
// those take), and the trades its closes left open. What it keeps with its
// screen.
std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request,
                                          const QuickOrderContext& context = QuickOrderContext::Program());

// The worker of one automatic order: sends it once the orders it depends
// on are done; deletes itself when its thread ends.
class QuickOrderThread : public WorkerThread {
 public:
  struct Job {
    QuickOrderContext context;
    StrategyOrderRequest request;
    int closeId = -1;  // the entry this order closes; negative for a new entry
    int strategyOrderId = 0;
    // A close that left its trade open, sent again (its order's record is
    // the one it had).
    bool again = false;
  };
  // Queues the job behind the strategy's earlier ones it depends on,
  // starting its worker at once when there are none.
  static void Queue(Job job);

  ~QuickOrderThread() override;
  void Run() override;
  void OnExit() override;

  // Waits until no automatic order is queued or in flight (watched to its
  // end); false on time-out.
  static bool WaitForAll(int timeoutMs);

  struct Slot;
  // Starts the worker of a queued job that waits for nothing any more.
  static void Launch(std::shared_ptr<Slot> slot);

 private:
  explicit QuickOrderThread(std::shared_ptr<Slot> slot);
  std::shared_ptr<Slot> m_slot;
};

}  // namespace trading
