/*
 * Packs typed tables into the chart, rates, event and instrument replies. Prices become
 * whole-number points, by a divisor for charts and by a pip size for rates, and Points rejects
 * what its target integer cannot hold. The chart and rates writers collect their output in local
 * buffers and fill the reply only when every record has fitted. The event and instrument writers
 * have no failure result and replace the reply's list directly.
 */
#include "data/record_writer.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using QueryResponse::BAR;
using QueryResponse::TICK;

// The nearest integer of a non-negative value that fits Int; false when it
// does not fit (or is not a number).
template <class Int>
bool Points(double value, Int& out) {
  const double r = std::round(value);
  // The negated test also rejects NaN, which fails every comparison. The range check must precede
  // the cast, since converting an out-of-range double is undefined. For 16 bits, 65535.4 rounds to
  // 65535 and passes, while 65535.5 becomes 65536 and fails.
  if (!(r >= 0 && r <= static_cast<double>(std::numeric_limits<Int>::max()))) return false;
  out = static_cast<Int>(r);
  return true;
}

// Price must be exactly the type of the packed price fields, because Points binds a reference to
// them. With divisor 10000, an Open of 1.2345 is stored as 12345. The volume is limited to 16 bits
// in both bar forms. On failure p is only partly filled, and the caller drops it.
template <class Packed, class Price>
bool PackBar(const BAR& bar, double divisor, Packed& p) {
  p.time = bar.Time.GetDays();
  return Points<Price>(bar.Open * divisor, p.open) && Points<Price>(bar.Close * divisor, p.close) &&
         Points<Price>(bar.Hi * divisor, p.high) && Points<Price>(bar.Lo * divisor, p.low) &&
         Points<std::uint16_t>(bar.Vol, p.volume);
}

template <class Packed, class Price>
bool PackBars(const Npp_Table<BAR>& bars, double divisor, std::vector<std::uint8_t>& bytes) {
  bytes.resize(std::size_t{bars.size()} * sizeof(Packed));
  std::size_t at = 0;
  for (const BAR& bar : bars) {
    Packed p{};
    if (!PackBar<Packed, Price>(bar, divisor, p)) return false;
    // Copied as bytes because the buffer is a plain byte vector, not an array of Packed; three
    // 26-byte bars take 78 bytes.
    std::memcpy(bytes.data() + at, &p, sizeof p);
    at += sizeof p;
  }
  return true;
}

}  // namespace

bool WriteChartReply(const Npp_Table<BAR>& bars, std::uint32_t divisor, bool longBars,
                     CCommand<ctResponse, cmdChart>& reply) {
  // A zero divisor would turn every finite price into 0, which Points would accept.
  if (divisor == 0) return false;
  std::vector<std::uint8_t> bytes;
  const bool ok = longBars ? PackBars<LongBarRecord, std::uint32_t>(bars, divisor, bytes)
                           : PackBars<ShortBarRecord, std::uint16_t>(bars, divisor, bytes);
  if (!ok) return false;
  reply.Words() = {0, 0, divisor, longBars ? 1u : 0u, bars.size()};
  reply.SetBytes(std::move(bytes));
  return true;
}

bool WriteRatesReply(const Npp_Table<TICK>& ticks, QueryResponse::PipSizeLookup pips, RatesCommand& reply) {
  std::vector<ShortTickRecord> shortTicks;
  std::vector<LongTickRecord> longTicks;
  for (const TICK& tick : ticks) {
    // An empty lookup yields 0, which the test below rejects like any other pip size that is not
    // positive.
    const double p = pips ? pips(tick.InstrumentId) : 0;
    std::uint32_t bid = 0, ask = 0;
    // The order matters: ask < bid is tested before the subtraction, which is unsigned and would
    // wrap. With a pip size of 0.0001, 1.2345 and 1.2348 give 12345 and 12348, a spread of 3, so
    // the short form is used.
    if (tick.InstrumentId < 0 || tick.InstrumentId > 255 || !(p > 0) || !Points(tick.Bid / p, bid) ||
        !Points(tick.Ask / p, ask) || ask < bid || ask - bid > 0xFFFF)
      return false;
    const auto id = static_cast<std::uint8_t>(tick.InstrumentId);
    const std::uint32_t spread = ask - bid;
    if (bid <= 0xFFFF && spread <= 0xFF)
      shortTicks.push_back({id, tick.Time.GetDays(), static_cast<std::uint16_t>(bid), static_cast<std::uint8_t>(spread)});
    else
      longTicks.push_back({id, tick.Time.GetDays(), bid, static_cast<std::uint16_t>(spread)});
  }
  // Checked before either list is moved, so a refusal leaves the reply unchanged.
  if (shortTicks.size() > 255 || longTicks.size() > 255) return false;
  reply.ShortTicks() = std::move(shortTicks);
  reply.LongTicks() = std::move(longTicks);
  return true;
}

void WriteSysEventsReply(const Npp_Table<QueryResponse::SYS_EVENT>& events, CCommand<ctResponse, cmdSysEvents>& reply) {
  // Cleared first, so a reused reply does not keep its earlier events.
  reply.Events().clear();
  for (const auto& e : events) reply.Events().push_back(e.toWire());
}

void WriteInstrumentsReply(const Npp_Table<QueryResponse::INSTRUMENTS>& instruments,
                           CCommand<ctResponse, cmdInstruments>& reply) {
  reply.Instruments().clear();
  for (const auto& i : instruments) reply.Instruments().push_back(i.toWire());
}
