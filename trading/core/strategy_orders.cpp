#include "trading/core/strategy_orders.h"

#include <deque>
#include <map>
#include <mutex>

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

namespace {

constexpr unsigned kNoTradingRights = 467;

std::mutex g_openerLock;
ManualStrategyOrderOpener g_opener;

// Automatic orders queued or in flight, so that their owner can wait for them.
WorkerFlight& InFlight() {
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

// The automatic orders waiting per strategy and chart window; a key is
// here while its worker runs.
std::mutex g_queueLock;
std::map<std::pair<std::string, platform::ui::WindowHandle>, std::deque<QuickOrderThread::Job>>& Queues() {
  static auto& queues =
      *new std::map<std::pair<std::string, platform::ui::WindowHandle>, std::deque<QuickOrderThread::Job>>;
  return queues;
}

void Fault(const StrategyOrderRequest& request, const std::string& text) {
  platform::ui::ShowNotice(request.strategyName, text, platform::ui::NoticeKind::Error);
}

// What to tell of an order or its requote's confirmation that gave no
// table: never sent, sent and unanswered (it may have been filled), or
// refused by the server.
std::string NoTableText(SessionManager& session, bool confirmation) {
  switch (SessionManager::LastRequestFailure()) {
    case RequestFailure::kNotSent:
      return confirmation ? LocalizedText("Подтверждение новой цены не отправлено: нет соединения с сервером. Сделка "
                                          "не заключена.",
                                          "The confirmation of the new price was not sent: no connection to the "
                                          "server. No deal was made.")
                          : LocalizedText("Ордер не отправлен: нет соединения с сервером.",
                                          "The order was not sent: no connection to the server.");
    case RequestFailure::kTimedOut:
    case RequestFailure::kClosed:
    case RequestFailure::kDamaged:
      return LocalizedText("Нет ответа от брокера. Проверьте открытые позиции: ордер мог быть исполнен.",
                           "No answer from the broker. Check the open trades: the order may have been filled.");
    case RequestFailure::kNone:
      break;
  }
  return LocalizedText("Не могу выполнить ордер. ", "Can't place order. ") + OrderRefusalText(session.GetLastStatus());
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
    // Whether the entry got a trade is known once the strategy's earlier
    // orders are done: the worker decides.
    QuickOrderThread::Queue({context, std::move(request), closeId, newId});
    return newId;
  }
  const int tradeId = registry.tradeIdOf(closeId);
  if (closeId >= 0 && tradeId == 0) return newId;  // an exit whose entry never got a trade
  if (context.canTrade && !context.canTrade()) {
    platform::ui::ShowNotice(request.strategyName, RuResString(kNoTradingRights).GetText(),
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

void RunQuickOrder(const QuickOrderContext& context, const StrategyOrderRequest& request, int tradeToClose,
                   int strategyOrderId) {
  SessionManager& session = *context.session;
  const bool buy = request.side != 0;
  double bid = 0, ask = 0;
  if (!context.bidAsk || !context.bidAsk(request.instrument, bid, ask)) bid = ask = 0;
  const int multiplier = context.lotMultiplier ? context.lotMultiplier() : 1;
  OrderRequest order(request.instrument, buy ? kStrategyBuy : kStrategySell, buy ? ask : bid,
                     multiplier * request.quantity, -1, -1, tradeToClose > 0 ? kMarketClose : kMarketOpen,
                     tradeToClose, NoExpiryDate(), 0, 0, true, 0);
  const auto reply = RequestTable<QueryResponse::ORDER_STATUS>(session, order, context.timeoutMs);
  if (!reply.hasRecords()) {
    Fault(request, NoTableText(session, false));
    return;
  }
  const int orderId = (*reply.Get())[0].OrderId;
  int status = (*reply.Get())[0].Status;
  if (status == order_status::kRequote) {
    const auto confirmed = RequestTable<QueryResponse::ORDER_CONFIRM>(session, *MakeOrderConfirm(orderId),
                                                                      context.timeoutMs);
    const std::optional<int> result = ResultOf(confirmed);
    if (!result && SessionManager::LastRequestFailure() != RequestFailure::kNone) {
      Fault(request, NoTableText(session, true));
      return;
    }
    status = result.value_or(order_status::kNoReply);
  }
  switch (status) {
    case order_status::kAccepted:
    case order_status::kAcceptedToo:
    case order_status::kDone: {
      context.registry->markExecuted(request.entryId);
      if (tradeToClose == 0) {
        const auto trade = TradeIdOf(RequestTable<QueryResponse::TRADEID4ORDERID>(
            session, *MakeTradeIdForOrder(orderId), context.timeoutMs));
        if (trade) context.registry->bindTrade(strategyOrderId, *trade);
      }
      if (request.owner != platform::ui::kNoWindow)
        platform::ui::SendMessage(request.owner, kStrategyOrderDone, 0, 0);
      return;
    }
    case order_status::kNoSuchTrade:
      return;
    default:
      Fault(request, LocalizedText("Ошибка выполнения ордера. ", "Order execution fault. ") + OrderResultText(status));
  }
}

void QuickOrderThread::Queue(Job job) {
  InFlight().Enter();
  const Key key(job.request.strategyName, job.request.owner);
  std::lock_guard<std::mutex> guard(g_queueLock);
  auto& queues = Queues();
  const bool running = queues.count(key) > 0;
  queues[key].push_back(std::move(job));
  if (running) return;
  // The worker deletes itself when its thread ends.
  auto* worker = new QuickOrderThread(key);
  worker->StartOnce();
}

QuickOrderThread::QuickOrderThread(Key key) : WorkerThread(key.first), m_key(std::move(key)) {}

QuickOrderThread::~QuickOrderThread() = default;

void QuickOrderThread::Run() {
  for (;;) {
    Job job;
    {
      std::lock_guard<std::mutex> guard(g_queueLock);
      auto& queue = Queues()[m_key];
      if (queue.empty()) {
        Queues().erase(m_key);
        return;
      }
      job = std::move(queue.front());
      queue.pop_front();
    }
    // Counted done however the job ends, also by a fault.
    struct Done {
      ~Done() { InFlight().Leave(); }
    } done;
    const int tradeId = job.context.registry->tradeIdOf(job.closeId);
    if (job.closeId < 0 || tradeId != 0) {  // an exit whose entry never got a trade sends nothing
      if (job.context.canTrade && !job.context.canTrade())
        platform::ui::ShowNotice(job.request.strategyName, RuResString(kNoTradingRights).GetText(),
                                 platform::ui::NoticeKind::Error);
      else
        RunQuickOrder(job.context, job.request, tradeId, job.strategyOrderId);
    }
  }
}

void QuickOrderThread::OnExit() { delete this; }

bool QuickOrderThread::WaitForAll(int timeoutMs) { return InFlight().WaitForAll(timeoutMs); }

}  // namespace trading
