// The live bar series on the rates road: a rate folded into the last bar, a
// tick chart's new bar (one appended, the oldest dropped), and the merge of
// a two-bar reply at a new bar period, for series of 560 and 50 000 bars.
// Each costs the same whatever the length: nothing is copied per rate.
#include <benchmark/benchmark.h>

#include <vector>

#include "chart/bars/live_bar_series.h"

namespace {

// A series of n one-minute bars ending at minute n - 1 after 1 January 2009.
void Fill(Gpp_LiveBarSeries& series, int n, int period) {
  std::vector<Gpp_Bar> bars(static_cast<std::size_t>(n));
  const std::int32_t start = Gpp_LocalToTime(2009, 1, 1, 0, 0, 0);
  for (int i = 0; i < n; ++i) bars[static_cast<std::size_t>(i)] = Gpp_Bar::fromRate(1.3, 1.3003, start + 60 * i);
  series.assignBars(bars, period);
}

void BM_UpdateLastBar(benchmark::State& state) {
  Gpp_LiveBarSeries series;
  Fill(series, static_cast<int>(state.range(0)), 1);
  const std::int32_t t = series.time(-1);
  double bid = 1.3;
  for (auto _ : state) {
    bid = bid > 1.4 ? 1.2 : bid + 0.0001;
    series.updateLastBar(bid, bid + 0.0003, t);
  }
  benchmark::DoNotOptimize(series.close(-1));
}
BENCHMARK(BM_UpdateLastBar)->Arg(560)->Arg(50000);

void BM_AppendRate(benchmark::State& state) {
  Gpp_LiveBarSeries series;
  Fill(series, static_cast<int>(state.range(0)), 0);
  std::int32_t t = series.time(-1);
  for (auto _ : state) series.appendRate(1.3, 1.3003, ++t);
  benchmark::DoNotOptimize(series.mark());
}
BENCHMARK(BM_AppendRate)->Arg(560)->Arg(50000);

void BM_MergeNewPeriod(benchmark::State& state) {
  Gpp_LiveBarSeries series;
  Fill(series, static_cast<int>(state.range(0)), 1);
  std::int32_t t = series.time(-1);
  for (auto _ : state) {
    // The bar that was being built and the new one.
    const Gpp_Bar bars[2] = {Gpp_Bar::fromRate(1.3, 1.3003, t), Gpp_Bar::fromRate(1.3, 1.3003, t + 60)};
    series.mergeBars(bars, true);
    t += 60;
  }
  benchmark::DoNotOptimize(series.count());
}
BENCHMARK(BM_MergeNewPeriod)->Arg(560)->Arg(50000);

}  // namespace
