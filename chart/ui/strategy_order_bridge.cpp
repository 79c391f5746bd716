#include "chart/ui/strategy_order_bridge.h"

#include "strategy/trading_strategy.h"
#include "trading/core/strategy_orders.h"

int Gpp_StrategyOrderBridge::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  return trading::SubmitStrategyOrder(trading::FromStrategy(request), automatic, closes);
}

void Gpp_StrategyOrderBridge::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                              std::function<std::string(int went)> text) {
  trading::TellAfterOrders(trading::FromStrategy(request), ids, std::move(text));
}

void Gpp_InstallStrategyOrderBridge() {
  static Gpp_StrategyOrderBridge bridge;
  Gpp_SetStrategyOrderSink(&bridge);
}
