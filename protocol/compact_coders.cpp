/*
 * Converts prices to whole points and back for the compact tick and bar records, and instruments
 * to and from their packed form. A tick or bar coder holds one set of values at a time: SetValues
 * or a read fills it, and a write turns it into a record. Both writes go through FitsRound, which
 * rounds a scaled price and rejects what its field cannot hold. Output records are filled only
 * after every check has passed, so a failed write leaves them as they were.
 */
#include "protocol/compact_coders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/text/text.h"

std::int64_t RoundHalfUp(double x) {
  // Testing the fraction by itself avoids adding 0.5 to x, a sum that would round
  // 0.49999999999999994 up to 1. The caller must make sure the result fits an int64.
  const double whole = std::trunc(x);
  return static_cast<std::int64_t>(whole) + (x - whole >= 0.5 ? 1 : 0);
}

namespace {

// Products beyond this are outside every field and outside what an int64
// conversion may safely take.
constexpr double kLargest = 9.0e15;

bool FitsRound(double x, std::int64_t limit, std::int64_t& out) {
  // This must precede the rounding, since converting a NaN, an infinity or an oversized double to
  // an integer is undefined.
  if (!std::isfinite(x) || std::fabs(x) > kLargest) return false;
  out = RoundHalfUp(x);
  return out >= 0 && out <= limit;
}

}  // namespace

PackedInstrumentRecord PackInstrument(const InstrumentRecord& in) {
  PackedInstrumentRecord out;
  // Zeroing the record supplies the NUL padding behind a short name.
  std::memset(&out, 0, sizeof out);
  out.id = in.id;
  const std::string name = platform::text::ToCp1251(in.name);
  std::memcpy(out.name, name.data(), std::min(name.size(), sizeof out.name));
  out.pips = in.pips;
  out.imm = in.imm;
  out.interest = in.interest;
  out.plId = in.plId;
  out.margin = in.margin;
  out.comm = in.comm;
  out.plInv = in.plInv;
  out.isFourByteRate = in.isFourByteRate;
  return out;
}

InstrumentRecord UnpackInstrument(const PackedInstrumentRecord& in) {
  InstrumentRecord out;
  out.id = in.id;
  // A name of 20 bytes has no terminator, so the search for one stops at the field's end.
  out.name = platform::text::FromCp1251(std::string_view(in.name, strnlen(in.name, sizeof in.name)));
  out.pips = in.pips;
  out.imm = in.imm;
  out.interest = in.interest;
  out.plId = in.plId;
  out.margin = in.margin;
  out.comm = in.comm;
  out.plInv = in.plInv;
  out.isFourByteRate = in.isFourByteRate;
  return out;
}

// --- ticks ---

TickCoder::TickCoder(const InstrumentRecord& instrument) {
  // Written as a negated comparison so that a NaN pip size is refused too.
  if (instrument.id <= 0 || !(instrument.pips > 0))
    throw std::invalid_argument("TickCoder: the instrument needs an id and a pip size above 0");
  const double inverse = 1.0 / instrument.pips;
  // Keeps the rounded inverse within an int32, and also catches an inverse that overflowed to
  // infinity. A pip size of 0.0001 gives the multiplier 10000.
  if (!(inverse < 2147483647.0)) throw std::invalid_argument("TickCoder: pip size too small");
  m_instrumentId = instrument.id;
  m_multiplier = static_cast<std::int32_t>(RoundHalfUp(inverse));
}

bool TickCoder::SetValues(std::int32_t instrumentId, double time, double bid, double ask, std::int32_t multiplier) {
  // An id of 0 means none is set yet, so the first call fixes the instrument for later ones.
  if (m_instrumentId != 0 && m_instrumentId != instrumentId) return false;
  m_instrumentId = instrumentId;
  m_time = time;
  m_bid = bid;
  m_ask = ask;
  if (m_multiplier == 0) m_multiplier = multiplier;
  return true;
}

bool TickCoder::IsValid() const {
  return m_instrumentId <= 255 && m_multiplier >= 1 && m_bid != 0 && m_ask != 0;
}

// The spread is rounded from the price difference, not from two rounded prices. With multiplier
// 10000, bid 1.2345 and ask 1.2347 give 12345 and 2. On failure bid may already be written, so
// callers use the results only when this returns true.
bool TickCoder::Points(std::int64_t& bid, std::int64_t& spread) const {
  if (!IsValid()) return false;
  if (!FitsRound(m_multiplier * m_bid, UINT32_MAX, bid)) return false;
  return FitsRound((m_ask - m_bid) * m_multiplier, UINT32_MAX, spread);
}

bool TickCoder::WriteShort(ShortTickRecord& out) const {
  std::int64_t bid = 0, spread = 0;
  // These limits lie inside the 16-bit and 8-bit fields, so the casts below lose nothing. At
  // multiplier 1000 a bid of 150.25 is 150250 points and needs the long form.
  if (!Points(bid, spread) || bid >= 65001 || spread >= 256) return false;
  out.instrumentId = static_cast<std::uint8_t>(m_instrumentId);
  out.time = m_time;
  out.bidPoints = static_cast<std::uint16_t>(bid);
  out.spreadPoints = static_cast<std::uint8_t>(spread);
  return true;
}

bool TickCoder::WriteLong(LongTickRecord& out) const {
  std::int64_t bid = 0, spread = 0;
  if (!Points(bid, spread) || spread >= 65001) return false;
  out.instrumentId = static_cast<std::uint8_t>(m_instrumentId);
  out.time = m_time;
  out.bidPoints = static_cast<std::uint32_t>(bid);
  out.spreadPoints = static_cast<std::uint16_t>(spread);
  return true;
}

// Callers check that the multiplier is at least 1 before dividing here. The 64-bit sum cannot wrap
// even for the largest long-form bid and spread.
void TickCoder::SetFromPoints(double time, std::uint64_t bid, std::uint64_t spread) {
  m_time = time;
  m_bid = static_cast<double>(bid) / m_multiplier;
  m_ask = static_cast<double>(bid + spread) / m_multiplier;
}

bool TickCoder::ReadShort(const ShortTickRecord& in) {
  // Checked before anything is stored, so a refused tick leaves the previous values in place.
  if (in.instrumentId != m_instrumentId || m_multiplier < 1) return false;
  SetFromPoints(in.time, in.bidPoints, in.spreadPoints);
  return true;
}

bool TickCoder::ReadLong(const LongTickRecord& in) {
  if (in.instrumentId != m_instrumentId || m_multiplier < 1) return false;
  SetFromPoints(in.time, in.bidPoints, in.spreadPoints);
  return true;
}

// --- bars ---

BarCoder::BarCoder(std::int32_t multiplier) : m_multiplier(multiplier) {
  // Read divides by the multiplier, which is never changed after construction.
  if (multiplier == 0) throw std::invalid_argument("BarCoder: the multiplier must not be 0");
}

void BarCoder::SetValues(double time, double open, double close, double high, double low, std::int32_t volume) {
  m_time = time;
  m_open = open;
  m_close = close;
  m_high = high;
  m_low = low;
  m_volume = volume;
}

bool BarCoder::IsValid() const {
  return m_multiplier != 0 && m_open != 0 && m_close != 0 && m_high != 0 && m_low != 0;
}

bool BarCoder::Prices(std::int64_t limit, std::int64_t out[4]) const {
  if (!IsValid() || m_volume < 0 || m_volume > UINT16_MAX) return false;
  // The order open, close, high, low is the one Write relies on when it picks results by index.
  const double prices[4] = {m_open, m_close, m_high, m_low};
  for (int i = 0; i < 4; ++i)
    if (!FitsRound(m_multiplier * prices[i], limit, out[i])) return false;
  return true;
}

template <typename Record>
bool BarCoder::Write(Record& out) const {
  using Price = decltype(Record::open);
  std::int64_t p[4];
  // The limit follows the record's own price type, so one body serves both widths. At multiplier
  // 10000 a price of 7 becomes 70000, too large for 16 bits, and only the long form takes it.
  if (!Prices(std::numeric_limits<Price>::max(), p)) return false;
  out.time = m_time;
  out.open = static_cast<Price>(p[0]);
  out.close = static_cast<Price>(p[1]);
  out.high = static_cast<Price>(p[2]);
  out.low = static_cast<Price>(p[3]);
  out.volume = static_cast<std::uint16_t>(m_volume);
  return true;
}

template <typename Record>
void BarCoder::Read(const Record& in) {
  // Converted to double first, because integer division would turn 12345 / 10000 into 1.
  SetValues(in.time, double(in.open) / m_multiplier, double(in.close) / m_multiplier, double(in.high) / m_multiplier,
            double(in.low) / m_multiplier, in.volume);
}

// The templates are defined in this source file, so these four wrappers are what other files can
// call.
bool BarCoder::WriteShort(ShortBarRecord& out) const { return Write(out); }
bool BarCoder::WriteLong(LongBarRecord& out) const { return Write(out); }
void BarCoder::ReadShort(const ShortBarRecord& in) { Read(in); }
void BarCoder::ReadLong(const LongBarRecord& in) { Read(in); }
