/*
 * Throws the table builders' two errors with one shared origin text, so only the message tells a
 * wrong reply class from a short buffer.
 */
#include "data/reply_errors.h"

#include "foundation/socket_exception.h"

namespace QueryResponse::detail {

namespace {
constexpr const char* kWhere = "Npp_Table::Npp_Table";
}

void ThrowUnexpectedReply(const CCommand<>& reply, const char* expected) {
  throw SOCKETSERVER::CException(
      kWhere, CommandClassName(reply.GetType(), reply.GetCommandId()) + " cannot be read as " + expected);
}

void ThrowNotEnoughData() { throw SOCKETSERVER::CException(kWhere, "Not enough data in buffer"); }

}  // namespace QueryResponse::detail
