#pragma once
// A trading strategy's filled signals become real orders here. Automatic
// orders go out from a worker (QuickOrderThread) at the market of the
// moment, without a window: a requote is confirmed without asking, the
// trade the order opened is bound to the strategy order, and the
// strategy's chart window hears of it (WM_USER+225). Failures end in a
// fault box through the notice seam. Manual orders open the order window,
// which the GUI installs (SetManualStrategyOrderOpener).
//
// The automatic orders of one strategy on one chart go out one after the
// other, in the order the strategy gave them: an exit waits for its
// entry's order to be answered and its trade bound, so that signals that
// come close together (bars caught up after a reconnect) never close
// nothing while the entry's trade stays open.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "foundation/threads/worker_thread.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_handle.h"
#include "platform/ui/window_messages.h"

class SessionManager;
class Gpp_StrategyOrderRegistry;

namespace trading {

// The strategy's chart window hears that an automatic order was executed.
using platform::ui::msg::kStrategyOrderDone;

struct StrategyOrderRequest {
  std::string strategyName;  // also the worker's name and the boxes' caption
  std::int32_t instrument = 0;
  std::uint8_t side = 0;     // not 0: buy
  std::int32_t quantity = 0; // strategy lots
  std::int32_t entryId = 0;
  platform::ui::WindowHandle owner = platform::ui::kNoWindow;  // the strategy's chart window
};

// What the automatic road uses of the program; the defaults are the
// program's own session, data manager, client data and registry.
struct QuickOrderContext {
  SessionManager* session = nullptr;
  std::function<bool(int instrument, double& bid, double& ask)> bidAsk;
  std::function<int()> lotMultiplier;
  std::function<bool()> canTrade;
  Gpp_StrategyOrderRegistry* registry = nullptr;
  int timeoutMs = 300000;

  static QuickOrderContext Program();
};

// The manual road: opens the order window for the strategy order (name,
// side, instrument, quantity, strategy order id, trade to close).
using ManualStrategyOrderOpener = std::function<void(const StrategyOrderRequest& request, int strategyOrderId,
                                                     int tradeToClose)>;
void SetManualStrategyOrderOpener(ManualStrategyOrderOpener opener);

// Submits a strategy order: a new entry (closeId negative), or the exit of
// the entry `closeId` when that entry has a trade (else nothing is sent;
// for an automatic order this is decided once the strategy's earlier
// orders are done). Without the trading right string 467 is shown and
// nothing is sent. The new strategy order id in every case.
int SubmitStrategyOrder(StrategyOrderRequest request, bool automatic, int closeId,
                        const QuickOrderContext& context = QuickOrderContext::Program());

// The automatic order itself, on the calling thread (the worker's Run).
void RunQuickOrder(const QuickOrderContext& context, const StrategyOrderRequest& request, int tradeToClose,
                   int strategyOrderId);

// The worker of one strategy's automatic orders: sends those queued for
// it in turn until none is left; deletes itself when its thread ends.
class QuickOrderThread : public WorkerThread {
 public:
  struct Job {
    QuickOrderContext context;
    StrategyOrderRequest request;
    int closeId = -1;  // the entry this order closes; negative for a new entry
    int strategyOrderId = 0;
  };
  // Queues the job behind the strategy's earlier ones, starting the
  // strategy's worker when none runs.
  static void Queue(Job job);

  ~QuickOrderThread() override;
  void Run() override;
  void OnExit() override;

  // Waits until no automatic order is in flight; false on time-out.
  static bool WaitForAll(int timeoutMs);

 private:
  using Key = std::pair<std::string, platform::ui::WindowHandle>;
  explicit QuickOrderThread(Key key);
  Key m_key;
};

}  // namespace trading
