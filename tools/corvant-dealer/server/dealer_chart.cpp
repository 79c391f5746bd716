#include "tools/corvant-dealer/server/dealer_chart.h"

#include <algorithm>
#include <cmath>

namespace dealer {

namespace {

constexpr double kOleUnixEpoch = 25569.0;  // 1970-01-01 as an OLE date
constexpr std::int64_t kTickSpacing = 5;   // seconds between the bars of a tick chart

std::int64_t Seconds(double ole) { return std::llround((ole - kOleUnixEpoch) * 86400.0); }
double Ole(std::int64_t seconds) { return kOleUnixEpoch + static_cast<double>(seconds) / 86400.0; }

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

double Price(double base, std::int64_t k, std::int32_t instrument) {
  const double wave = 0.002 * std::sin(static_cast<double>(k) * 0.37 + instrument);
  return std::round(base * (1 + wave) * 100000.0) / 100000.0;
}

}  // namespace

std::vector<QueryResponse::BAR> GenerateChartBars(const ChartRequest& request, double basePrice, double now) {
  const std::int64_t p = request.period > 0 ? std::int64_t{request.period} * 60 : kTickSpacing;
  const double base = basePrice > 0 ? basePrice : 1.0;
  const std::int64_t nowBar = FloorDiv(Seconds(now), p);
  const std::int64_t last = request.to != 0 ? std::min(nowBar, FloorDiv(Seconds(request.to), p)) : nowBar;
  const std::int64_t wanted = request.count > 0 ? request.count : kDefaultChartBars;
  std::int64_t first = request.from != 0 ? -FloorDiv(-Seconds(request.from), p) : last - wanted + 1;
  if (request.from != 0 && request.count > 0) first = std::max(first, last - wanted + 1);
  first = std::max(first, last - kMaxChartBars + 1);

  std::vector<QueryResponse::BAR> bars;
  for (std::int64_t k = last; k >= first; --k) {
    QueryResponse::BAR bar;
    bar.Time = OleDateTime(Ole(k * p));
    bar.Open = Price(base, k, request.instrument);
    bar.Close = Price(base, k + 1, request.instrument);
    const double margin = std::round(base * 50.0) / 100000.0;
    bar.Hi = std::max(bar.Open, bar.Close) + margin;
    bar.Lo = std::min(bar.Open, bar.Close) - margin;
    bar.Vol = static_cast<int>(10 + (k % 40 + 40) % 40);
    bars.push_back(bar);
  }
  return bars;
}

}  // namespace dealer
