/*
 * Reads the calling thread's last request failure, so the outcome must be asked for before that
 * thread makes another request.
 */
#include "trading/core/request_outcome.h"

#include "protocol/session_manager.h"

namespace trading {

RequestOutcome NoTableOutcome() { return ::NoTableOutcome(SessionManager::LastRequestFailure()); }

const char* OutcomeName(RequestOutcome outcome) {
  switch (outcome) {
    case RequestOutcome::kAnswer: return "answer";
    case RequestOutcome::kRefused: return "refused";
    case RequestOutcome::kNotSent: return "not-sent";
    case RequestOutcome::kUnknown: return "unknown";
  }
  // Reached only by a value outside the four cases.
  return "";
}

}  // namespace trading
