#pragma once
// What the automatic road of strategy orders tells the trader: refusals,
// doubts and how they ended, orders held back. A notice about one order
// names it (what it does, when it went, the group number its trade
// carries), so that one read minutes later is not taken for another.
#include <cstdint>
#include <ctime>
#include <string>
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

// The order's answer is lost and nothing shows yet what became of it.
std::string UnknownText(const NamedOrder& order);
// Trades that may be the order's but are not shown to be.
std::string CandidatesText(const NamedOrder& order, const std::vector<int>& trades);

// How an order whose outcome was in doubt (or that ran out its time-out)
// ended. `heldExitSent`: an exit held back behind it has now gone.
std::string FoundFilledText(const NamedOrder& order, int trade, bool heldExitSent);
std::string FoundClosedText(const NamedOrder& order);
// Refused after all: `why` is the broker's word for it.
std::string FoundRefusedText(const NamedOrder& order, const std::string& why);
// Its time-out ran out and the tables show nothing of it.
std::string NotFilledAtTimeOutText(const NamedOrder& order);
std::string CloseStillOpenText(const NamedOrder& order);
// An order taken as not filled whose trade came after all.
std::string FoundLateText(const NamedOrder& order, int trade, bool heldExitSent);

// Executed, its trade not learnt.
std::string TradeUnknownText();
// Orders that depend on another one that is in doubt, or taken as not
// filled, are held back.
// `inDoubt` null: "the strategy's order it depends on".
std::string HeldBackText(const NamedOrder* inDoubt);
std::string HeldBehindNotFilledText(const NamedOrder& entry);
std::string ExitTradeUnknownText();
// An entry held while the account still holds trades the strategy closed.
std::string LeftOpenText(const std::vector<int>& trades);
// A close answered "no such trade" while the open trades hold that trade.
std::string GoneButOpenText(int trade);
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
// Trades kept from the last run of the terminal that the account no longer
// holds; one another strategy of the terminal already holds.
std::string KeptTradesGoneText(const std::vector<Gpp_TradeProof>& trades);
std::string KeptTradeHeldElsewhereText(const Gpp_TradeProof& trade);
// An opening order whose answer the strategy still awaited when the
// terminal closed: its trade found by its group number, or not (yet).
std::string KeptOrderFilledText(const NamedOrder& order, int trade);
std::string KeptOrderMissingText(const NamedOrder& order);

}  // namespace trading
