#pragma once
// The two workers of the order ticket: the order or quote request (waits up
// to the order time-out) and the confirmation of an offered price (waits up
// to the confirmation time-out). Each owns a copy of its inputs, blocks in
// the session on its own thread and gives back one answer.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ole_date_time.h"
#include "protocol/session_manager.h"
#include "trading/core/order_ticket.h"
#include "trading/core/request_ledger.h"

class Npp_Query;
class Gpp_StrategyOrderRegistry;

namespace trading {

// The ticket as it was when the order was sent.
struct OrderWork {
  static constexpr bool kConfirmation = false;
  bool quote = false;
  int instrument = 0;
  bool sell = false;
  bool pending = false;
  long long amount = 0;
  long long lotSize = 0;
  bool stopLimitOn = false;
  std::string stop, limit;  // as typed; "-1" goes out while stop/limit is off
  std::string price;        // the order price of a pending order, else the side's market price
  bool openOnly = false;
  int tradeToClose = 0;
  bool expiryOn = false;
  OleDateTime expiry;
  bool trailingEntry = false;
  bool trailingStop = false;
  std::string group;
  bool active = true;
  std::string activation;
  int strategyOrderId = 0;  // a strategy's order binds the trade it opens
};

struct ConfirmWork {
  static constexpr bool kConfirmation = true;
  bool quote = false;
  int id = 0;          // order or quote id
  int quoteSide = 0;   // 1 buy, 0 sell
  int strategyOrderId = 0;
  int tradeToClose = 0;
};

// The price texts OK reads from the order window, and which of them the
// order uses.
struct OkTexts {
  std::string price, stop, limit, activation;  // as the edits hold them
  bool pending = false;         // the order price is used (else the market's)
  bool stopLimitOn = false;     // the stop and limit are used (else both go as -1)
  bool activationUsed = false;  // the activation price can be typed: not active, pending or stop/limit on
  bool trailingEntry = false;   // the price is a distance in points
  bool trailingStop = false;    // the stop is a distance in points
  int digits = 0;               // the instrument's price decimals
};
// Why OK sends nothing: the box's text ("Неверная цена в поле «Стоп»:
// «1.O800».") and the control whose text it is.
struct OkRefusal {
  std::string box;
  int control = 0;
};
// OK's reading of the texts before anything goes out. A text in use that
// is not wholly a number (a decimal point or comma and blanks around it
// allowed), or a pending order's price that is empty or not above 0,
// refuses the order and leaves every text as typed. Otherwise each number
// is shown as the dialogs show prices (ShowTypedPrice), a stop or limit
// that reads as zero is emptied (no level), and an activation price that
// is not used and is no number is emptied.
std::optional<OkRefusal> ReadOkTexts(OkTexts& texts);
// The request the window sends for the work: the quote request in quote
// mode, else the order. Trailing flags: the entry bit only for a pending
// order, the stop bit only with stop/limit on; levels "-1" with stop/limit
// off; no expiry unless it is on; lots of the amount's absolute value.
std::unique_ptr<Npp_Query> MakeOrderRequest(const OrderWork& work);
// OK pressed on a window holding the work's texts (each as its edit left
// it): OK's reading of them (ReadOkTexts), then the request, or null with
// `box` set to the text the window shows instead.
std::unique_ptr<Npp_Query> PressOrderOk(OrderWork work, std::string& box);

// The request and its answer: no table is -11, with the outcome saying
// why (a refused reply, a request that never went out, or one whose answer
// was lost); a confirmation's reply without rows is an answer of -11.
// `sent` (may be empty) is called once the request has gone out.
// An executed strategy entry (1, 4 or 10) asks which trade the order
// opened and binds it to the strategy order.
// `watch` hears of frames lost while the answer is awaited and may end
// the wait (RequestWatch).
OrderTicket::Answer DoWork(SessionManager& session, const OrderWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent = {}, const RequestWatch& watch = {});
OrderTicket::Answer DoWork(SessionManager& session, const ConfirmWork& work, Gpp_StrategyOrderRegistry* registry,
                           int timeoutMs, const std::function<void()>& sent = {}, const RequestWatch& watch = {});

// An order whose answer is awaited, as the open trades show it: the
// instrument, the side, the lots, and the trade it closes (0: it opens one).
struct AwaitedOrder {
  int instrument = 0;
  bool buy = false;
  int lots = 0;
  int tradeToClose = 0;
  bool operator==(const AwaitedOrder&) const = default;
};

AwaitedOrder MakeAwaitedOrder(int instrument, bool buy, long long amount, long long lotSize, int tradeToClose);
// The answer of a request whose answer is taken as lost.
OrderTicket::Answer LostAnswer(bool confirmation);

// The opening orders of the program's order windows, per logon: those of
// unknown outcome, and the trades their answers named.
RequestLedger<AwaitedOrder>& OrderLedger();

// What the open trades tell of such an order.
struct TradesFinding {
  enum Kind {
    kNothing,     // nothing that could be the order's work (yet)
    kClosed,      // the trade it closes is gone, or holds fewer lots
    kCandidates,  // new trades that could be its own, or another's alike
  };
  Kind kind = kNothing;
  std::vector<int> trades;  // kClosed: the trade; kCandidates: each, ascending
};

// The order's work among the open trades `now`, against `before` (the open
// trades when the order went), as the shared look (LookInOpenTrades) tells
// it of a window's order: a close by its trade's number; an opening order
// only by candidates, never a trade of its own (a hand order carries no
// group number that proves one), those `taken` (an answer or a strategy
// order named them) left out.
TradesFinding FindInOpenTrades(const AwaitedOrder& order, const std::vector<TicketTrade>& before,
                               const std::vector<TicketTrade>& now, const std::set<int>& taken);

// After the worker's answer: the order's entry in the ledger (`key`, 0 for
// none) is settled as the answer allows. An answer that filled an opening
// order takes the trade it opened (the strategy order's bound one, or the
// server's word for the order's id, when that comes); every answer, and a
// request that never went, leaves no doubt; only a lost answer leaves the
// order in doubt for the rest of the logon.
void SettleInLedger(SessionManager& session, const OrderWork& work, const OrderTicket::Answer& answer,
                    std::uint64_t key, std::uint64_t logon, Gpp_StrategyOrderRegistry* registry, int timeoutMs);
void SettleInLedger(SessionManager& session, const ConfirmWork& work, const OrderTicket::Answer& answer,
                    std::uint64_t key, std::uint64_t logon, Gpp_StrategyOrderRegistry* registry, int timeoutMs);

// Runs the work on a self-deleting worker thread of its own.
void RunTicketWorker(std::function<void()> work);

}  // namespace trading
