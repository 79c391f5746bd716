// A back-test of two moving-average crossover signals (one trading long,
// one short) over 100 000 bars: one full run of the strategy per iteration,
// signals already compiled; with rescanning averages (AVERAGE) and with
// running ones (AVERAGEFC). And two signals trading every bar's direction,
// so the engine's own share shows beside the averages'. And the memory of
// the crossover back-test over 1 000 000 bars beside the bars alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_anchor.h"
#include "resources/embedded_files.h"
#include "script/el_script_library.h"
#include "strategy/backtest.h"

namespace {

constexpr int kBars = 100000;

std::vector<Gpp_Bar> MakeBars(int count = kBars) {
  std::vector<Gpp_Bar> bars;
  bars.reserve(static_cast<std::size_t>(count));
  double price = 1.25;
  for (int i = 0; i < count; ++i) {
    Gpp_Bar bar;
    bar.time = 1704067200 + 60 * i;
    bar.open = price;
    price += 0.0004 * std::sin(i * 0.37) + 0.0003 * std::cos(i * 0.011) - 0.00001;
    bar.close = std::round(price * 1e5) / 1e5;
    bar.high = std::max(bar.open, bar.close) + 0.0002;
    bar.low = std::min(bar.open, bar.close) - 0.0002;
    bars.push_back(bar);
  }
  return bars;
}

std::string WriteSignal(const std::string& name, const std::string& text) {
  const auto folder = std::filesystem::temp_directory_path() / "corvant-bench-strategy";
  std::filesystem::create_directories(folder);
  const auto path = folder / (name + ".txt");
  std::ofstream(path) << text;
  return path.string();
}

constexpr const char* kBarDirectionLong =
    "If Close > Open Then Buy (\"L\") Next Bar at Market Else ExitLong (\"LX\") Next Bar at Market;";
constexpr const char* kBarDirectionShort =
    "If Close < Open Then Sell (\"S\") Next Bar at Market Else ExitShort (\"SX\") Next Bar at Market;";

// A back-test of the two signals loaded (written to files of the names
// given); false (and the reason) when they do not load.
bool LoadSignals(Backtest& backtest, const std::string& longSignal, const std::string& shortSignal, std::string& error,
                 const char* longName = "CrossLong", const char* shortName = "CrossShort", int bars = kBars) {
  BacktestOptions options;
  options.bars = MakeBars(bars);
  options.buySpread = options.sellSpread = 1;
  options.signals = {WriteSignal(longName, longSignal), WriteSignal(shortName, shortSignal)};
  // The signals' folder is the scripts folder, with the system library
  // whose functions (AVERAGE, AVERAGEFC) they call.
  options.functionDir = std::filesystem::path(options.signals.front()).parent_path().string();
  script::EL_SetScriptsFolder(options.functionDir);
  script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, true);
  return backtest.Load(std::move(options), error);
}

// With `anchored`, the engine alone (the bar-direction signals) is the
// yardstick of the same run (counter "ratio").
void RunSignals(benchmark::State& state, const std::string& longSignal, const std::string& shortSignal,
                bool anchored = false) {
  Backtest backtest;
  std::string error;
  if (!LoadSignals(backtest, longSignal, shortSignal, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double anchor = 0;
  if (anchored) {
    // Files of their own: a back-test loads each signal once.
    Backtest engine;
    if (!LoadSignals(engine, kBarDirectionLong, kBarDirectionShort, error, "DirectionLong", "DirectionShort")) {
      state.SkipWithError(error.c_str());
      return;
    }
    anchor = bench::AnchorMicros([&engine] { benchmark::DoNotOptimize(engine.Run().money); });
  }
  BacktestFigures figures;
  const bench::LoopClock clock;
  for (auto _ : state) {
    figures = backtest.Run();
    benchmark::DoNotOptimize(figures.money);
  }
  if (anchor > 0) bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  if (backtest.LastOutcome().failed) state.SkipWithError(backtest.LastOutcome().text.c_str());
  state.counters["events"] = figures.events;
  state.counters["ns_per_bar"] =
      benchmark::Counter(static_cast<double>(kBars), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

std::string CrossoverSignal(const std::string& average, bool buy) {
  const std::string averages =
      "Inputs: Fast(5), Slow(20); Vars: F(0), S(0); F = " + average + "(Close, Fast); S = " + average + "(Close, Slow); ";
  if (buy)
    return averages + "If F Crosses Above S Then Buy (\"L\") Next Bar at Market; "
                      "If F Crosses Below S Then ExitLong (\"LX\") Next Bar at Market;";
  return averages + "If F Crosses Below S Then Sell (\"S\") Next Bar at Market; "
                    "If F Crosses Above S Then ExitShort (\"SX\") Next Bar at Market;";
}

void Crossover(benchmark::State& state, const std::string& average) {
  RunSignals(state, CrossoverSignal(average, true), CrossoverSignal(average, false), true);
}

void BM_CrossoverBacktest(benchmark::State& state) { Crossover(state, "Average"); }
void BM_CrossoverBacktestRunningAverages(benchmark::State& state) { Crossover(state, "AverageFC"); }
// The engine alone: two signals trading on every bar's direction.
void BM_BarDirectionBacktest(benchmark::State& state) {
  RunSignals(state, kBarDirectionLong, kBarDirectionShort);
}

// The peak resident memory of a child process that does `work` and ends,
// in bytes (0 when the child failed).
template <class Work>
double ChildPeakBytes(Work work) {
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  return static_cast<double>(usage.ru_maxrss) * 1024;
}

// The crossover back-test over 1 000 000 bars, each run in a child process
// of its own: its peak resident memory beyond that of a child that does
// nothing, per bar, against the same for a child that only makes the bars
// as plain 48-byte records (counter "ratio").
void BM_BacktestMemory(benchmark::State& state) {
  constexpr int kMany = 1000000;
  // The signals' files and the system library, written before the children
  // start, so that none of them pays for it alone.
  const std::string longSignal = CrossoverSignal("Average", true), shortSignal = CrossoverSignal("Average", false);
  {
    Backtest warm;
    std::string error;
    if (!LoadSignals(warm, longSignal, shortSignal, error, "CrossLong", "CrossShort", 10)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  double ours = 0, bars = 0, peak = 0;
  for (auto _ : state) {
    const double base = ChildPeakBytes([] { return true; });
    const double plain = ChildPeakBytes([] {
      std::vector<Gpp_Bar> made = MakeBars(kMany);
      benchmark::DoNotOptimize(made.data());
      return !made.empty();
    });
    peak = ChildPeakBytes([&] {
      Backtest backtest;
      std::string error;
      if (!LoadSignals(backtest, longSignal, shortSignal, error, "CrossLong", "CrossShort", kMany)) return false;
      const BacktestFigures figures = backtest.Run();
      return !backtest.LastOutcome().failed && figures.events > 0;
    });
    if (base <= 0 || plain <= 0 || peak <= 0) {
      state.SkipWithError("a child process failed");
      return;
    }
    ours = (peak - base) / kMany;
    bars = (plain - base) / kMany;
    state.SetIterationTime(1);
  }
  state.counters["peak_mb"] = peak / (1 << 20);
  state.counters["bytes_per_bar"] = ours;
  state.counters["anchor_bytes_per_bar"] = bars;
  state.counters["ratio"] = bars > 0 ? ours / bars : 0;
}

}  // namespace

BENCHMARK(BM_BacktestMemory)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossoverBacktest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CrossoverBacktestRunningAverages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarDirectionBacktest)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
