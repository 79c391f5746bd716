#pragma once
// The server's side of the record readers: typed tables written into the
// replies the terminal reads them from. The local dealing server answers
// numbered queries, charts, rates and events with these, so what it sends
// is by construction what the readers expect.
#include <cstdint>
#include <memory>

#include "data/npp_table.h"
#include "data/query_response.h"
#include "protocol/response_commands.h"

// A numbered-query result (cmdTransparent or cmdTransparentBlob) holding the
// table's records in stream form. A record without fields still takes one
// (zero) byte: the reader makes no records from a reply without bytes, nor
// more records than the block has bytes. False when a record cannot be
// written (the reply is then left as it was).
template <class T>
bool WriteQueryResult(const Npp_Table<T>& table, QueryResultCommand& reply) {
  CIOBufferHolder block(new CIOBuffer);
  for (const T& record : table) {
    if (!record.write(*block)) return false;
    if (T::minWireSize() == 0 && !block->AddByte(0)) return false;
  }
  reply.SetRecords(table.size(), block->GetBuffer(), block->GetUsed());
  return true;
}

// A new numbered-query reply (status 0) with the table's records.
template <class T>
CCommand<ctResponse, cmdTransparent>* MakeQueryReply(const Npp_Table<T>& table, std::uint32_t requestId) {
  auto reply = std::make_unique<CCommand<ctResponse, cmdTransparent>>();
  reply->SetRequestId(requestId);
  if (!WriteQueryResult(table, *reply)) return nullptr;
  return reply.release();
}

// A chart reply: the bars packed with prices times the divisor (rounded to
// the nearest integer), 26-byte bars when longBars is set, else 18-byte
// ones. False when the divisor is 0 or a price or volume does not fit its
// packed field (the reply is then left as it was).
bool WriteChartReply(const Npp_Table<QueryResponse::BAR>& bars, std::uint32_t divisor, bool longBars,
                     CCommand<ctResponse, cmdChart>& reply);

// A rates reply: bid and ask as points of the instrument's pip size (the
// given lookup), each tick in the short form when its points fit (bid below
// 65536, spread below 256), else in the long form; the reader gives the
// short ticks first. False when an instrument
// id does not fit a byte, a pip size is not positive, the points do not fit
// the long form or either form would hold more than 255 ticks.
bool WriteRatesReply(const Npp_Table<QueryResponse::TICK>& ticks, QueryResponse::PipSizeLookup pips,
                     RatesCommand& reply);

void WriteSysEventsReply(const Npp_Table<QueryResponse::SYS_EVENT>& events, CCommand<ctResponse, cmdSysEvents>& reply);
void WriteInstrumentsReply(const Npp_Table<QueryResponse::INSTRUMENTS>& instruments,
                           CCommand<ctResponse, cmdInstruments>& reply);
