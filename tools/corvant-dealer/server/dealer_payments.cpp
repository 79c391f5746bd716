// The dealer's answers to a client's deposit (46) and withdrawal (47)
// requests: a deposit is only announced (the money comes by bank), a
// withdrawal is checked against the book and debited at once.
#include "platform/text/text.h"
#include "tools/corvant-dealer/server/dealer_book.h"
#include "tools/corvant-dealer/server/dealer_data.h"

namespace dealer {

namespace {

// The withdrawal codes the terminal knows.
constexpr std::int32_t kOpenTrades = -1;
constexpr std::int32_t kAboveBalance = -2;
constexpr std::int32_t kBadAmount = -6;

}  // namespace

QueryReply DealerBooks::Payment(std::uint32_t number, const std::vector<std::string>& params,
                                const std::string& login, BookNews& news) {
  QueryReply reply;
  reply.number = number;
  const std::string text = params.empty() ? std::string() : params[0];
  std::int32_t result = 0;
  if (number == 46) {
    news.lines.push_back("deposit: login=" + login + " amount=" + text);
  } else {
    AccountBook& book = Book(login);
    const std::optional<double> amount = platform::text::ParseDouble(text);
    // Money moves in whole cents: a fraction of one is no amount to pay.
    if (!amount || !(*amount > 0) || !WholeCents(*amount))
      result = kBadAmount;
    else if (!book.trades.empty())
      result = kOpenTrades;
    else if (*amount > book.balance)
      result = kAboveBalance;
    if (result == 0) {
      book.balance = Cents(book.balance - *amount);
      book.withdrawn = Cents(book.withdrawn + *amount);
      news.events.push_back({login, 1, 0});  // the account changed
    }
    news.lines.push_back("withdraw: login=" + login + " amount=" + text + " result=" + std::to_string(result));
  }
  std::string error;
  SetTypedRows(reply, {{{"Status", std::to_string(result)}}}, error);
  return reply;
}

}  // namespace dealer
