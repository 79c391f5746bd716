#include "chart/ui/strategy_order_bridge.h"

#include "strategy/trading_strategy.h"
#include "trading/core/strategy_orders.h"

namespace {

trading::StrategyOrderRequest ToOrder(const StrategyOrderRequest& request) {
  trading::StrategyOrderRequest order;
  order.strategyName = request.strategy;
  order.instrument = request.instrument;
  order.side = static_cast<std::uint8_t>(request.side);
  order.quantity = request.quantity;
  order.entryId = request.serialId;
  order.owner = request.owner;
  order.chart = request.chart;
  order.parameters = request.parameters;
  return order;
}

}  // namespace

int Gpp_StrategyOrderBridge::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  return trading::SubmitStrategyOrder(ToOrder(request), automatic, closes);
}

void Gpp_StrategyOrderBridge::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                              std::function<std::string(int went)> text) {
  trading::TellAfterOrders(ToOrder(request), ids, std::move(text));
}

void Gpp_InstallStrategyOrderBridge() {
  static Gpp_StrategyOrderBridge bridge;
  Gpp_SetStrategyOrderSink(&bridge);
}
