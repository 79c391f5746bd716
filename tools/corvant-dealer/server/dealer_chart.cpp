/*
 * Turns a chart request into bars by cutting the market walk into periods of equal length. Times
 * become whole period numbers first, so a bar starts on a multiple of its period whatever the
 * request's own dates are. The loop then runs from the newest period back, asks the walk for each
 * span, and stops at the start date or the bar limit.
 */
#include "tools/corvant-dealer/server/dealer_chart.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace dealer {

namespace {

constexpr std::int64_t kTickSpacingMs = 5000;  // between the bars of a tick chart

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ULL;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

}  // namespace

std::vector<QueryResponse::BAR> GenerateChartBars(const ChartRequest& request, const MarketWalk& walk,
                                                  std::int64_t nowMs) {
  const std::int64_t p = request.period > 0 ? std::int64_t{request.period} * 60000 : kTickSpacingMs;
  const std::int64_t nowBar = FloorDiv(nowMs, p);
  const std::int64_t last = request.to != 0 ? std::min(nowBar, FloorDiv(OleToUnixMs(request.to), p)) : nowBar;
  const std::int64_t wanted = request.count > 0 ? request.count : kDefaultChartBars;
  // Rounds up, where `last` rounds down, so a bar that starts before `from` is left out: with
  // one-minute bars a start of 90000 ms gives period 2, at 120000 ms.
  const std::int64_t from =
      request.from != 0 ? -FloorDiv(-OleToUnixMs(request.from), p) : std::numeric_limits<std::int64_t>::min();
  const std::int64_t limit =
      request.from != 0 && request.count <= 0 ? kMaxChartBars : std::min(wanted, std::int64_t{kMaxChartBars});
  const int volumeScale = static_cast<int>(std::max<std::int64_t>(1, std::llround(std::sqrt(static_cast<double>(p) / 60000.0))));

  std::vector<QueryResponse::BAR> bars;
  for (std::int64_t k = last; k >= from && static_cast<std::int64_t>(bars.size()) < limit; --k) {
    const TickSpan span = walk.Span(k * p, std::min((k + 1) * p - 1, nowMs));
    if (!span.any) continue;  // the market was closed
    QueryResponse::BAR bar;
    bar.Time = OleDateTime(UnixMsToOle(k * p));
    // As a chart builds its live bar from the rates: the open and the low
    // from the bids, the high and the close from the asks.
    bar.Open = span.open;
    bar.Hi = walk.AskOf(span.high);
    bar.Lo = span.low;
    bar.Close = walk.AskOf(span.close);
    // The hash depends on period and instrument alone, so a bar keeps its volume from request to
    // request.
    bar.Vol = static_cast<int>(10 + Mix(static_cast<std::uint64_t>(k) * 31 + static_cast<std::uint64_t>(request.instrument)) % 90) *
              volumeScale;
    bars.push_back(bar);
  }
  return bars;
}

}  // namespace dealer
