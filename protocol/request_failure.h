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
