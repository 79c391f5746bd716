// Rebuilding each kind of box series from 1 000 000 source bars, against
// the anchor of the same run: reading the same closes through the source's
// value interface. The target is a rebuild within twice the anchor.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "chart/series/box_series.h"

namespace {

constexpr int kBars = 1000000;

// A live series of one-minute bars whose closes walk a few pips at a time.
const Gpp_LiveBarSeries& Source() {
  static Gpp_LiveBarSeries series;
  static const bool filled = [] {
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> step(-30, 30);
    std::vector<Gpp_Bar> bars(kBars);
    double price = 1.3;
    for (int i = 0; i < kBars; ++i) {
      bars[static_cast<std::size_t>(i)] = Gpp_Bar::fromValue(price);
      price += step(gen) * 0.0001;
      if (price < 0.5) price = 0.5;
      bars[static_cast<std::size_t>(i)].close = price;
      bars[static_cast<std::size_t>(i)].time = 1230768000 + 60 * i;
    }
    series.assignBars(bars, 1);
    return true;
  }();
  (void)filled;
  return series;
}

void BM_ReadCloses(benchmark::State& state) {
  const auto& source = Source();
  for (auto _ : state) {
    double sum = 0;
    const int n = source.count();
    for (int i = 0; i < n; ++i) sum += source.close(i);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_ReadCloses)->Unit(benchmark::kMillisecond);

void BM_Rebuild(benchmark::State& state) {
  const auto& source = Source();
  const auto series = Gpp_BoxSeries::Create(static_cast<int>(state.range(0)), {}, [] { return 0.0001; });
  for (auto _ : state) series->rebuild(source);
  state.SetItemsProcessed(state.iterations() * kBars);
  state.counters["elements"] = series->count();
}
// 3 Point and Figure, 4 Renko, 5 Kagi, 6 line break.
BENCHMARK(BM_Rebuild)->DenseRange(3, 6)->Unit(benchmark::kMillisecond);

}  // namespace
