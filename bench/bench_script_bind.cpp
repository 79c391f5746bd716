// Binding a script's calls to their words, as the first bar of every run and
// every optimisation pass does it, at two sizes of the same script: its
// time at the larger size over the smaller one's, measured in the same run,
// is the counter "ratio" (2 when binding follows the number of calls, 4 when
// it follows its square).
//
// - BM_BindIffChain: one IFF chain whose levels differ only in their depth
//   (IFF(Close > Open, Close - Open, IFF(...))), 800 deep against 400: every
//   level equals every other down to the innermost.
// - BM_BindDistinctCalls: "Value1 = Value1 + Average(Close, k);" for k = 1 ..
//   20 000 against 10 000: as many calls of one name, none equal to another.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bench_anchor.h"
#include "script/el_context.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"

namespace {

using namespace script;

std::string IffChain(int depth) {
  std::string text = "0";
  for (int i = 0; i < depth; ++i) text = "IFF(Close > Open, Close - Open, " + text + ")";
  return "Value1 = " + text + ";";
}

std::string DistinctCalls(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) text += "Value1 = Value1 + Average(Close, " + std::to_string(k) + ");\n";
  return text;
}

// A parsed script and what its calls are bound against.
class Binding {
 public:
  explicit Binding(const std::string& text) {
    for (const auto& name : EL_TheSystemScope().BuiltinNames()) EL_GetFunctionNames().Add(name);
    EL_VedeRedovavuParser parser("BENCH", text, EL_ModeIndicator);
    m_root = parser.Parse();
    m_chart.SetBars(std::vector<Gpp_Bar>(2));
    m_state.m_chart = &m_chart;
    m_state.m_context = &m_context;
  }
  void Bind() { m_root->BindCalls(m_state); }
  std::size_t Calls() const { return m_root->Calls().size(); }

 private:
  Gpp_ChartScope m_chart;
  EL_ExecutionContext m_context;
  EL_RunState m_state;
  std::unique_ptr<ELang_Script> m_root;
};

void BindBench(benchmark::State& state, const std::string& smaller, const std::string& larger) {
  Binding anchor(smaller);
  Binding bound(larger);
  const double anchorMicros = bench::AnchorMicros([&anchor] { anchor.Bind(); });
  const bench::LoopClock clock;
  for (auto _ : state) bound.Bind();
  bench::ReportRatio(state, clock.MicrosPerIteration(state), anchorMicros);
  state.counters["calls"] = static_cast<double>(bound.Calls());
  state.counters["s/call"] = benchmark::Counter(static_cast<double>(bound.Calls()),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

void BM_BindIffChain(benchmark::State& state) { BindBench(state, IffChain(400), IffChain(800)); }
BENCHMARK(BM_BindIffChain)->Unit(benchmark::kMillisecond);

void BM_BindDistinctCalls(benchmark::State& state) { BindBench(state, DistinctCalls(10000), DistinctCalls(20000)); }
BENCHMARK(BM_BindDistinctCalls)->Unit(benchmark::kMillisecond);

}  // namespace
