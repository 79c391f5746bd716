// Throughput of the windows-1251 conversions on mixed Russian and Latin text.
#include <benchmark/benchmark.h>

#include "platform/text/text.h"

namespace {

// Appends whole pieces only, so no letter is cut in half and the result may overshoot: a piece is
// 58 UTF-8 bytes, so 64 asked for gives 116.
std::string SampleUtf8(std::size_t bytes) {
  const std::string piece = "EUR/USD 1.2345 Покупка по рынку, лот 10; ";
  std::string s;
  while (s.size() < bytes) s += piece;
  return s;
}

void BM_ToCp1251(benchmark::State& state) {
  const std::string text = SampleUtf8(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::ToCp1251(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ToCp1251)->Arg(64)->Arg(1 << 20);

void BM_FromCp1251(benchmark::State& state) {
  // Converted once, outside the timed loop. The 116 bytes become 82 here, since each Cyrillic
  // letter shrinks from two bytes to one.
  const std::string bytes = platform::text::ToCp1251(SampleUtf8(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::FromCp1251(bytes));
  // Counts windows-1251 input bytes, whereas BM_ToCp1251 counts UTF-8 ones, so the two rates
  // differ in unit.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_FromCp1251)->Arg(64)->Arg(1 << 20);

void BM_FormatDouble(benchmark::State& state) {
  double v = 1.23456;
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::text::FormatC("%.5f", v));
    // Moves the last of the five printed decimals, so successive iterations format different
    // values.
    v += 0.00001;
  }
}
BENCHMARK(BM_FormatDouble);

}  // namespace
