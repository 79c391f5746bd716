/*
 * Turns status codes and the state of a request into the sentences the trader reads. The functions
 * keep no state: each picks its text by code, request or flag and, where numbers or names belong
 * in it, formats them in. Wherever a text is a format, its Russian and English twins must take the
 * same values in the same order, since one argument list serves both.
 */
#include "trading/core/order_texts.h"

#include "foundation/localized_text.h"
#include "platform/text/text.h"

namespace trading {

// The cases are the numbers of the order_status constants, so a code changed there has to change
// here too. Success codes have no case and would read as an error; the order window handles those
// itself before it calls this, as it does -1, whose text needs the trade number.
std::string OrderResultText(int status) {
  switch (status) {
    case 13:
      return LocalizedText("Недостаточно свободных средств", "Not enough usable margin.");
    case 14:
      return LocalizedText("Предложенная Вами цена по отложенному ордеру слишком близка к рыночной",
                           "You GTC order is close to the market price.");
    case 15:
      return LocalizedText("Время истекло.", "Timed out.");
    case -11:
      return LocalizedText("Нет ответа от брокера.", "Can not receive broker's response.");
    case -4:
      return LocalizedText("Рынок закрыт.", "Market is closed.");
    case -3:
      return LocalizedText("Неверный актив.", "Invalid assets.");
    case -2:
      return LocalizedText("Неверный номер счета или количество лотов", "Invalid account or number of lots");
    default:
      return LocalizedText("Ошибка. Попробуйте еще раз позже.", "Error. Try later.");
  }
}

// Takes the session's status, not an order's, so the same number means something else than in
// OrderResultText: 10 is a done deal there and a ban on autotrading here.
std::string OrderRefusalText(int lastStatus) {
  switch (lastStatus) {
    case 6:
      return LocalizedText("Нет прав", "You are not authorized");
    case 7:
    case 10:
      return LocalizedText("Автоторговля запрещена в системе", "No autotrading is allowed");
    case 8:
    case 11:
      return LocalizedText("Автоторговля запрещена для данного типа счетов",
                           "Autotrading is not allowed for this type of accounts");
    case 9:
    case 12:
      return LocalizedText("Автоторговля запрещена для данного аккаунта", "Autotrading for this account is disallowed");
    default:
      // The temporary string behind c_str() lives until the whole expression ends, so the pointer
      // is good for the call. Status 5 gives "Error code = 5" in the English twin.
      return platform::text::FormatC("%s = %d", LocalizedText("Код ошибки", "Error code").c_str(), lastStatus);
  }
}

std::string TicketNotSentText(TicketRequest request) {
  // Only the confirmation is told apart; any other request gets the order's text, and the order
  // window passes kOrder for a quote as well.
  if (request == TicketRequest::kConfirmation)
    return LocalizedText("Подтверждение не отправлено: нет соединения с сервером. Сделка не заключена.",
                         "The confirmation was not sent: no connection to the server. No deal was made.");
  return LocalizedText(
      "Ордер не отправлен: нет соединения с сервером. Его можно отправить снова, когда соединение восстановится.",
      "The order was not sent: no connection to the server. It can be sent again once the connection is back.");
}

std::string TicketAnswerLostText(TicketRequest request) {
  // The texts differ by what the server may have done unseen. They must not say that nothing
  // happened where a deal or an order is possible, or the trader might send it twice.
  switch (request) {
    case TicketRequest::kOrder:
      return LocalizedText("Ответ брокера не получен: ордер мог быть исполнен. Проверьте открытые позиции и журнал "
                           "ордеров.",
                           "The broker's answer was lost: the order may have been executed. Check the open trades "
                           "and the orders history.");
    // A pending order shows up among the opening orders, not among the open trades, so the trader
    // is sent to another view than for a market order.
    case TicketRequest::kPendingOrder:
      return LocalizedText("Ответ брокера не получен: ордер мог быть принят. Проверьте ордера на открытие и журнал "
                           "ордеров.",
                           "The broker's answer was lost: the order may have been accepted. Check the opening "
                           "orders and the orders history.");
    // The one case that can rule a deal out: a quote request only asks for prices, and a deal
    // needs the confirmation after it.
    case TicketRequest::kQuote:
      return LocalizedText("Ответ брокера не получен: цена не предложена, сделка не заключена.",
                           "The broker's answer was lost: no price was offered and no deal was made.");
    case TicketRequest::kConfirmation:
      return LocalizedText("Ответ брокера на подтверждение не получен: сделка могла быть заключена. Проверьте "
                           "открытые позиции и журнал ордеров.",
                           "The broker's answer to the confirmation was lost: the deal may have been made. Check "
                           "the open trades and the orders history.");
  }
  // Reached only by a value outside the enumeration; each named request returns above.
  return {};
}

// Seconds waited come first, then the limit: 7 and 30 give "7 sec (30 sec at most)".
std::string TicketWaitingText(int seconds, int limitSeconds) {
  return platform::text::FormatC(
      LocalizedText("Ожидание ответа брокера: %d сек. (не более %d сек.)",
                    "Waiting for the broker's answer: %d sec (%d sec at most)")
          .c_str(),
      seconds, limitSeconds);
}

// Both branches take a single number, so `left` fits whichever is chosen. The order window never
// passes less than 0.
std::string TicketLookingText(bool searching, int left) {
  return platform::text::FormatC(
      (searching ? LocalizedText("Ответ брокера мог быть потерян: ордер ищется в открытых позициях, еще до %d сек.",
                                 "The broker's answer may have been lost: looking for the order in the open trades, "
                                 "up to %d sec more")
                 : LocalizedText("Ответ брокера мог быть потерян: ожидание еще до %d сек.",
                                 "The broker's answer may have been lost: waiting up to %d sec more"))
          .c_str(),
      left);
}

std::string TicketTradeClosedText(int trade) {
  return platform::text::FormatC(
      LocalizedText("Ответ брокера не получен, но сделки N%d больше нет в открытых позициях: позиция закрыта.",
                    "The broker's answer was lost, but trade N%d is no longer among the open trades: the position "
                    "is closed.")
          .c_str(),
      trade);
}

// Builds one message from four pieces: the opening, the trades found, what is not known about
// them, and what comes next. The order window calls it with `waiting` set while the answer may
// still come, and without it once the answer is given up.
std::string TicketTradeCandidatesText(const std::vector<int>& trades, bool rivals, bool waiting) {
  std::string names;
  // The first name gets no comma: trades 12 and 15 give "N12, N15".
  for (int trade : trades) names += (names.empty() ? "N" : ", N") + std::to_string(trade);
  // Chooses singular or plural for the whole message. An empty list would take the plural with no
  // names, so callers pass at least one trade.
  const bool one = trades.size() == 1;
  // Ends in "but" without a full stop, because it becomes the first value of the format below and
  // the sentence runs on.
  const std::string opening =
      waiting ? LocalizedText("Ответ брокера пока не получен, но", "The broker's answer has not come yet, but")
              : LocalizedText("Ответ брокера не получен, но", "The broker's answer was lost, but");
  // Both forms take the opening first and the names second, and end in "; " so that the next piece
  // can follow directly.
  const std::string found =
      one ? platform::text::FormatC(
                LocalizedText("%s в открытых позициях появилась сделка %s того же инструмента, стороны и объема; ",
                              "%s trade %s of the same instrument, side and amount appeared in the open trades; ")
                    .c_str(),
                opening.c_str(), names.c_str())
          : platform::text::FormatC(
                LocalizedText("%s в открытых позициях появились сделки того же инструмента, стороны и объема: %s; ",
                              "%s trades of the same instrument, side and amount appeared in the open trades: %s; ")
                    .c_str(),
                opening.c_str(), names.c_str());
  std::string unknown;
  // With a rival order unanswered, the new trade may belong to that order just as well, so the
  // text says so instead of only doubting that it is the trader's.
  if (rivals)
    unknown = one ? LocalizedText("ответа нет и на другой такой же ордер: чья она и Ваша ли, неизвестно.",
                                  "another order like it has no answer either: whose it is, and whether it is "
                                  "yours, is not known.")
                  : LocalizedText("ответа нет и на другой такой же ордер: чьи они и Ваша ли какая-нибудь из них, "
                                  "неизвестно.",
                                  "another order like it has no answer either: whose they are, and whether any "
                                  "of them is yours, is not known.");
  else
    unknown = one ? LocalizedText("Ваша ли она, неизвестно.", "whether it is yours is not known.")
                  : LocalizedText("Ваша ли какая-нибудь из них, неизвестно.",
                                  "whether any of them is yours is not known.");
  // The last piece brings its own leading space. For trade 12 without rivals or waiting, the
  // English ends "; whether it is yours is not known. Check the open trades."
  return found + unknown +
         (waiting ? LocalizedText(" Ожидание ответа продолжается.", " The answer is still awaited.")
                  : LocalizedText(" Проверьте открытые позиции.", " Check the open trades."));
}

}  // namespace trading
