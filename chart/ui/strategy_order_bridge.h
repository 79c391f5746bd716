#pragma once
// Live fills of the strategies on charts become real orders: the book's
// requests go to order entry with the strategy's chart window as owner (it
// hears of executed automatic orders and redraws its markers), and what the
// strategy tells of a batch of them waits until order entry knows which
// went.
#include "strategy/trade_records.h"

class Gpp_StrategyOrderBridge : public StrategyOrderSink {
 public:
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override;
  void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                       std::function<std::string(int went)> text) override;
};

// Installs the program's bridge for every strategy placed on a chart.
void Gpp_InstallStrategyOrderBridge();
