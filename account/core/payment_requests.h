#pragma once
// Deposit (query 46) and withdrawal (query 47) requests of a logged-on
// client: the amount as the dialogs read it, the request, and the text that
// tells the client what the server's one-word answer means.
#include <functional>
#include <optional>
#include <string>

#include "protocol/request_failure.h"
#include "protocol/session_manager.h"

namespace account {

enum class PaymentKind { kDeposit, kWithdraw };

// The code taken when the server gave no usable answer (no reply, a refused
// request, a reply without a record).
inline constexpr int kNoConnection = -10;
// The code taken when the request never went out (no connection to send it
// on): nothing reached the server, and it may be sent again.
inline constexpr int kNotSent = -12;
inline constexpr int kPaymentTimeoutMs = 100000;

// How the request ended (protocol/request_failure.h), with its code:
// kAnswer the server's record (or a reply without one: kNoConnection),
// kRefused a reply whose header status refused it (kNoConnection), kNotSent
// never went out (kNotSent), kUnknown went out and its answer was lost: the
// server may have booked it (kNoConnection).
using PaymentOutcome = RequestOutcome;

struct PaymentResult {
  PaymentOutcome outcome = PaymentOutcome::kAnswer;
  int code = kNoConnection;  // the server's code for a record, else as above
};

// What a payment request uses of the program; Program() gives its own.
struct PaymentContext {
  SessionManager* session = nullptr;
  int timeoutMs = kPaymentTimeoutMs;
  // Asks every trading table again after an answer that was lost, so the
  // account shows what the server did. Default: the data manager's.
  std::function<void()> refreshTables;
  // Hears of frames lost while the answer is awaited, and may end the wait
  // once the account told what the server did (RequestWatch).
  RequestWatch watch;

  static PaymentContext Program();
};

// The amount typed in the dialog: a decimal number with '.' or ',' as the
// separator, finite. nullopt for anything else.
std::optional<double> ParseAmount(const std::string& text);

// `amount` rounded half up to whole kopecks as its decimals read (0.015 is
// 0.02, whatever binary fraction holds it), so that the form prints and the
// request sends the same sum. nullopt for an amount that is negative, not
// finite, or one a payment form cannot print once rounded (SplitAmount).
std::optional<double> RoundToKopecks(double amount);

// The request's one parameter: "%f" in the "C" locale (six decimals).
std::string AmountParameter(double amount);

// Sends the request and waits up to the context's time-out; after an
// answer that was lost the trading tables are asked again.
PaymentResult RequestPayment(const PaymentContext& context, PaymentKind kind, double amount);

// What the dialog shows for a server's code (kNoConnection: no usable
// answer).
std::string PaymentResultText(PaymentKind kind, int code);
// What the dialog shows for the request's end: the code's text for an
// answer or a refusal, else that it never went out or that its answer was
// lost.
std::string PaymentResultText(PaymentKind kind, const PaymentResult& result);
// The answer was lost and the account moved by the amount since the
// request went: anyone may have moved it so (another session of the
// account, another request), so the move is told, never the request as
// booked. `rivals`: another request of this logon of the same kind and
// amount is of unknown outcome too, and the move could be either's.
std::string PaymentMovedText(PaymentKind kind, double amount, bool rivals);

}  // namespace account
