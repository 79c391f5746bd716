#include "chart/ui/strategy_order_bridge.h"

#include "strategy/trading_strategy.h"
#include "trading/core/strategy_orders.h"

int Gpp_StrategyOrderBridge::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  trading::StrategyOrderRequest order;
  order.strategyName = request.strategy;
  order.instrument = request.instrument;
  order.side = static_cast<std::uint8_t>(request.side);
  order.quantity = request.quantity;
  order.entryId = request.serialId;
  order.owner = request.owner;
  order.chart = request.chart;
  return trading::SubmitStrategyOrder(order, automatic, closes);
}

void Gpp_InstallStrategyOrderBridge() {
  static Gpp_StrategyOrderBridge bridge;
  Gpp_SetStrategyOrderSink(&bridge);
}
