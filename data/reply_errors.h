#pragma once
// The errors of the table builders: a reply of another kind than the table's
// record type needs, and a reply that announces more records than it holds.
// Both are SOCKETSERVER::CException, like a record reader that runs out of
// bytes, so the callers of the builders have one exception to handle.
#include "protocol/command.h"

namespace QueryResponse::detail {

[[noreturn]] void ThrowUnexpectedReply(const CCommand<>& reply, const char* expected);
// "Not enough data in buffer", the buffer's own wording for a shortage.
[[noreturn]] void ThrowNotEnoughData();

}  // namespace QueryResponse::detail
