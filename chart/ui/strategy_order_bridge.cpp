#include "chart/ui/strategy_order_bridge.h"

#include "strategy/trading_strategy.h"
#include "trading/core/strategy_orders.h"

int Gpp_StrategyOrderBridge::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  return trading::SubmitStrategyOrder(trading::FromStrategy(request), automatic, closes);
}

void Gpp_StrategyOrderBridge::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                              std::function<std::string(int went, int waiting)> text,
                                              std::function<std::string(int went, int of)> rest) {
  trading::TellAfterOrders(trading::FromStrategy(request), ids, std::move(text), std::move(rest));
}

std::vector<int> Gpp_StrategyOrderBridge::AdoptHeldTrades(const StrategyOrderRequest& request,
                                                          const std::vector<Gpp_TradeProof>& kept) {
  return trading::AdoptHeldTrades(trading::FromStrategy(request), kept);
}

std::optional<Gpp_TradeProof> Gpp_StrategyOrderBridge::HeldTradeOf(int orderId) {
  Gpp_StrategyOrderRegistry& registry = Gpp_StrategyOrderRegistry::Global();
  if (auto proof = registry.proofOf(orderId)) return proof;
  return trading::AwaitedTradeOf(&registry, orderId);
}

void Gpp_InstallStrategyOrderBridge() {
  static Gpp_StrategyOrderBridge bridge;
  Gpp_SetStrategyOrderSink(&bridge);
}
