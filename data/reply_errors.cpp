#include "data/reply_errors.h"

#include <string>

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

void ThrowBytesLeftOver(std::uint32_t bytes, std::uint32_t records) {
  throw SOCKETSERVER::CException(kWhere, std::to_string(bytes) + " bytes left over after " +
                                             std::to_string(records) + " records");
}

}  // namespace QueryResponse::detail
