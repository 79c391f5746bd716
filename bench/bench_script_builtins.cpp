// Scripts evaluated bar by bar over 100 000 bars, in ns per bar: a simple
// moving average (AVERAGE), an exponential one (XAVERAGE) and an RSI-like
// ratio of two smoothed moves, each beside Lua 5.4 running the same
// algorithm over the same closes in the same run (the results are checked
// equal bar for bar). The running average AVERAGEFC at lengths 10 and 200,
// whose cost per bar should not depend on the length. And a series
// built-in's own cost beside the same arithmetic as a plain C++ loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "script/el_context.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_system_scope.h"
#include "script/el_variables.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"
#include "bench/bench_anchor.h"

#ifdef CORVANT_BENCH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

using namespace script;

constexpr int kBars = 100000;

std::vector<double> Closes() {
  std::vector<double> closes;
  double price = 1.25;
  for (int i = 0; i < kBars; ++i) {
    price += 0.0004 * std::sin(i * 0.37) + 0.0003 * std::cos(i * 0.011) - 0.00001;
    closes.push_back(std::round(price * 1e5) / 1e5);
  }
  return closes;
}

// The chart scope of the program's charts and back-tests, over one-minute
// bars whose prices are the closes.
class Chart : public Gpp_ChartScope {
 public:
  explicit Chart(const std::vector<double>& closes) {
    std::vector<Gpp_Bar> bars(closes.size());
    for (std::size_t i = 0; i < closes.size(); ++i) {
      bars[i].time = 1704067200 + 60 * static_cast<std::int32_t>(i);
      bars[i].open = bars[i].close = bars[i].high = bars[i].low = closes[i];
    }
    SetBars(std::move(bars));
    SetPeriod(1);
  }
};

// One script over the chart; Value1 after each bar that ran to its end.
class Run : public EL_ExecutionContext {
 public:
  Run(const std::string& text, const std::vector<double>& closes) : m_chart(closes) {
    for (const auto& name : EL_TheSystemScope().BuiltinNames()) EL_GetFunctionNames().Add(name);
    EL_VedeRedovavuParser parser("BENCH", text, EL_ModeIndicator);
    m_root = parser.Parse();
    m_value1 = m_root->FindVariable("VALUE1");
    m_script = m_root.get();
    m_state.m_chart = &m_chart;
    m_state.m_context = this;
    values.assign(closes.size(), std::nan(""));
  }
  void BeginRun(EL_RunState& s) override {
    EL_ExecutionContext::BeginRun(s);
    m_root->BeginRun(s);
  }
  void ExecuteProgram(EL_RunState& s) override {
    m_root->Execute(s);
    values[static_cast<std::size_t>(s.CurrentBar())] = m_value1->GetNumber(s, 0, nullptr);
  }
  void FullRun() { EL_ExecutionContext::FullRun(m_state); }

  std::vector<double> values;

 private:
  Chart m_chart;
  std::unique_ptr<ELang_Script> m_root;
  ELang_Variable* m_value1 = nullptr;
  EL_RunState m_state;
};

struct Algorithm {
  const char* script;
  const char* lua;  // a function of the closes table returning the values table
};

const Algorithm kSma = {
    "Value1 = Average(C, 20);",
    "return function(c, n) local v = {} for i = 20, n do local s = 0 "
    "for k = 0, 19 do s = s + c[i - k] end v[i] = s / 20 end return v end"};
const Algorithm kEma = {
    "Value1 = XAverage(C, 20);",
    "return function(c, n) local v = {} local f = 2 / (20 + 1) v[1] = c[1] "
    "for i = 2, n do v[i] = (1 - f) * v[i - 1] + f * c[i] end return v end"};
const Algorithm kRsi = {
    "Vars: Chg(0), Gain(0), Loss(0); Chg = C - C[1]; "
    "Gain = XAverage(IFF(Chg > 0, Chg, 0), 14); Loss = XAverage(IFF(Chg < 0, -Chg, 0), 14); "
    "If Loss = 0 Then Value1 = 100 Else Value1 = 100 - 100 / (1 + Gain / Loss);",
    "return function(c, n) local v = {} local f = 2 / (14 + 1) local gain, loss "
    "for i = 2, n do local chg = c[i] - c[i - 1] "
    "local up = 0 if chg > 0 then up = chg end local dn = 0 if chg < 0 then dn = -chg end "
    "if i == 2 then gain = up loss = dn else gain = (1 - f) * gain + f * up loss = (1 - f) * loss + f * dn end "
    "if loss == 0 then v[i] = 100 else v[i] = 100 - 100 / (1 + gain / loss) end end return v end"};

#ifdef CORVANT_BENCH_LUA
// The Lua twin of an algorithm over the same closes: Run calls it once.
class LuaTwin {
 public:
  LuaTwin(const Algorithm& algorithm, const std::vector<double>& closes) : m_lua(luaL_newstate()) {
    luaL_openlibs(m_lua);
    if (luaL_dostring(m_lua, algorithm.lua) != LUA_OK) {
      m_error = lua_tostring(m_lua, -1);
      return;
    }
    m_function = luaL_ref(m_lua, LUA_REGISTRYINDEX);
    lua_createtable(m_lua, kBars, 0);
    for (int i = 0; i < kBars; ++i) {
      lua_pushnumber(m_lua, closes[static_cast<std::size_t>(i)]);
      lua_rawseti(m_lua, -2, i + 1);
    }
    m_table = luaL_ref(m_lua, LUA_REGISTRYINDEX);
  }
  ~LuaTwin() { lua_close(m_lua); }
  LuaTwin(const LuaTwin&) = delete;
  LuaTwin& operator=(const LuaTwin&) = delete;

  const std::string& Error() const { return m_error; }
  // One run; its values table stays on the stack when `keep`.
  void Run(bool keep = false) {
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_function);
    lua_rawgeti(m_lua, LUA_REGISTRYINDEX, m_table);
    lua_pushinteger(m_lua, kBars);
    lua_call(m_lua, 2, 1);
    if (!keep) lua_pop(m_lua, 1);
  }
  lua_State* State() const { return m_lua; }

 private:
  lua_State* m_lua;
  std::string m_error;
  int m_function = LUA_NOREF;
  int m_table = LUA_NOREF;
};
#endif

// With a twin, its Lua run over the same closes is measured in the same run
// as the yardstick (counter "ratio": the script's time over Lua's).
void ScriptBench(benchmark::State& state, const char* text, const Algorithm* twin = nullptr) {
  const std::vector<double> closes = Closes();
  Run run(text, closes);
  double anchor = 0;
#ifdef CORVANT_BENCH_LUA
  if (twin) {
    LuaTwin lua(*twin, closes);
    if (!lua.Error().empty()) {
      state.SkipWithError(lua.Error().c_str());
      return;
    }
    anchor = bench::AnchorMicros([&lua] { lua.Run(); });
  }
#endif
  const bench::LoopClock clock;
  for (auto _ : state) {
    run.FullRun();
    benchmark::DoNotOptimize(run.values.data());
  }
  if (twin && anchor > 0) bench::ReportRatio(state, clock.MicrosPerIteration(state), anchor);
  // Seconds per bar (shown with an "n" for nanoseconds).
  state.counters["s/bar"] =
      benchmark::Counter(kBars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ScriptTwinBench(benchmark::State& state, const Algorithm& algorithm) { ScriptBench(state, algorithm.script, &algorithm); }

#ifdef CORVANT_BENCH_LUA
// Runs the Lua twin once per iteration; the values of the last one are
// compared with the script's.
void LuaBench(benchmark::State& state, const Algorithm& algorithm) {
  const std::vector<double> closes = Closes();
  LuaTwin twin(algorithm, closes);
  if (!twin.Error().empty()) {
    state.SkipWithError(twin.Error().c_str());
    return;
  }
  for (auto _ : state) twin.Run();
  // Equal results, bar for bar, where the script computed a value.
  twin.Run(true);
  lua_State* L = twin.State();
  Run run(algorithm.script, closes);
  run.FullRun();
  int differ = 0, compared = 0;
  for (int i = 0; i < kBars; ++i) {
    lua_rawgeti(L, -1, i + 1);
    const bool has = !lua_isnil(L, -1);
    const double v = has ? lua_tonumber(L, -1) : 0;
    lua_pop(L, 1);
    const double s = run.values[static_cast<std::size_t>(i)];
    if (has != !std::isnan(s)) ++differ;
    else if (has && ++compared && v != s) ++differ;
  }
  lua_pop(L, 1);
  if (differ) state.SkipWithError(("results differ at " + std::to_string(differ) + " bars").c_str());
  state.counters["compared"] = compared;
  // Seconds per bar (shown with an "n" for nanoseconds).
  state.counters["s/bar"] =
      benchmark::Counter(kBars, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(LuaBench, sma, kSma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaBench, ema, kEma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LuaBench, rsi, kRsi)->Unit(benchmark::kMillisecond);
#endif

// A series built-in's own cost: the script's time less that of
// `Value1 = C;` (the bar loop, a price read and an assignment), both measured
// in the same run, beside the same arithmetic as a plain C++ loop over the
// closes (counter "ratio": the built-in's cost over the loop's). The loop's
// values are checked equal to the script's bar for bar.
struct PlainLoop {
  const char* script;
  // Fills values[bar] for every bar the script computes one for.
  void (*compute)(const std::vector<double>& closes, std::vector<double>& values);
};

const PlainLoop kPlainAverage = {"Value1 = Average(C, 20);",
                                 [](const std::vector<double>& c, std::vector<double>& v) {
                                   for (std::size_t bar = 19; bar < c.size(); ++bar) {
                                     double sum = 0;
                                     for (std::size_t i = 0; i < 20; ++i) sum += c[bar - i];
                                     v[bar] = sum / 20;
                                   }
                                 }};
const PlainLoop kPlainRsi = {kRsi.script, [](const std::vector<double>& c, std::vector<double>& v) {
                               const double f = 2.0 / (14 + 1);
                               double gain = 0, loss = 0;
                               for (std::size_t bar = 1; bar < c.size(); ++bar) {
                                 const double chg = c[bar] - c[bar - 1];
                                 const double up = chg > 0 ? chg : 0, down = chg < 0 ? -chg : 0;
                                 if (bar == 1) {
                                   gain = up;
                                   loss = down;
                                 } else {
                                   gain = (1 - f) * gain + f * up;
                                   loss = (1 - f) * loss + f * down;
                                 }
                                 v[bar] = loss == 0 ? 100 : 100 - 100 / (1 + gain / loss);
                               }
                             }};
const PlainLoop kPlainAverageFc = {"Value1 = AverageFC(C, 10);",
                                   [](const std::vector<double>& c, std::vector<double>& v) {
                                     double sum = 0;
                                     for (std::size_t i = 0; i < 10; ++i) sum += c[9 - i];
                                     v[9] = sum / 10;
                                     for (std::size_t bar = 10; bar < c.size(); ++bar) {
                                       sum = sum + c[bar] - c[bar - 10];
                                       v[bar] = sum / 10;
                                     }
                                   }};

void BuiltinCost(benchmark::State& state, const PlainLoop& plain) {
  const std::vector<double> closes = Closes();
  Run run(plain.script, closes);
  Run base("Value1 = C;", closes);
  std::vector<double> values(closes.size(), std::nan(""));
  plain.compute(closes, values);
  run.FullRun();
  int differ = 0;
  for (std::size_t i = 0; i < closes.size(); ++i) {
    const bool has = !std::isnan(values[i]);
    if (has != !std::isnan(run.values[i]) || (has && values[i] != run.values[i])) ++differ;
  }
  if (differ) {
    state.SkipWithError(("results differ at " + std::to_string(differ) + " bars").c_str());
    return;
  }
  // The plain loop alone, its closes and values hot in the caches.
  const double anchor = bench::AnchorMicros([&] {
    plain.compute(closes, values);
    benchmark::DoNotOptimize(values.data());
  });
  // The base runs beside the script in every iteration, so that both see
  // the same load; timed by the anchor's clock.
  double baseTotal = 0, runTotal = 0;
  for (auto _ : state) {
    const double t0 = bench::CpuMicros();
    base.FullRun();
    benchmark::DoNotOptimize(base.values.data());
    const double t1 = bench::CpuMicros();
    run.FullRun();
    benchmark::DoNotOptimize(run.values.data());
    const double t2 = bench::CpuMicros();
    baseTotal += t1 - t0;
    runTotal += t2 - t1;
    state.SetIterationTime((t2 - t1) / 1e6);
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double baseMicros = baseTotal / iterations;
  const double own = runTotal / iterations - baseMicros;
  bench::ReportRatio(state, own, anchor);
  state.counters["base_us"] = baseMicros;
  state.counters["own_ns/bar"] = own * 1000 / kBars;
  state.counters["anchor_ns/bar"] = anchor * 1000 / kBars;
}

BENCHMARK_CAPTURE(BuiltinCost, average_20, kPlainAverage)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BuiltinCost, rsi_like, kPlainRsi)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BuiltinCost, averagefc_10, kPlainAverageFc)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(ScriptTwinBench, sma, kSma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptTwinBench, ema, kEma)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptTwinBench, rsi, kRsi)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptBench, close, "Value1 = C;")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptBench, averagefc_10, "Value1 = AverageFC(C, 10);")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptBench, averagefc_200, "Value1 = AverageFC(C, 200);")->Unit(benchmark::kMillisecond);

}  // namespace
