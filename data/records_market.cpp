/*
 * Turns market and order replies into plain records, turns some of these back into wire structs,
 * and prints records as text. A packed reply enters through readReply, which checks its class with
 * ReplyAs and then appends one record per wire block to the caller's deque; the stream-form
 * records are described by field tables instead. Tick prices depend on one process-wide pip size
 * function, so a lookup has to be installed before ticks are built without an explicit pip size,
 * or their prices come out as 0.
 */
#include "data/records_market.h"

#include <atomic>
#include <cstring>

#include "data/record_fields.h"
#include "data/reply_errors.h"
#include "protocol/response_commands.h"

namespace QueryResponse {
namespace {

using detail::DumpDate;
using detail::Field;
using platform::text::FormatC;

// The table goes both to the stream-record macro and to DumpFields, so an edit here reaches the
// wire form and the dump together.
constexpr Field<DAILY_HILO> kDailyHiLoFields[] = {
    {"InstrumentId", &DAILY_HILO::InstrumentId},
    {"High", &DAILY_HILO::High},
    {"Low", &DAILY_HILO::Low},
};
constexpr Field<SYS_TIME> kSysTimeFields[] = {{"Time", &SYS_TIME::Time}};
constexpr Field<TRADEID4ORDERID> kTradeIdFields[] = {
    {"OrderId", &TRADEID4ORDERID::OrderId},
    {"TradeId", &TRADEID4ORDERID::TradeId},
};

double NoPipSize(int) { return 0; }
// Atomic because the lookup may be replaced while another thread prices ticks. It never holds
// null: it starts at NoPipSize and SetPipSizeLookup swaps a null argument for the same function,
// so PipSizeOf can call it unchecked.
std::atomic<PipSizeLookup> g_pipSizeLookup{&NoPipSize};

template <class Reply>
const Reply& ReplyAs(const CCommand<>& reply, const char* expected) {
  // The pointer form of the cast gives null on a mismatch, where the reference form would throw
  // std::bad_cast and slip past callers that handle only CException.
  const auto* typed = dynamic_cast<const Reply*>(&reply);
  if (!typed) detail::ThrowUnexpectedReply(reply, expected);
  return *typed;
}

// Bid and ask from points; the ask's points are summed in 32 bits.
void SetPrices(TICK& tick, std::uint32_t bidPoints, std::uint32_t spreadPoints, double pips) {
  tick.Bid = bidPoints * pips;
  // The cast keeps the sum modulo 2^32 before it becomes a double. With bidPoints 12345 and pips
  // 0.0001, a spread of 3 gives 1.2348; a spread of 4294967295, which is what -1 becomes in this
  // parameter, wraps to 12344 points and gives 1.2344.
  tick.Ask = static_cast<std::uint32_t>(bidPoints + spreadPoints) * pips;
}

// Dereferences packed at once; both calling constructors test for null first.
template <class Packed>
void ReadTick(TICK& tick, const Packed* packed, double pips) {
  tick.InstrumentId = packed->instrumentId;
  tick.Time = OleDateTime(packed->time);
  SetPrices(tick, packed->bidPoints, packed->spreadPoints, pips);
}

template <class Packed>
void ReadBar(BAR& bar, const Packed* packed, double divisor) {
  // Leaving early keeps the member defaults, so a divisor of 0 yields zero prices and not
  // infinities.
  if (!packed || divisor == 0) return;
  bar.Time = OleDateTime(packed->time);
  bar.Open = packed->open / divisor;
  bar.Close = packed->close / divisor;
  bar.Hi = packed->high / divisor;
  bar.Lo = packed->low / divisor;
  bar.Vol = packed->volume;
}

// Does no bounds check of its own: BAR::readReply must have compared count with the byte length.
// The stride is sizeof(Packed) while that check uses GetBarWidth, so the two have to agree. With a
// divisor of 0 it still appends count bars, all empty.
template <class Packed>
void ReadBars(const std::uint8_t* bytes, std::uint32_t count, double divisor, std::deque<BAR>& out) {
  for (std::uint32_t i = 0; i < count; ++i)
    out.emplace_back(reinterpret_cast<const Packed*>(bytes + std::size_t{i} * sizeof(Packed)), divisor);
}

}  // namespace

QUERY_RESPONSE_DEFINE_STREAM_RECORD(DAILY_HILO, kDailyHiLoFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(SYS_TIME, kSysTimeFields)
QUERY_RESPONSE_DEFINE_STREAM_RECORD(TRADEID4ORDERID, kTradeIdFields)

std::string DAILY_HILO::dump() const { return detail::DumpFields<DAILY_HILO>(*this, kDailyHiLoFields); }
std::string SYS_TIME::dump() const { return detail::DumpFields<SYS_TIME>(*this, kSysTimeFields); }
std::string TRADEID4ORDERID::dump() const { return detail::DumpFields<TRADEID4ORDERID>(*this, kTradeIdFields); }

double ReadDoubleRecord(CIOBuffer& buffer) {
  // Has no initial value, so the result rests on GetData filling it or throwing when bytes run
  // short.
  double value;
  buffer.GetData(value);
  return value;
}

// --- instruments ---

INSTRUMENTS::INSTRUMENTS(const InstrumentWireRecord* packed) {
  if (!packed) return;
  INSTRUMENT_ID = packed->instrumentId;
  NAME = platform::text::FromCp1251(std::string_view(packed->name, strnlen(packed->name, sizeof packed->name)));
  PIPS = packed->pips;
  IMM = packed->imm;
  INTEREST = packed->interest;
  PLID = packed->plId;
  MARGIN = packed->margin;
  COMM = packed->comm;
  PLINV = packed->plInv;
  // Any nonzero flag reads as true and toWire writes it as 1, so a wire value of 2 does not
  // survive a round trip.
  IS_FOURBYTE_RATE = packed->isFourByteRate != 0;
}

InstrumentWireRecord INSTRUMENTS::toWire() const {
  // Zeroing the whole struct is what puts the NUL and the padding after the name, since the memcpy
  // below copies only the text's own bytes.
  InstrumentWireRecord w{};
  w.instrumentId = INSTRUMENT_ID;
  // Cut to 19 bytes so that the NUL is always inside the field.
  const std::string name = platform::text::ToCp1251(NAME).substr(0, sizeof w.name - 1);
  std::memcpy(w.name, name.data(), name.size());
  w.pips = PIPS;
  w.imm = IMM;
  w.interest = INTEREST;
  w.plId = PLID;
  w.margin = MARGIN;
  w.comm = COMM;
  w.plInv = PLINV;
  w.isFourByteRate = IS_FOURBYTE_RATE ? 1 : 0;
  return w;
}

std::string INSTRUMENTS::dump() const {
  return FormatC(
      "INSTRUMENT_ID = %d,\tNAME = %s,\tPIPS = %f,\tIMM = %d,\tINTEREST = %f,\tPLID = %d,\tMARGIN = %f,\t"
      "COMM = %d,\tPLINV = %d,\tIS_FOURBYTE_RATE = %d",
      INSTRUMENT_ID, NAME.c_str(), PIPS, IMM, INTEREST, PLID, MARGIN, COMM, PLINV, IS_FOURBYTE_RATE ? 1 : 0);
}

void INSTRUMENTS::readReply(const CCommand<>& reply, std::deque<INSTRUMENTS>& out) {
  const auto& r = ReplyAs<CCommand<ctResponse, cmdInstruments>>(reply, "INSTRUMENTS records");
  // The pointer is needed only during construction; the new record keeps its own values.
  for (const InstrumentWireRecord& w : r.Instruments()) out.emplace_back(&w);
}

// --- rates ---

void SetPipSizeLookup(PipSizeLookup lookup) { g_pipSizeLookup.store(lookup ? lookup : &NoPipSize); }
// A relaxed load gets the old or the new function whole but orders no other memory, so data the
// lookup reads must be made visible to this thread by other means.
double PipSizeOf(int instrumentId) { return g_pipSizeLookup.load(std::memory_order_relaxed)(instrumentId); }

// The pip size is worked out before the other constructor runs its null check, so null has to be
// tested here too.
TICK::TICK(const ShortTickRecord* packed) : TICK(packed, packed ? PipSizeOf(packed->instrumentId) : 0) {}
TICK::TICK(const LongTickRecord* packed) : TICK(packed, packed ? PipSizeOf(packed->instrumentId) : 0) {}

TICK::TICK(const ShortTickRecord* packed, double pips) {
  if (packed) ReadTick(*this, packed, pips);
}

TICK::TICK(const LongTickRecord* packed, double pips) {
  if (packed) ReadTick(*this, packed, pips);
}

std::string TICK::dump() const {
  return FormatC("InstrumentId=%d  Ask=%f Bid=%f Time= %s", InstrumentId, Ask, Bid, DumpDate(Time).c_str());
}

void TICK::readReply(const CCommand<>& reply, std::deque<TICK>& out) {
  const auto& r = ReplyAs<RatesCommand>(reply, "TICK records");
  // Each tick asks the lookup for its own instrument, so one reply may mix instruments with
  // different pip sizes.
  for (const ShortTickRecord& t : r.ShortTicks()) out.emplace_back(&t);
  for (const LongTickRecord& t : r.LongTicks()) out.emplace_back(&t);
}

// --- bars ---

BAR::BAR(const ShortBarRecord* packed, double divisor) { ReadBar(*this, packed, divisor); }
BAR::BAR(const LongBarRecord* packed, double divisor) { ReadBar(*this, packed, divisor); }

std::string BAR::dump() const {
  // Two decimals shorten finer prices: 1.2345 prints as 1.23.
  return FormatC("Time - %s; Open=%.2f; Close=%.2f; Hi=%.2f; Lo=%.2f; Vol=%d", DumpDate(Time).c_str(), Open, Close,
                 Hi, Lo, Vol);
}

void BAR::readReply(const CCommand<>& reply, std::deque<BAR>& out) {
  const auto& r = ReplyAs<CCommand<ctResponse, cmdChart>>(reply, "BAR records");
  const std::uint32_t count = r.GetBarCount();
  // The product is taken in 64 bits because in 32 a count of 1073741824 with a width of 4 would
  // wrap to 0 and pass. It must come before ReadBars, which trusts the count.
  if (std::uint64_t{count} * r.GetBarWidth() > r.GetByteLength()) detail::ThrowNotEnoughData();
  const double divisor = r.GetPriceDivisor();
  if (r.HasLongBars())
    ReadBars<LongBarRecord>(r.GetBytes(), count, divisor, out);
  else
    ReadBars<ShortBarRecord>(r.GetBytes(), count, divisor, out);
}

// --- server events ---

SYS_EVENT::SYS_EVENT(const SysEventRecord* packed) {
  if (!packed) return;
  Id = packed->eventRecordId;
  Account = packed->account;
  eventid = packed->eventId;
  Time = OleDateTime(packed->time);
  refid = packed->refId;
}

// Filled by position, so the order must follow SysEventRecord: the record's own number first, the
// event kind third.
SysEventRecord SYS_EVENT::toWire() const { return {Id, Account, eventid, Time.GetDays(), refid}; }

std::string SYS_EVENT::dump() const {
  return FormatC("Event Id=%d  Account=%d eventid=%d Time= %s refid=%d", Id, Account, eventid, DumpDate(Time).c_str(),
                 refid);
}

void SYS_EVENT::readReply(const CCommand<>& reply, std::deque<SYS_EVENT>& out) {
  const auto& r = ReplyAs<CCommand<ctResponse, cmdSysEvents>>(reply, "SYS_EVENT records");
  for (const SysEventRecord& e : r.Events()) out.emplace_back(&e);
}

// --- order and quote results ---

ORDER_STATUS::ORDER_STATUS(const OrderStatusRecord* packed) {
  if (!packed) return;
  OrderId = packed->orderId;
  Price = packed->price;
  Status = packed->status;
}

OrderStatusRecord ORDER_STATUS::toWire() const {
  // Braces reject an implicit narrowing from int, hence the cast. A Status outside -32768 to 32767
  // changes: 40000 becomes -25536.
  return {OrderId, Price, static_cast<std::int16_t>(Status)};
}

std::string ORDER_STATUS::dump() const {
  return FormatC("OrderId = %d,\t Price = %f,\t Status = %d", OrderId, Price, Status);
}

void ORDER_STATUS::readReply(const CCommand<>& reply, std::deque<ORDER_STATUS>& out) {
  const auto& r = ReplyAs<CCommand<ctResponse, cmdOrder>>(reply, "ORDER_STATUS records");
  // This reply carries a single record, so exactly one entry is appended; the quote reply works
  // the same way.
  out.emplace_back(&r.GetRecord());
}

QUOTE_STATUS::QUOTE_STATUS(const QuoteStatusRecord* packed) {
  if (!packed) return;
  QuoteId = packed->quoteId;
  Bid = packed->bid;
  Ask = packed->ask;
  Status = packed->status;
}

QuoteStatusRecord QUOTE_STATUS::toWire() const { return {QuoteId, Bid, Ask, Status}; }

std::string QUOTE_STATUS::dump() const {
  return FormatC("QuoteId = %d,\t Bid = %f,\t Ask = %f,\t Status = %d", QuoteId, Bid, Ask, Status);
}

void QUOTE_STATUS::readReply(const CCommand<>& reply, std::deque<QUOTE_STATUS>& out) {
  const auto& r = ReplyAs<CCommand<ctResponse, cmdQuote>>(reply, "QUOTE_STATUS records");
  out.emplace_back(&r.GetRecord());
}

}  // namespace QueryResponse
