// One tick on a live chart of 10 000 bars carrying three user indicators
// (a 20-bar simple average, a 20-bar exponential average and an RSI-like
// oscillator): the new bar goes into the series (the oldest drops out) and
// the chart's update pass runs each indicator's incremental run, snapshot
// of the bars included. Beside it, one full run of the three, and the tick
// as a share of that full run (counter "tick_per_full_run").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/user_indicator.h"

namespace {

constexpr int kBars = 10000;

Gpp_Bar MakeBar(int i) {
  Gpp_Bar bar;
  bar.time = 1704067200 + 60 * i;
  bar.open = 1.25 + 0.004 * std::sin(i * 0.037);
  bar.close = bar.open + 0.0003 * std::cos(i * 0.41);
  bar.high = std::max(bar.open, bar.close) + 0.0002;
  bar.low = std::min(bar.open, bar.close) - 0.0002;
  return bar;
}

const char* const kScripts[][2] = {
    {"SMA20", "Plot1(Average(Close, 20));"},
    {"EMA20", "Plot1(XAverage(Close, 20));"},
    {"RSILIKE",
     "Vars: Up(0), Down(0); Value1 = Close - Close[1]; "
     "If Value1 > 0 Then Begin Up = Up + (Value1 - Up) / 14; Down = Down - Down / 14; End "
     "Else Begin Down = Down + (-Value1 - Down) / 14; Up = Up - Up / 14; End; "
     "If Up + Down > 0 Then Plot1(100 * Up / (Up + Down));"},
};

// Three indicators on a live chart of kBars bars; scripts in a folder of
// their own.
struct TickChart {
  TickChart() {
    const auto folder = std::filesystem::temp_directory_path() / "corvant-bench-indicator";
    std::filesystem::create_directories(folder);
    script::EL_SetScriptsFolder(folder);
    // The parser takes the built-in functions (Average, XAverage) for known
    // names only once they are listed, as the program lists them at start.
    for (const auto& name : script::EL_TheSystemScope().BuiltinNames()) script::EL_GetFunctionNames().Add(name);
    for (const auto& [name, text] : kScripts) {
      script::EL_VedeRedovavuParser parser(name, text, script::EL_ModeIndicator);
      auto root = parser.Parse();
      const std::string source = text;
      script::EL_SaveIndicatorFile(folder / (std::string(name) + ".itl"), root.get(), {}, &source);
    }
    std::vector<Gpp_Bar> bars;
    for (int i = 0; i < kBars; ++i) bars.push_back(MakeBar(i));
    chart = std::make_unique<Gpp_StandInScriptChart>(std::move(bars), 1, kBars);
    Gpp_PriceGraph& graph = chart->graph();
    for (const auto& [name, text] : kScripts) {
      auto indicator = std::make_unique<Gpp_UserIndicator>(&graph, name);
      indicators.push_back(indicator.get());
      graph.attachObject(graph.panes().front().get(), std::move(indicator));
    }
    chart->reload();
    for (Gpp_UserIndicator* indicator : indicators) indicator->WaitForRun();
  }
  // The three full runs one after the other on this thread, in seconds.
  double FullRun() {
    const auto start = std::chrono::steady_clock::now();
    for (Gpp_UserIndicator* indicator : indicators) indicator->RunFull(chart->runState());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::unique_ptr<Gpp_StandInScriptChart> chart;
  std::vector<Gpp_UserIndicator*> indicators;
};

void IndicatorTick(benchmark::State& state) {
  TickChart tick;
  const double full = tick.FullRun();
  int next = kBars;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) tick.chart->append(MakeBar(next++));
  const double perTick =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
  state.counters["full_run_ms"] = full * 1000;
  state.counters["tick_per_full_run"] = perTick / full;
  if (tick.indicators[0]->Plot(0).GetCount() != next) state.SkipWithError("the updates did not run");
}
BENCHMARK(IndicatorTick)->Unit(benchmark::kMicrosecond);

void IndicatorFullRun(benchmark::State& state) {
  TickChart tick;
  for (auto _ : state) benchmark::DoNotOptimize(tick.FullRun());
}
BENCHMARK(IndicatorFullRun)->Unit(benchmark::kMillisecond);

}  // namespace
