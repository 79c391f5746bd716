// Fuzz target of the record readers: numbered-query results of every
// stream-form record type, the replies of the packed types (rates, bars,
// events, instruments, order and quote results, profile values) as the
// response factory builds them from a payload, and the cached types' XML
// readers on a parsed document.
//
// Input: the first byte chooses the entry (low two bits) and the record
// type (the other six); for query results the next four bytes are the
// record count, the rest the record block.
//
// Beyond "no crash, no read out of bounds, no allocation sized by an
// unchecked count" it checks that a table read from a block, written back
// by the server's writer and read again holds the same records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/record_fields.h"
#include "data/record_writer.h"
#include "foundation/log.h"
#include "foundation/socket_exception.h"
#include "foundation/xml/parser.h"
#include "protocol/response_factory.h"

namespace {

using namespace QueryResponse;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz_records: property violated: %s\n", what);
  std::abort();
}

template <class T>
std::string Dump(const Npp_Table<T>& table) {
  std::string out;
  for (const T& r : table) {
    if constexpr (std::is_base_of_v<DoubleResult, T>)
      out += platform::text::FormatC("%a", r.Value);  // every bit, NaNs alike
    else
      out += detail::DumpFields<T>(r, T::fields());
    out += '\n';
  }
  return out;
}

template <class T>
void QueryResult(std::uint32_t count, const std::uint8_t* data, std::size_t size) {
  CCommand<ctResponse, cmdTransparent> reply;
  reply.SetRecords(count, data, static_cast<std::uint32_t>(size));
  std::unique_ptr<Npp_Table<T>> table;
  try {
    table = std::make_unique<Npp_Table<T>>(reply);
  } catch (const SOCKETSERVER::CException&) {
    return;
  }
  Check(table->size() == count || !reply.GetBytes(), "a table holds the records its reply announced");
  CCommand<ctResponse, cmdTransparent> again;
  Check(WriteQueryResult(*table, again), "a table read from the wire writes back");
  const Npp_Table<T> back(again);
  Check(Dump(back) == Dump(*table), "records written back read the same");
}

// Every stream-form type, by number.
void QueryResultOf(unsigned which, std::uint32_t count, const std::uint8_t* data, std::size_t size) {
  switch (which % 36) {
    case 0: return QueryResult<TRADES>(count, data, size);
    case 1: return QueryResult<SETTLED>(count, data, size);
    case 2: return QueryResult<GTC>(count, data, size);
    case 3: return QueryResult<ACCOUNT_STATE>(count, data, size);
    case 4: return QueryResult<HISTORY>(count, data, size);
    case 5: return QueryResult<POSITION_REVIEW>(count, data, size);
    case 6: return QueryResult<DAILY_HILO>(count, data, size);
    case 7: return QueryResult<SYS_TIME>(count, data, size);
    case 8: return QueryResult<TRADEID4ORDERID>(count, data, size);
    case 9: return QueryResult<ORDER_CONFIRM>(count, data, size);
    case 10: return QueryResult<QUOTE_CONFIRM>(count, data, size);
    case 11: return QueryResult<GTC_CANCEL>(count, data, size);
    case 12: return QueryResult<SLTRAIL_CHANGE>(count, data, size);
    case 13: return QueryResult<SLACT_CHANGE>(count, data, size);
    case 14: return QueryResult<GTC_CHANGE>(count, data, size);
    case 15: return QueryResult<GET_USER_INFO>(count, data, size);
    case 16: return QueryResult<ResultRecord>(count, data, size);
    case 17: return QueryResult<EmptyRecord>(count, data, size);
    case 18: return QueryResult<DEPOSIT>(count, data, size);
    case 19: return QueryResult<WITHDRAW>(count, data, size);
    case 20: return QueryResult<REG_REALACC_RU>(count, data, size);
    case 21: return QueryResult<REG_DEMOACC>(count, data, size);
    case 22: return QueryResult<NEWS_HEADLINES>(count, data, size);
    case 23: return QueryResult<NEWS_BODY>(count, data, size);
    case 24: return QueryResult<SYS_MESSAGES>(count, data, size);
    case 25: return QueryResult<CHAT_USER_INFO>(count, data, size);
    case 26: return QueryResult<CHAT_MESSAGE>(count, data, size);
    case 27: return QueryResult<CHAT_USER>(count, data, size);
    case 28: return QueryResult<CHAT_LOGGEDON>(count, data, size);
    case 29: return QueryResult<CHAT_ROOM_LIST>(count, data, size);
    case 30: return QueryResult<CHAT_REG_NICK>(count, data, size);
    case 31: return QueryResult<CHAT_MSG_SENT>(count, data, size);
    case 32: return QueryResult<CHAT_USER_INFO_CHANGED>(count, data, size);
    case 33: return QueryResult<CHAT_ROOM_ADDED>(count, data, size);
    case 34: return QueryResult<CHAT_INVITE>(count, data, size);
    default: return QueryResult<CHAT_KICKOUT>(count, data, size);
  }
}

template <class T>
void TryTable(const CCommand<>& reply) {
  try {
    const Npp_Table<T> table(reply);
    for (const T& r : table) (void)r.dump();
  } catch (const SOCKETSERVER::CException&) {
  }
}

double SomePips(int id) { return id % 3 ? 0.0001 * id : 0.0; }

// A payload as the connection hands it on, read by the factory, then by
// every packed reader (each refuses the replies of other kinds).
void OwnReply(const std::uint8_t* data, std::size_t size) {
  CIOBufferHolder payload(new CIOBuffer);
  payload->AddData(data, static_cast<std::uint32_t>(size));
  const std::unique_ptr<CCommand<>> reply(ResponseFactory(payload.get()));
  if (!reply) return;
  TryTable<TICK>(*reply);
  TryTable<BAR>(*reply);
  TryTable<SYS_EVENT>(*reply);
  TryTable<INSTRUMENTS>(*reply);
  TryTable<ORDER_STATUS>(*reply);
  TryTable<QUOTE_STATUS>(*reply);
  TryTable<USER_PROFILE_VALUE>(*reply);
  TryTable<TRADES>(*reply);
}

template <class T>
void FromXml(const XML_Parser::Tag& root) {
  for (int i = 0; i < root.GetChildCount(); ++i) {
    const T record(*root.GetChild(i));
    (void)record.dump();
  }
}

void CacheFile(unsigned which, const std::uint8_t* data, std::size_t size) {
  const std::unique_ptr<XML_Parser::Tag> root(
      XML_Parser::Parser().ParseString(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (!root) return;
  switch (which % 6) {
    case 0: return FromXml<TRADES>(*root);
    case 1: return FromXml<SETTLED>(*root);
    case 2: return FromXml<GTC>(*root);
    case 3: return FromXml<ACCOUNT_STATE>(*root);
    case 4: return FromXml<HISTORY>(*root);
    default: return FromXml<POSITION_REVIEW>(*root);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    // Refused payloads are logged; keep the log out of the fuzzer's way.
    SetLogPath("/dev/null");
    std::cout.rdbuf(nullptr);
    SetPipSizeLookup(&SomePips);
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const unsigned selector = data[0];
  ++data;
  --size;
  switch (selector & 3) {
    case 0:
    case 1: {
      if (size < 4) return 0;
      std::uint32_t count;
      std::memcpy(&count, data, 4);
      QueryResultOf(selector >> 2 | (selector & 1) << 6, count, data + 4, size - 4);
      break;
    }
    case 2: OwnReply(data, size); break;
    default: CacheFile(selector >> 2, data, size); break;
  }
  return 0;
}
