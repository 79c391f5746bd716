#pragma once
// The market and order records: instruments, rates, bars and server events
// (packed blocks of their replies), the small stream-form replies (daily
// high/low, server time, the trade of an order) and the order and quote
// results.
//
// A packed reader takes a pointer to the block inside the reply; a null
// pointer gives the empty record. The types whose table is built from a
// reply of their own kind (not a numbered-query result) say so with
// readReply, which appends the reply's records in payload order.
#include <cstdint>
#include <deque>
#include <string>

#include "data/record_macros.h"
#include "foundation/ole_date_time.h"
#include "protocol/command.h"
#include "protocol/wire_records.h"

namespace QueryResponse {

// One instrument of the cmdInstruments reply.
struct INSTRUMENTS {
  int INSTRUMENT_ID = 0;
  std::string NAME;
  double PIPS = 0;  // the price of one point
  int IMM = 0;
  double INTEREST = 0;
  int PLID = 0;     // the instrument its profit is converted through
  double MARGIN = 0;
  int COMM = 0;
  int PLINV = 0;    // 1: invert the profit
  bool IS_FOURBYTE_RATE = false;

  INSTRUMENTS() = default;
  // The name is read up to its NUL or the end of its 20 bytes, whichever
  // comes first.
  explicit INSTRUMENTS(const InstrumentWireRecord* packed);
  InstrumentWireRecord toWire() const;
  std::string dump() const;
  static void readReply(const CCommand<>& reply, std::deque<INSTRUMENTS>& out);
};

// One rate. The prices are points times the pip size of the instrument.
struct TICK {
  int InstrumentId = 0;
  OleDateTime Time;
  double Bid = 0;
  double Ask = 0;

  TICK() = default;
  // With the pip size of the instrument list (SetPipSizeLookup).
  explicit TICK(const ShortTickRecord* packed);
  explicit TICK(const LongTickRecord* packed);
  TICK(const ShortTickRecord* packed, double pips);
  TICK(const LongTickRecord* packed, double pips);
  std::string dump() const;
  // cmdRates and cmdGetRate: the short ticks, then the long ones.
  static void readReply(const CCommand<>& reply, std::deque<TICK>& out);
};

// The pip size of an instrument id; the rates readers ask it for every
// tick. The instrument list installs its lookup at start-up; until then
// every pip size is 0.
using PipSizeLookup = double (*)(int instrumentId);
void SetPipSizeLookup(PipSizeLookup lookup);
double PipSizeOf(int instrumentId);

// One bar of the cmdChart reply: prices are the packed integers divided by
// the reply's price divisor.
struct BAR {
  OleDateTime Time;
  double Open = 0;
  double Close = 0;
  double Hi = 0;
  double Lo = 0;
  int Vol = 0;

  BAR() = default;
  // A null block or a divisor of 0 gives the empty bar.
  BAR(const ShortBarRecord* packed, double divisor);
  BAR(const LongBarRecord* packed, double divisor);
  std::string dump() const;
  // Refuses (SOCKETSERVER::CException) a reply whose bar count needs more
  // bytes than it carries.
  static void readReply(const CCommand<>& reply, std::deque<BAR>& out);
};

// One server event of the cmdSysEvents push.
struct SYS_EVENT {
  int Id = 0;        // the event record's own number
  int Account = 0;
  int eventid = 0;   // the event kind the system-event task acts on
  OleDateTime Time;
  int refid = 0;     // the object the event concerns (a news id, a chat room ...)

  SYS_EVENT() = default;
  explicit SYS_EVENT(const SysEventRecord* packed);
  SysEventRecord toWire() const;
  std::string dump() const;
  static void readReply(const CCommand<>& reply, std::deque<SYS_EVENT>& out);
};

// The cmdOrder reply.
struct ORDER_STATUS {
  int OrderId = 0;
  double Price = 0;
  int Status = 0;  // the 16-bit wire status, sign-extended

  ORDER_STATUS() = default;
  explicit ORDER_STATUS(const OrderStatusRecord* packed);
  OrderStatusRecord toWire() const;
  std::string dump() const;
  static void readReply(const CCommand<>& reply, std::deque<ORDER_STATUS>& out);
};

// The cmdQuote reply.
struct QUOTE_STATUS {
  int QuoteId = 0;
  double Bid = 0;
  double Ask = 0;
  int Status = 0;

  QUOTE_STATUS() = default;
  explicit QUOTE_STATUS(const QuoteStatusRecord* packed);
  QuoteStatusRecord toWire() const;
  std::string dump() const;
  static void readReply(const CCommand<>& reply, std::deque<QUOTE_STATUS>& out);
};

// The day's high and low of one instrument, query 3000.
struct DAILY_HILO {
  int InstrumentId = 0;
  double High = 0;
  double Low = 0;

  QUERY_RESPONSE_STREAM_RECORD(DAILY_HILO);
  std::string dump() const;
};

// The server's current date and time, query 3002.
struct SYS_TIME {
  OleDateTime Time;

  QUERY_RESPONSE_STREAM_RECORD(SYS_TIME);
  std::string dump() const;
};

// The trade an order opened, query 3004.
struct TRADEID4ORDERID {
  int OrderId = 0;
  int TradeId = 0;

  QUERY_RESPONSE_STREAM_RECORD(TRADEID4ORDERID);
  std::string dump() const;
};

// Eight bytes taken as a little-endian IEEE-754 double: the reader of every
// single-value reply.
double ReadDoubleRecord(CIOBuffer& buffer);

// The server's one-number answer to a request. The single-value replies
// have no dump; their tables hold one such record each.
struct DoubleResult {
  double Value = 0;

  DoubleResult() = default;
  explicit DoubleResult(CIOBuffer& buffer) : Value(ReadDoubleRecord(buffer)) {}
  explicit DoubleResult(double value) : Value(value) {}
  bool write(CIOBuffer& buffer) const { return buffer.AddData(Value); }
  static std::uint32_t minWireSize() { return 8; }
};

struct ORDER_CONFIRM : DoubleResult {  // query 89
  using DoubleResult::DoubleResult;
  static double read(CIOBuffer& buffer) { return ReadDoubleRecord(buffer); }
};
struct QUOTE_CONFIRM : DoubleResult {  // query 111
  using DoubleResult::DoubleResult;
};
struct GTC_CANCEL : DoubleResult {  // query 121
  using DoubleResult::DoubleResult;
};
struct SLTRAIL_CHANGE : DoubleResult {  // query 124
  using DoubleResult::DoubleResult;
};
struct SLACT_CHANGE : DoubleResult {  // query 129
  using DoubleResult::DoubleResult;
};
struct GTC_CHANGE : DoubleResult {  // query 131
  using DoubleResult::DoubleResult;
};

}  // namespace QueryResponse
