#pragma once
// How a request the trader started by hand ended, as the trader is told it
// (RequestOutcome, protocol/request_failure.h): the server's word, a reply
// that refused it outright, a request that never went out, or one that went
// out and whose answer was lost. Only the last leaves the server's side
// unknown: it may have carried the request out, so it is never told as a
// failure and the trading tables are asked again at once.
#include "protocol/request_failure.h"

namespace trading {

using ::RequestOutcome;

// The outcome of a typed request that gave no table, by the calling
// thread's last request (SessionManager::LastRequestFailure): a reply that
// came is a refusal.
RequestOutcome NoTableOutcome();

// "answer", "refused", "not-sent", "unknown": how the harnesses print it.
const char* OutcomeName(RequestOutcome outcome);

}  // namespace trading
