/*
 * Carries an amount from the dialog to the server and turns the server's code into a text for the
 * client. ParseAmount and RoundToKopecks come first; RequestPayment sends what it is given without
 * rounding it, so the caller must pass a rounded amount. Outcome and code travel together in a
 * PaymentResult, because a lost answer and a refused request share one code and only the outcome
 * tells them apart. PaymentMovedText covers a lost answer after which the account is seen to have
 * moved.
 */
#include "account/core/payment_requests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "account/core/amount_words.h"
#include "data/data_manager.h"
#include "data/npp_query.h"
#include "data/records_account.h"
#include "data/typed_requests.h"
#include "platform/text/text.h"
#include "foundation/localized_text.h"
#include "protocol/session_manager.h"

namespace account {

std::optional<double> ParseAmount(const std::string& text) {
  return platform::text::ParseTypedNumber(text);
}

// Works on decimal digits instead of multiplying, because binary holds 0.015 as slightly less. Its
// text "0.015" gives 0 x 100 + 0 x 10 + 1, plus 1 for the third digit 5: 2 kopecks, 0.02. The
// first SplitAmount also keeps the whole part below 10^9, so `kopecks` cannot overflow.
std::optional<double> RoundToKopecks(double amount) {
  if (!std::isfinite(amount) || amount < 0 || !SplitAmount(amount)) return std::nullopt;
  // The shortest decimal text that reads back as the amount holds the
  // decimals as they were typed; below a thousandth nothing rounds up.
  long long kopecks = 0;
  // Smaller amounts skip the conversion and stay zero. In fixed notation a value such as 1e-300
  // would need some 300 characters and not fit the buffer.
  if (amount >= 0.001) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed);
    if (ec != std::errc()) return std::nullopt;
    const std::string_view digits(text, static_cast<std::size_t>(end - text));
    // A whole number is written without a point; `dot` is then the length, and `decimal` reads
    // every decimal as 0.
    const std::size_t dot = std::min(digits.find('.'), digits.size());
    for (std::size_t i = 0; i < dot; ++i) kopecks = kopecks * 10 + (digits[i] - '0');
    const auto decimal = [&](std::size_t i) { return dot + i < digits.size() ? digits[dot + i] - '0' : 0; };
    // The added 1 carries by itself: 1.999 gives 100 + 90 + 9 + 1 = 200, that is 2.00.
    kopecks = kopecks * 100 + decimal(1) * 10 + decimal(2) + (decimal(3) >= 5 ? 1 : 0);
  }
  const double rounded = static_cast<double>(kopecks) / 100;
  // Rounding up can reach the limit: 999999999.995 passes the first check but becomes 10^9 here.
  if (!SplitAmount(rounded)) return std::nullopt;
  return rounded;
}

std::string AmountParameter(double amount) { return platform::text::FormatC("%f", amount); }

namespace {

// Shared by both kinds, which differ in query and record type. The failure is read straight after
// the request, since LastRequestFailure tells of the latest one. The two kNotSent are distinct:
// one is an outcome, the other the code -12.
template <class Record, class Query>
PaymentResult Request(SessionManager& session, double amount, int timeout_ms, const RequestWatch& watch) {
  Query query;
  query.AddParam(std::string_view(AmountParameter(amount)));
  const auto table = RequestTable<Record>(session, query, timeout_ms, std::function<void()>(), watch);
  if (table.IsNull()) {
    const PaymentOutcome outcome = NoTableOutcome(SessionManager::LastRequestFailure());
    return {outcome, outcome == PaymentOutcome::kNotSent ? kNotSent : kNoConnection};
  }
  // A table without a record says nothing about the request either.
  if (table->size() == 0) return {PaymentOutcome::kAnswer, kNoConnection};
  return {PaymentOutcome::kAnswer, table->at(0).Status};
}

}  // namespace

// `watch` stays empty and the time-out keeps its default. The lambda looks up the data manager
// when called, not when the context is built.
PaymentContext PaymentContext::Program() {
  PaymentContext context;
  context.session = &SessionManager::Global();
  context.refreshTables = [] { DataManager::Global().RefreshTradingTables(); };
  return context;
}

PaymentResult RequestPayment(const PaymentContext& context, PaymentKind kind, double amount) {
  SessionManager& session = *context.session;
  const PaymentResult result =
      kind == PaymentKind::kDeposit
          ? Request<QueryResponse::DEPOSIT, DepositQuery>(session, amount, context.timeoutMs, context.watch)
          : Request<QueryResponse::WITHDRAW, WithdrawQuery>(session, amount, context.timeoutMs, context.watch);
  // Only a lost answer leaves the account in doubt, so the other outcomes ask for no refresh. The
  // function may be unset, and calling an empty std::function throws.
  if (result.outcome == PaymentOutcome::kUnknown && context.refreshTables) context.refreshTables();
  return result;
}

// A code that has a meaning for one kind alone gives the bare error text for the other. kNotSent
// has no case here, as the overload below handles that outcome before looking at the code.
std::string PaymentResultText(PaymentKind kind, int code) {
  const bool deposit = kind == PaymentKind::kDeposit;
  switch (code) {
    case 0:
      return deposit ? "Заявка на внесение средств принята. Теперь Вам следует перечислить заявленную сумму на "
                       "наш счет в Сбербанке."
                     : "Снятие средств прошло успешно.";
    case -1: return deposit ? "Ошибка" : "Ошибка. У Вас есть открытые позиции.";
    case -2: return deposit ? "Ошибка" : "Ошибка. На Вашем счете нет достаточной суммы.";
    case -3: return deposit ? "Ошибка. На Ваш счет нельзя внести средства." : "Ошибка. С Вашего счета нельзя снять средства.";
    case -4: return deposit ? "Ошибка. На конкурсный счет средства внести нельзя." : "Ошибка";
    case -5: return deposit ? "Ошибка" : "Ошибка. С Вашего счета можно снять только весь остаток.";
    case -6: return deposit ? "Ошибка" : "Ошибка. Неверная сумма.";
    case kNoConnection: return "Ошибка. Нет связи.";
    default: return "Ошибка";
  }
}

// The outcome is looked at first: a lost answer also carries kNoConnection, and the code alone
// would print that there is no connection, hiding that the request may have been accepted.
std::string PaymentResultText(PaymentKind kind, const PaymentResult& result) {
  const bool deposit = kind == PaymentKind::kDeposit;
  switch (result.outcome) {
    case PaymentOutcome::kNotSent:
      return deposit ? "Ошибка. Нет связи. Заявка не отправлена: её можно отправить снова, когда соединение "
                       "восстановится."
                     : "Ошибка. Нет связи. Заявка на снятие не отправлена: её можно отправить снова, когда "
                       "соединение восстановится.";
    case PaymentOutcome::kUnknown:
      return deposit ? LocalizedText("Ответ брокера не получен: заявка на внесение средств могла быть принята. "
                                     "Проверьте состояние счета.",
                                     "The broker's answer was lost: the deposit request may have been accepted. "
                                     "Check the account status.")
                     : LocalizedText("Ответ брокера не получен: заявка на снятие средств могла быть принята. "
                                     "Проверьте состояние счета.",
                                     "The broker's answer was lost: the withdrawal request may have been "
                                     "accepted. Check the account status.");
    case PaymentOutcome::kAnswer:
    case PaymentOutcome::kRefused:
      break;
  }
  return PaymentResultText(kind, result.code);
}

std::string PaymentMovedText(PaymentKind kind, double amount, bool rivals) {
  const bool deposit = kind == PaymentKind::kDeposit;
  std::string text;
  if (!rivals)
    text = deposit ? LocalizedText("Ответ брокера не получен, но счет изменился на сумму взноса %.2f; этот ли взнос "
                                   "учтен, неизвестно. Проверьте состояние счета.",
                                   "The broker's answer was lost, but the account moved by the deposit's %.2f; "
                                   "whether this deposit is booked is not known. Check the account status.")
                   : LocalizedText("Ответ брокера не получен, но счет изменился на сумму снятия %.2f; это ли снятие "
                                   "учтено, неизвестно. Проверьте состояние счета.",
                                   "The broker's answer was lost, but the account moved by the withdrawal's %.2f; "
                                   "whether this withdrawal is booked is not known. Check the account status.");
  else
    text = deposit ? LocalizedText("Ответ брокера не получен, но счет изменился на сумму взноса %.2f; ответа нет и "
                                   "на другой взнос той же суммы, и учтен ли этот взнос или тот, неизвестно. "
                                   "Проверьте состояние счета.",
                                   "The broker's answer was lost, but the account moved by the deposit's %.2f; "
                                   "another deposit of the same sum has no answer either, and whether this one or "
                                   "that one is booked is not known. Check the account status.")
                   : LocalizedText("Ответ брокера не получен, но счет изменился на сумму снятия %.2f; ответа нет и "
                                   "на другое снятие той же суммы, и учтено ли это снятие или то, неизвестно. "
                                   "Проверьте состояние счета.",
                                   "The broker's answer was lost, but the account moved by the withdrawal's %.2f; "
                                   "another withdrawal of the same sum has no answer either, and whether this one "
                                   "or that one is booked is not known. Check the account status.");
  // The chosen text is the format itself, so each wording, in both languages, must keep exactly
  // one "%.2f" and no other percent sign.
  return platform::text::FormatC(text.c_str(), amount);
}

}  // namespace account
