#pragma once
// The dealer's answers to chart requests: bars made of the ticks of the
// instrument's market walk (dealer_walk.h), so that every request over the
// same range gets the same bars whenever it comes, a longer period's bar is
// the union of the shorter ones inside it, the bar holding the current time
// is the one being built and ends at the live price, and a test that moves
// the dealer's clock sees new bars appear at the period's boundaries. Tests
// may answer instead (Dealer::SetChartHandler).
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "data/query_response.h"
#include "tools/corvant-dealer/server/dealer_walk.h"

namespace dealer {

// What a chart request asks: dates are OLE automation dates, 0 for none.
struct ChartRequest {
  std::int32_t instrument = 0;
  std::int32_t period = 0;  // minutes; 0 ticks
  std::int32_t count = 0;   // bars; 0 the dealer's default
  double from = 0;
  double to = 0;
};

// Bars newest first, as they go in the reply; nullopt leaves the request
// to the generated bars.
using ChartHandler = std::function<std::optional<std::vector<QueryResponse::BAR>>(const ChartRequest&)>;

// The dealer's default bar count and the most bars one reply carries.
inline constexpr int kDefaultChartBars = 560;
inline constexpr int kMaxChartBars = 20000;

// The bars of the request at `nowMs` (milliseconds since the Unix epoch):
// one bar per period (ticks: per 5 seconds) whose time lies in [from, to]
// (to 0: now; from 0: the `count` bars up to then, the default count when
// 0), at most kMaxChartBars of the newest. Each bar is the bids of the
// walk's ticks in its period up to now; a period without ticks (the
// market's weekend, Friday 22:00 to Sunday 22:00 UTC) has no bar.
std::vector<QueryResponse::BAR> GenerateChartBars(const ChartRequest& request, const MarketWalk& walk,
                                                  std::int64_t nowMs);

}  // namespace dealer
