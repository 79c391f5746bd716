#pragma once
// The texts that tell the client how an order ended: the result of a status
// code (the order dialog's log and the automatic orders' fault box), the
// reason a server refused an automatic order outright (the header status),
// and what the order window says of a request that never went out or whose
// answer was lost.
// Russian, as shown; the English twins stay beside them in the source.
#include <string>
#include <vector>

namespace trading {

// 13 margin, 14 too close, 15 timed out, -11 no reply, -4 market closed,
// -3 instrument, -2 account or lots; any other code: try again later.
std::string OrderResultText(int status);

// By the session's last status: 6 no rights, 7/10 no autotrading at all,
// 8/11 not for this kind of account, 9/12 not for this account; any other
// "Код ошибки = N".
std::string OrderRefusalText(int lastStatus);

// The order window's request, as its texts tell it apart.
enum class TicketRequest {
  kOrder,         // a market order (also one closing a trade)
  kPendingOrder,
  kQuote,         // a quote request: no deal is made by it alone
  kConfirmation,  // of a requote or of a quote: a deal
};

// The request never went out (no connection): nothing reached the server.
std::string TicketNotSentText(TicketRequest request);
// The request went out and its answer was lost (late, damaged, or the
// connection closed): what may have happened, and where to look.
std::string TicketAnswerLostText(TicketRequest request);

// What the order window shows while its request waits for the broker's
// answer: the seconds waited and the most it waits.
std::string TicketWaitingText(int seconds, int limitSeconds);
// The same once the answer may have been lost (a frame was lost on the
// way): the open trades are searched for the order (`searching`) or the
// answer is awaited on until its time-out, `left` seconds more.
std::string TicketLookingText(bool searching, int left);
// The open trades showed what the server did with an order whose answer
// never came: the trade it was to close is no longer open.
std::string TicketTradeClosedText(int trade);
// The answer never came and new trades of the order's instrument, side and
// lots appeared (ascending numbers): each is named as a candidate only,
// since a trade made elsewhere at the same time looks the same; `rivals`:
// another order like it is of unknown outcome too; `waiting`: the answer is
// still awaited (its time-out has not come).
std::string TicketTradeCandidatesText(const std::vector<int>& trades, bool rivals, bool waiting = false);

}  // namespace trading
