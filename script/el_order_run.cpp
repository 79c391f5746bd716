// Running the order statements: queueing orders with the strategy the run
// state's context is, and filling them when the strategy asks.
#include "script/el_context.h"
#include "script/el_numeric.h"
#include "script/el_orders.h"
#include "script/el_nodes.h"

namespace script {

namespace {

// Asks the context for its host first, then tries the context itself as one. A null context stays
// null through both steps and reaches the exception, so callers need no check of their own.
EL_OrderHost& HostOf(EL_RunState& state) {
  EL_OrderHost* host = state.m_context ? state.m_context->OrderHost() : nullptr;
  if (!host) host = dynamic_cast<EL_OrderHost*>(state.m_context);
  // The language accepts orders in any script; only a strategy can take them.
  if (!host) throw EL_Exception_ExecutionError("Order statements run only in trading signals");
  return *host;
}

std::string SignalOf(const EL_RunState& state) { return state.CurrentFunctionName(); }

}  // namespace

void EL_OrderRequest::Run(EL_RunState& state) {
  // A request without an expression keeps the price it already holds.
  if (priceExpression) price = priceExpression->GetNumber(state, 1, nullptr);
}

// With no amount written an entry takes 1; otherwise the fraction is cut, so 2.9 gives 2 and NaN
// gives 0.
int ELang_Quantity::EvaluateEntry(EL_RunState& state) const {
  return m_amount ? EL_ToInt(m_amount->GetNumber(state, 0, nullptr)) : 1;
}

// The sign tells the host which form was written: 3 with m_total set becomes -3. No amount gives
// 0, as does an amount of 0.
int ELang_Quantity::EvaluateExit(EL_RunState& state) const {
  if (!m_amount) return 0;
  const int quantity = EL_ToInt(m_amount->GetNumber(state, 0, nullptr));
  return m_total ? -quantity : quantity;
}

// Only queues the order. The two kinds without a price pass 0.0; the others pass a fixed number or
// the price expression itself.
void ELang_OrderTiming::Submit(EL_RunState& state, ELang_TradeOrder& order) {
  EL_OrderHost& host = HostOf(state);
  std::string signal = SignalOf(state);
  switch (m_kind) {
    case EL_NodeThisBarOnClose: host.AddOnCloseOrder(order, EL_OrderRequest(std::move(signal), 0.0)); return;
    case EL_NodeNextBarAtMarket: host.AddAtMarketOrder(order, EL_OrderRequest(std::move(signal), 0.0)); return;
    default: break;
  }
  // AT$ in an exit from a named entry: the price of the bar the open entry
  // was filled on, fixed now.
  if (m_relative && order.IsExit() && !order.FromEntry().empty() && m_price) {
    if (const auto entryBar = host.FindSignalEntry(signal, order.FromEntry())) {
      // The price must be evaluated before signal is moved into the request. An entry filled on
      // bar 40 seen from bar 45 gives an offset of 5.
      const double price = m_price->GetNumber(state, state.CurrentBar() - *entryBar, nullptr);
      host.AddAtPriceOrder(order, EL_OrderRequest(std::move(signal), price));
      return;
    }
  }
  // Also reached when no matching entry is found. m_price keeps ownership, so this timing object
  // must outlive the request's use of the pointer, and EL_OrderRequest::Run evaluates the price
  // later.
  host.AddAtPriceOrder(order, EL_OrderRequest(std::move(signal), m_price.get()));
}

void ELang_TradeOrder::Execute(EL_RunState& state) {
  state.OnNode(this);
  m_timing->Submit(state, *this);
}

// Needs request.price to be current, so Run comes first for a request holding an expression. False
// means either that the timing test failed or that the host's own call returned false.
bool ELang_TradeOrder::TryFill(EL_RunState& state, double low, double high, const EL_OrderRequest& request) {
  double fill = low;
  if (!m_timing->TestFill(low, high, request.price, fill)) return false;
  return Fill(state, fill, request.signalName);
}

// A missing quantity uses the same defaults as the evaluators: 1 for entries, 0 for exits. Every
// kind not listed goes to ExitShort, so a new order kind needs its own case.
bool ELang_TradeOrder::Fill(EL_RunState& state, double price, const std::string& signal) {
  EL_OrderHost& host = HostOf(state);
  switch (m_kind) {
    case EL_NodeBuy:
      return host.Buy(state, signal, m_entry, price, m_quantity ? m_quantity->EvaluateEntry(state) : 1);
    case EL_NodeSell:
      return host.Sell(state, signal, m_entry, price, m_quantity ? m_quantity->EvaluateEntry(state) : 1);
    case EL_NodeExitLong:
      return host.ExitLong(state, signal, m_entry, m_fromEntry, price, m_quantity ? m_quantity->EvaluateExit(state) : 0);
    default:
      return host.ExitShort(state, signal, m_entry, m_fromEntry, price, m_quantity ? m_quantity->EvaluateExit(state) : 0);
  }
}

}  // namespace script
