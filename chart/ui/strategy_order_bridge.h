#pragma once
// Live fills of the strategies on charts become real orders: the book's
// requests go to order entry with the strategy's chart window as owner (it
// hears of executed automatic orders and redraws its markers).
#include "strategy/trade_records.h"

class Gpp_StrategyOrderBridge : public StrategyOrderSink {
 public:
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override;
};

// Installs the program's bridge for every strategy placed on a chart.
void Gpp_InstallStrategyOrderBridge();
