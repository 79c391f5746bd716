#pragma once
// The demo market's prices: one seeded random walk per instrument, a fixed
// function of the time, so that whoever asks at whatever moment gets the
// same price for the same instant.
//
// Down to the minute the walk's log-price is built by midpoint displacement
// (trends, busy and quiet days, the market closed from Friday 22:00 to
// Sunday 22:00 UTC and opening the week with a gap). Inside a minute it goes
// on at tick resolution: a bridge from the minute's open to the next
// minute's open through the minute's own high and low, one tick per tick
// step. The live rates carry these ticks and the chart bars are made of
// them, so a bar built from the pushed ticks equals the bar served for that
// period afterwards, and the bar being built ends at the live price.
//
// The walk is pinned once: the tick in force at the pin time has the pinned
// price, and every other tick is that price scaled by the walk's move. Not
// thread-safe (the dealer calls it under its own lock).
#include <cstdint>
#include <vector>

namespace dealer {

// The ticks of a stretch of time as one bar: open, high, low and close;
// `any` is false when no tick fell in it (the market was closed).
struct TickSpan {
  bool any = false;
  double open = 0;
  double high = 0;
  double low = 0;
  double close = 0;
};

// The finest tick step of a market (milliseconds): rates pushed more often
// cannot all be new.
inline constexpr int kFinestTickMs = 250;

// The tick step (milliseconds) of a market whose rates are pushed every
// `pushEveryMs` (0: not by themselves): 250 ms for pushes that often or
// more often, else the push interval rounded up to a divisor of a minute,
// at most 15 s, so that every pushed tick is a tick of the walk.
int TickStepFor(int pushEveryMs);

// Whether the market trades in that minute (minutes since the Unix epoch).
bool MarketOpen(std::int64_t minute);

// An OLE automation date as milliseconds since the Unix epoch (rounded),
// and back.
std::int64_t OleToUnixMs(double ole);
double UnixMsToOle(std::int64_t ms);

class MarketWalk {
 public:
  // `pips`: the instrument's price step, to which every price is rounded;
  // `tickMs`: the tick step, a divisor of a minute from 250 to 15000.
  MarketWalk(std::int32_t instrument, double pips, int tickMs);

  // Pins the walk: the bid of the tick in force at `ms` (milliseconds since
  // the Unix epoch) becomes `bid`, the ask keeps `spread` above the bid.
  void Pin(double bid, double spread, std::int64_t ms);
  bool Pinned() const { return m_pinned; }
  int TickMs() const { return m_tickMs; }

  // The bid and ask of the tick in force at `ms`: the last tick at or
  // before it (while the market is closed, its last price).
  double Bid(std::int64_t ms) const;
  double Ask(std::int64_t ms) const;
  // The ask that goes with a bid of the walk: the bid and the spread.
  double AskOf(double bid) const;
  // The bids of the ticks at times in [fromMs, toMs], while the market is
  // open, as one bar.
  TickSpan Span(std::int64_t fromMs, std::int64_t toMs) const;

 private:
  // A minute's way from its open to the next minute's open: its high and
  // low and the ticks that reach them.
  struct MinuteShape {
    double high = 0;
    double low = 0;
    int highAt = 0;
    int lowAt = 0;
    double stepSigma = 0;  // of one tick step's move
  };

  double MinuteSigma(std::int64_t path) const;
  MinuteShape Shape(std::int64_t path, double open, double next) const;
  // The walk's values at the ticks of one minute (of path time `path`),
  // from its open; cached for the minute asked last.
  const std::vector<double>& MinuteTicks(std::int64_t path, double open, double next) const;
  // The walk's value at path minute `path`.
  double At(std::int64_t path) const;
  // The walk's value at tick `tick` (tick steps since the Unix epoch).
  double TickValue(std::int64_t tick) const;
  double PriceOf(double x) const;

  std::uint64_t m_seed;
  double m_minuteSigma;  // of the log-price's move over a trading minute, before the day's regime
  double m_scale;        // 1 / pips
  int m_tickMs;
  int m_ticksPerMinute;
  bool m_pinned = false;
  double m_bid = 1.0;    // the pinned bid
  double m_spread = 0;
  double m_pinValue = 0;  // the walk's value at the pin
  mutable std::int64_t m_cachedPath = 0;
  mutable bool m_cacheValid = false;
  mutable std::vector<double> m_cachedTicks;
};

}  // namespace dealer
