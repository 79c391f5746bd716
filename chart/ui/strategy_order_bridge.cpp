/*
 * Passes the strategies' order calls on to the trading code, turning each StrategyOrderRequest
 * into the trading side's form with trading::FromStrategy on the way. Results come back unchanged.
 * Trade proofs and the account number need no request and come from the global order registry and
 * the logon data. Gpp_InstallStrategyOrderBridge has to run before strategies can reach any of
 * this through the sink.
 */
#include "chart/ui/strategy_order_bridge.h"

#include "protocol/logon_info.h"
#include "strategy/trading_strategy.h"
#include "trading/core/strategy_orders.h"

int Gpp_StrategyOrderBridge::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  return trading::SubmitStrategyOrder(trading::FromStrategy(request), automatic, closes);
}

// Both callbacks arrive by value and are moved on, so they must not be used here afterwards.
void Gpp_StrategyOrderBridge::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                              std::function<std::string(int went, int waiting)> text,
                                              std::function<std::string(int went, int of)> rest) {
  trading::TellAfterOrders(trading::FromStrategy(request), ids, std::move(text), std::move(rest));
}

std::vector<int> Gpp_StrategyOrderBridge::AdoptHeldTrades(const StrategyOrderRequest& request,
                                                          const std::vector<Gpp_HeldOrder>& kept) {
  return trading::AdoptHeldTrades(trading::FromStrategy(request), kept);
}

std::optional<Gpp_TradeProof> Gpp_StrategyOrderBridge::HeldTradeOf(int orderId) {
  return Gpp_StrategyOrderRegistry::Global().proofOf(orderId);
}

std::vector<Gpp_HeldOrder> Gpp_StrategyOrderBridge::OrdersInFlight(const StrategyOrderRequest& request) {
  return trading::OrdersInFlight(trading::FromStrategy(request));
}

std::int32_t Gpp_StrategyOrderBridge::AccountNumber() { return LogonInfo::Global().GetAccountNumber(); }

void Gpp_InstallStrategyOrderBridge() {
  // The sink is given a bare pointer, so the bridge is static and outlives this call; calling
  // again installs the same object.
  static Gpp_StrategyOrderBridge bridge;
  Gpp_SetStrategyOrderSink(&bridge);
}
