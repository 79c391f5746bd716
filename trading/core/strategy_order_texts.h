#pragma once
// What the automatic road of strategy orders tells the trader: refusals,
// doubts and how they ended, orders held back. A notice about one order
// names it (what it does, when it went, the group number its trade
// carries), so that one read minutes later is not taken for another.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/strategy_order_registry.h"

namespace trading {

// An automatic order as the notices name it.
struct NamedOrder {
  bool closing = false;
  bool buy = false;
  int lots = 0;
  int tradeToClose = 0;    // a close: the trade it closes
  std::time_t sentAt = 0;  // when it went out (shown in the trader's local time)
  std::int32_t tag = 0;    // an opening order: the group number its trade carries
};

// "ордер на покупку объемом 10, отправленный в 14:03:05 (номер группы
// 1234567890)", "ордер на закрытие сделки 5003, отправленный в 14:03:05";
// with `capital` it begins with a capital letter.
std::string OrderName(const NamedOrder& order, bool capital = false);

std::string NotSentText(bool confirmation);

// The order's answer is late or lost and nothing shows yet what became of
// it; it is watched until `until`.
std::string UnknownText(const NamedOrder& order, std::time_t until);
// Trades that may be the order's but are not shown to be.
std::string CandidatesText(const NamedOrder& order, const std::vector<int>& trades, std::time_t until);

// How an order whose outcome was in doubt ended.
std::string FoundFilledText(const NamedOrder& order, int trade);
std::string FoundClosedText(const NamedOrder& order);
// Refused after all: `why` is the broker's word for it.
std::string FoundRefusedText(const NamedOrder& order, const std::string& why);
// Watched to its end with nothing of it at the server: an opening order
// (`candidates`: trades alike but for its group number), a close whose
// trade stays open, an executed order whose trade was never learnt.
std::string GivenUpText(const NamedOrder& order, const std::vector<int>& candidates);
std::string CloseGivenUpText(const NamedOrder& order);
std::string TradeGivenUpText(const NamedOrder& order);

// Executed, its trade not learnt yet: looked for until `until`.
std::string TradeUnknownText(const NamedOrder& order, std::time_t until);
// Orders of the strategy wait for the outcome of `inDoubt`.
std::string HeldBackText(const NamedOrder& inDoubt);
std::string ExitTradeUnknownText();
// An entry not sent: the account still holds trades the strategy closed,
// closed again for its sake without success.
std::string LeftOpenText(const std::vector<int>& trades);
// A close answered "no such trade" while the open trades hold that trade.
std::string GoneButOpenText(int trade);
// A trade a close left open, kept for the strategy's new entry of its side
// and size instead of being closed and opened again.
std::string KeptOpenTradeText(const Gpp_TradeProof& trade);
std::string NettedText();

// A trade as the notices name it: "5014 (покупка объемом 10, открыта
// 12.03.2024 14:02:11)", as far as its proof knows it.
std::string TradeName(const Gpp_TradeProof& trade);
// An exit not sent: the strategy's trade is no longer among the open
// trades (`reused`: another trade now has its number, left alone).
std::string ExitTradeGoneText(const Gpp_TradeProof& held, const Gpp_TradeProof* reused);
// A close whose answer was in doubt: its trade turned out gone, while its
// number is now another trade's.
std::string FoundGoneText(const NamedOrder& order, const Gpp_TradeProof& held, const Gpp_TradeProof& reused);
// A kept trade the account no longer holds, and the trade now under its
// number, when there is one.
struct KeptTradeGone {
  Gpp_TradeProof held;
  std::optional<Gpp_TradeProof> reused;
};
// Trades kept from the last run of the terminal that the account no longer
// holds; those another strategy of the terminal already holds.
std::string KeptTradesGoneText(const std::vector<KeptTradeGone>& trades);
std::string KeptTradesHeldElsewhereText(const std::vector<Gpp_TradeProof>& trades);
// Orders the strategy awaited when the terminal closed: found filled (each
// with its trade), closes found done, not known yet (watched until
// `until`), given up.
std::string KeptOrdersFilledText(const std::vector<std::pair<NamedOrder, int>>& orders);
std::string KeptClosesSettledText(const std::vector<NamedOrder>& orders);
std::string KeptOrdersAwaitedText(const std::vector<NamedOrder>& orders, std::time_t until);
std::string KeptOrdersGivenUpText(const std::vector<NamedOrder>& orders);

}  // namespace trading
