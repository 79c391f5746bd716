#pragma once
// Deposit (query 46) and withdrawal (query 47) requests of a logged-on
// client: the amount as the dialogs read it, the request, and the text that
// tells the client what the server's one-word answer means.
#include <optional>
#include <string>

class SessionManager;

namespace account {

enum class PaymentKind { kDeposit, kWithdraw };

// The code taken when the server gave no usable answer (no reply, a refused
// request, a reply without a record).
inline constexpr int kNoConnection = -10;
// The code taken when the request never went out (no connection to send it
// on): nothing reached the server, and it may be sent again.
inline constexpr int kNotSent = -12;
inline constexpr int kPaymentTimeoutMs = 100000;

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

// Sends the request and waits up to `timeout_ms`; the server's code,
// kNotSent, or kNoConnection.
int RequestPayment(SessionManager& session, PaymentKind kind, double amount, int timeout_ms = kPaymentTimeoutMs);

// What the dialog shows for a result code.
std::string PaymentResultText(PaymentKind kind, int code);

}  // namespace account
