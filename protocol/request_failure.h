#pragma once
// Why a request gave its waiter no reply. The connection records it for the
// waiter it wakes without one; SessionManager::Request hands it to its
// caller, who words it for the trader.

enum class RequestFailure {
  kNone,      // a reply came (its status may still refuse)
  kNotSent,   // not logged on, or no connection to send it on
  kTimedOut,  // no reply within the caller's time-out
  kClosed,    // the connection ended before the reply came
  kDamaged,   // the reply came damaged and was dropped
};

// The request went out and its answer was lost (late, cut, damaged or never
// came): the server may have carried it out. Such an outcome is never told
// as a failure; the trader is pointed to what the server now shows.
inline bool IsUnknownOutcome(RequestFailure why) {
  return why == RequestFailure::kTimedOut || why == RequestFailure::kClosed || why == RequestFailure::kDamaged;
}

// How a request that may change something on the server ended, as the
// trader is told it: the order window, the payment dialogs and a strategy's
// orders all word it from this one value. Only kUnknown leaves the server's
// side open: the caller finds out from the trading tables (within seconds,
// see RequestWatch) what the server did, and never tells it as a failure.
enum class RequestOutcome {
  kAnswer,   // a reply with its table (its rows may still refuse, or be none)
  kRefused,  // a reply whose header status refused the request: no table
  kNotSent,  // never went out: nothing reached the server
  kUnknown,  // went out; its answer came late, damaged or not at all
};

// The outcome of a request that gave no table, by why it gave none: a reply
// that came is a refusal.
inline RequestOutcome NoTableOutcome(RequestFailure why) {
  if (why == RequestFailure::kNotSent) return RequestOutcome::kNotSent;
  if (IsUnknownOutcome(why)) return RequestOutcome::kUnknown;
  return RequestOutcome::kRefused;
}
