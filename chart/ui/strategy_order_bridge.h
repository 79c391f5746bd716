#pragma once
// Live fills of the strategies on charts become real orders: the book's
// requests go to order entry with the strategy's chart window as owner (it
// hears of executed automatic orders and redraws its markers), what the
// strategy tells of a batch of them counts what order entry knows of them,
// what the strategy holds or has in flight is asked there, and what it
// kept from the last run of the terminal is bound and watched again there,
// for the account the program is logged on to.
#include "strategy/trade_records.h"

class Gpp_StrategyOrderBridge : public StrategyOrderSink {
 public:
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override;
  void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                       std::function<std::string(int went, int waiting)> text,
                       std::function<std::string(int went, int of)> rest) override;
  std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request,
                                   const std::vector<Gpp_HeldOrder>& kept) override;
  std::optional<Gpp_TradeProof> HeldTradeOf(int orderId) override;
  std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request) override;
  std::int32_t AccountNumber() override;
};

// Installs the program's bridge for every strategy placed on a chart.
void Gpp_InstallStrategyOrderBridge();
