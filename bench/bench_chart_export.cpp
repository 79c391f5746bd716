// The chart's text exports of 100 000 bars, each with its write through a
// temporary file renamed into place, beside the bare snprintf of those
// numbers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/chart_export.h"
#include "chart/data_source.h"
#include "platform/files/atomic_file.h"

namespace {

constexpr int kBars = 100000;

// Built on the first call and kept until exit. Each benchmark calls it before its loop, so making
// the bars is not timed.
const Gpp_VectorBarSeries& Series() {
  static const Gpp_VectorBarSeries series = [] {
    std::vector<Gpp_Bar> bars(kBars);
    for (int i = 0; i < kBars; ++i) {
      Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
      // Bars lie 300 seconds apart to match the period of 5 given to the series; the last, i =
      // 99999, has time 1261977300, still within 32 bits.
      b.time = 1231977600 + 300 * i;
      // Opens repeat every 50 bars, from 1.2345 to 1.2394.
      b.open = 1.2345 + 0.0001 * (i % 50);
      b.high = b.open + 0.0007, b.low = b.open - 0.0004, b.close = b.open + 0.0002;
      b.volume = 10 + i % 90;
    }
    return Gpp_VectorBarSeries(5, std::move(bars));
  }();
  return series;
}

std::filesystem::path Target() { return std::filesystem::temp_directory_path() / "corvant-bench-chart-export.txt"; }

void BM_ExportOmega(benchmark::State& state) {
  const Gpp_BarSeries& series = Series();
  for (auto _ : state) {
    const std::string text = Gpp_OmegaText(series);
    // Formatting and writing are both timed; from the second pass on, the write replaces the file
    // left by the previous one.
    if (!platform::files::ReplaceFileContents(Target(), text)) state.SkipWithError("cannot write");
  }
  // Outside the loop, so the removal is not timed.
  std::filesystem::remove(Target());
}
BENCHMARK(BM_ExportOmega)->Unit(benchmark::kMillisecond);

void BM_ExportMetastock(benchmark::State& state) {
  const Gpp_BarSeries& series = Series();
  for (auto _ : state) {
    const std::string text = Gpp_MetastockText(series, "EURUSD", 5);
    if (!platform::files::ReplaceFileContents(Target(), text)) state.SkipWithError("cannot write");
  }
  std::filesystem::remove(Target());
}
BENCHMARK(BM_ExportMetastock)->Unit(benchmark::kMillisecond);

// The floor: only the numbers of every bar through snprintf.
void BM_SnprintfBars(benchmark::State& state) {
  const Gpp_VectorBarSeries& series = Series();
  for (auto _ : state) {
    std::size_t total = 0;
    char line[128];
    for (int i = 0; i < kBars; ++i) {
      const Gpp_Bar& b = *series.bar(i);
      // Summing the lengths and keeping the sum stops the compiler from dropping the formatting.
      // Bar 0 gives 1.2345,1.2352,1.2341,1.2347,10, which is 30 characters.
      total += static_cast<std::size_t>(
          std::snprintf(line, sizeof line, "%g,%g,%g,%g,%d", b.open, b.high, b.low, b.close, static_cast<int>(b.volume)));
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_SnprintfBars)->Unit(benchmark::kMillisecond);

}  // namespace
