// The local dealer's data and market:
//   DealerLoadRoomUsers/N  a data file of N rows of a room's users (query
//                          2004), 240 bytes a line, as 100 000 chat users
//                          make a 24 MB file: each line costs the same
//                          whatever N, so loading is linear (the time per
//                          line stays level; the fitted complexity is N).
//   DealerChartBars/P      560 bars of period P minutes made of the demo
//                          walk's ticks (1, 60, 1440): a chart request.
//   DealerWalkTick         the bid and ask of the next tick of a walk: the
//                          work of one instrument in one rates push.
#include <benchmark/benchmark.h>

#include <string>

#include "tools/corvant-dealer/server/dealer_chart.h"
#include "tools/corvant-dealer/server/dealer_data.h"
#include "tools/corvant-dealer/server/dealer_walk.h"

namespace {

std::string RoomUsers(std::int64_t count) {
  std::string text;
  const std::string padding(180, 'x');
  for (std::int64_t i = 1; i <= count; ++i)
    text += "row 2004 params=77|1 user=" + std::to_string(i) + " nick=\"user" + std::to_string(i) + padding +
            "\" colour=0080FF\n";
  return text;
}

void DealerLoadRoomUsers(benchmark::State& state) {
  const std::string text = RoomUsers(state.range(0));
  std::size_t rows = 0;
  for (auto _ : state) {
    std::string error;
    const auto data = dealer::ParseDealerData(text, error);
    if (!data) {
      state.SkipWithError(error.c_str());
      return;
    }
    rows = data->FindQuery(2004, {"77", "1"})->rows.size();
    benchmark::DoNotOptimize(rows);
  }
  if (rows != static_cast<std::size_t>(state.range(0))) state.SkipWithError("rows lost");
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["us_per_line"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                                                     benchmark::Counter::kIs1000);
}
BENCHMARK(DealerLoadRoomUsers)
    ->RangeMultiplier(2)
    ->Range(12500, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

constexpr std::int64_t kNoonMs = 1236168000000;  // 2009-03-04 12:00 UTC

void DealerChartBars(benchmark::State& state) {
  dealer::MarketWalk walk(1, 0.0001, 250);
  walk.Pin(1.0850, 0.0003, kNoonMs);
  dealer::ChartRequest request;
  request.instrument = 1;
  request.period = static_cast<std::int32_t>(state.range(0));
  for (auto _ : state) {
    const auto bars = dealer::GenerateChartBars(request, walk, kNoonMs + 30500);
    benchmark::DoNotOptimize(bars.data());
  }
}
BENCHMARK(DealerChartBars)->Arg(1)->Arg(60)->Arg(1440)->Unit(benchmark::kMillisecond);

void DealerWalkTick(benchmark::State& state) {
  dealer::MarketWalk walk(1, 0.0001, 250);
  walk.Pin(1.0850, 0.0003, kNoonMs);
  std::int64_t ms = kNoonMs;
  for (auto _ : state) {
    ms += 250;
    benchmark::DoNotOptimize(walk.Bid(ms) + walk.Ask(ms));
  }
}
BENCHMARK(DealerWalkTick);

}  // namespace
