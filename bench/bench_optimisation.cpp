// A 10 x 10 optimisation of a moving-average crossover signal over 20 000
// bars: 100 back-test passes and the final run with the best values, on the
// optimisation worker, per whole optimisation; with plain averages (the cost
// of a bar grows with the length) and with running ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/embedded_files.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/optimisation_backtest.h"

namespace {

constexpr int kBars = 20000;

std::vector<Gpp_Bar> Bars() {
  std::vector<Gpp_Bar> bars(kBars);
  double price = 1.25;
  for (int i = 0; i < kBars; ++i) {
    Gpp_Bar& b = bars[static_cast<std::size_t>(i)];
    b.time = 1704067200 + 60 * i;
    b.open = price;
    price += 0.0004 * std::sin(i * 0.37) + 0.0003 * std::cos(i * 0.011) - 0.00001;
    price = std::round(price * 1e5) / 1e5;
    b.close = price;
    b.high = std::max(b.open, b.close) + 0.0002;
    b.low = std::min(b.open, b.close) - 0.0002;
    b.volume = 10;
  }
  return bars;
}

// The signal as a file named CROSS.txt, as the back-test reads signals; its
// averages are `average` (AVERAGE sums Length closes a bar, AVERAGEFC keeps a
// running sum).
std::string SignalFile(const std::string& average) {
  const auto path = std::filesystem::temp_directory_path() / ("corvant-bench-optimisation-" + average) / "CROSS.txt";
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << "Inputs: Fast(5), Slow(20);\n"
                         "Vars: F(0), S(0);\n"
                      << "F = " << average << "(Close, Fast);\n"
                      << "S = " << average << "(Close, Slow);\n"
                      << "If CurrentBar > Slow Then Begin\n"
                         "  If F > S And F[1] <= S[1] Then Buy (\"L\") next bar at market;\n"
                         "  If F < S And F[1] >= S[1] Then Sell (\"S\") next bar at market;\n"
                         "End;\n";
  return path.string();
}

void BM_Optimisation10x10(benchmark::State& state) {
  BacktestOptions options;
  options.signals = {SignalFile(state.range(0) ? "AverageFC" : "Average")};
  // The signal's folder is the scripts folder, with the system library
  // whose functions (AVERAGE, AVERAGEFC) it calls.
  options.functionDir = std::filesystem::path(options.signals.front()).parent_path().string();
  script::EL_SetScriptsFolder(options.functionDir);
  script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, true);
  options.bars = Bars();
  Backtest backtest;
  std::string error;
  if (!backtest.Load(options, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::vector<std::pair<std::string, std::string>> ranges = {{"CROSS.FAST", "2..11:1"},
                                                                   {"CROSS.SLOW", "15..60:5"}};
  double best = 0;
  for (auto _ : state) {
    BacktestOptimisation result;
    if (!OptimiseBacktest(backtest, ranges, result, error) || result.grid.Results().size() != 100) {
      state.SkipWithError(error.empty() ? "not 100 passes" : error.c_str());
      return;
    }
    best = result.grid.Best()->summary.money;
  }
  state.counters["best_money"] = best;
}

BENCHMARK(BM_Optimisation10x10)->ArgName("running_average")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
