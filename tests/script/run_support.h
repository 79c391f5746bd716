#pragma once
// Running scripts in tests: a chart of bars in memory, a system scope that
// hands out user functions, and an indicator run that records what each bar
// did.
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "script/el_indicator.h"
#include "script/el_parser.h"
#include "script/el_word_trie.h"

namespace script {

struct TestBar {
  double open, high, low, close;
  double volume = 0;
  OleDateTime time = OleDateTime(45000.0);
};

class TestChart : public EL_ChartScope {
 public:
  std::vector<TestBar> bars;
  double pip = 0.0001;
  int period = 60;

  // Bars whose prices are all `close` (open, high, low alike).
  static TestChart Closes(const std::vector<double>& closes) {
    TestChart chart;
    for (std::size_t i = 0; i < closes.size(); ++i)
      chart.bars.push_back({closes[i], closes[i], closes[i], closes[i], 0, OleDateTime(45000.0 + i / 24.0)});
    return chart;
  }
  static TestChart Count(int n) {
    std::vector<double> closes;
    for (int i = 0; i < n; ++i) closes.push_back(i + 1);
    return Closes(closes);
  }

  int BarCount() const override { return static_cast<int>(bars.size()); }
  OleDateTime GetBarDateTime(int bar) const override { return Bar(bar).time; }
  double Open(int bar) const override { return Bar(bar).open; }
  double Close(int bar) const override { return Bar(bar).close; }
  double High(int bar) const override { return Bar(bar).high; }
  double Low(int bar) const override { return Bar(bar).low; }
  double Volume(int bar) const override { return Bar(bar).volume; }
  double PipSize() const override { return pip; }
  int BarInterval() const override { return period; }
  int DataCompression() const override { return EL_DataCompressionOf(period); }
  std::string SymbolName() const override { return "EURUSD"; }

 private:
  const TestBar& Bar(int bar) const { return bars.at(static_cast<std::size_t>(bar < 0 ? 0 : bar)); }
};

// User functions by name, each call binding to its own clone; built-in test
// words can be registered beside them.
class TestSystemScope : public EL_SystemScope {
 public:
  std::map<std::string, std::unique_ptr<ELang_Script>> functions;
  bool Contains(const std::string& name) const override {
    return EL_SystemScope::Contains(name) || functions.count(name);
  }
  EL_Word* CreateWord(const std::string& name) override {
    if (EL_SystemScope::Contains(name)) return EL_SystemScope::CreateWord(name);
    const auto it = functions.find(name);
    return it == functions.end() ? nullptr : it->second->CloneScript().release();
  }
};

inline std::unique_ptr<ELang_Script> ParseScript(const std::string& name, const std::string& text,
                                                 int mode = EL_ModeIndicator) {
  EL_VedeRedovavuParser parser(name, text, mode);
  return parser.Parse();
}

// An indicator context that records, per bar, the bar number it started
// with and the bars the incremental runs evaluated.
class RecordingIndicator : public EL_IndicatorContext {
 public:
  using EL_IndicatorContext::EL_IndicatorContext;
  void OnBarOpen(EL_RunState& state, bool complete) override {
    barNumbers.push_back(m_currentBar - m_skippedBars + 1);
    events.push_back("open " + std::to_string(m_currentBar) + (complete ? "" : " live"));
  }
  void OnBarPrices(EL_RunState&, bool complete) override {
    events.push_back("prices " + std::to_string(m_currentBar) + (complete ? "" : " live"));
  }
  void OnBarClose(EL_RunState&) override { events.push_back("close " + std::to_string(m_currentBar)); }
  void ExecuteProgram(EL_RunState& state) override {
    events.push_back("run " + std::to_string(m_currentBar));
    EL_IndicatorContext::ExecuteProgram(state);
  }
  std::vector<int> barNumbers;
  std::vector<std::string> events;
  std::vector<std::string> errors;
};

// One indicator over a chart: parse, run once, keep the context.
struct IndicatorRun {
  TestChart chart;
  TestSystemScope system;
  RecordingIndicator context;
  EL_RunState state;
  EL_RunOutcome outcome;

  IndicatorRun(const std::string& source, TestChart bars, const std::vector<std::string>& functionNames = {})
      : chart(std::move(bars)) {
    // The words the chart and the context resolve are callable too.
    EL_GetFunctionNames().Replace(functionNames);
    for (const EL_WordScope* scope : {static_cast<const EL_WordScope*>(&chart), static_cast<const EL_WordScope*>(&context)})
      for (const auto& word : scope->WordNames()) EL_GetFunctionNames().Add(word);
    context.SetProgram(ParseScript("TEST", source));
    context.SetErrorSink([this](int bar, const std::string& text) {
      context.errors.push_back(std::to_string(bar) + ": " + text);
    });
    state.m_chart = &chart;
    state.m_context = &context;
    state.m_systemScope = &system;
  }
  IndicatorRun& Run() {
    outcome = context.GuardedFullRun(state);
    return *this;
  }
  std::optional<double> PlotAt(int plot, int bar) const { return context.Plot(plot).GetAt(bar); }
  // Plot values as text, "-" where none.
  std::string Plot(int plot = 0) const {
    std::string text;
    for (int b = 0; b < chart.BarCount(); ++b) {
      const auto v = PlotAt(plot, b);
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.8g", v ? *v : 0.0);
      text += (b ? " " : "") + (v ? std::string(buffer) : std::string("-"));
    }
    return text;
  }
};

}  // namespace script
