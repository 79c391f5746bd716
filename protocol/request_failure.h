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
