/*
 * Runs an optimisation on a loaded back-test and collects its figures. OptimiseBacktest writes the
 * ranges into the target's own copy of the input texts, hands those texts to StrategyOptimisation
 * and waits. Meanwhile the worker binds numbers and runs passes through the target, which appends
 * the figures of every successful run to one list. After the join that list is split into the
 * passes and the final run.
 */
#include "strategy/optimisation_backtest.h"

#include "platform/text/text.h"
#include "strategy/trading_strategy.h"

namespace {

// "SIGNAL.NAME" at its last dot (a signal's file name may hold dots, an input
// name cannot), upper-cased as signals and inputs are named.
bool SplitQualified(const std::string& qualified, std::string& signal, std::string& name) {
  // "A.B.C" splits into signal "A.B" and name "C"; ".X" and "X." are refused because one half
  // would be empty.
  const auto dot = qualified.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == qualified.size()) return false;
  signal = platform::text::UpperCase(qualified.substr(0, dot));
  name = platform::text::UpperCase(qualified.substr(dot + 1));
  return true;
}

}  // namespace

BacktestOptimisationTarget::BacktestOptimisationTarget(Backtest& backtest) : m_backtest(backtest) {
  for (const BacktestInput& input : backtest.Inputs()) m_texts.push_back({input.signal, input.name, input.text});
}

// The comparison is exact, which is why SetText upper-cases its argument first. The pointer stays
// valid because m_texts is filled once, in the constructor, and never grows.
InputText* BacktestOptimisationTarget::Find(const std::string& signal, const std::string& name) {
  for (InputText& t : m_texts)
    if (t.signal == signal && t.name == name) return &t;
  return nullptr;
}

bool BacktestOptimisationTarget::SetText(const std::string& qualified, const std::string& text) {
  std::string signal, name;
  if (!SplitQualified(qualified, signal, name)) return false;
  InputText* input = Find(signal, name);
  if (!input) return false;
  input->text = text;
  return true;
}

bool BacktestOptimisationTarget::BindInput(const std::string& signal, const std::string& name, double value,
                                           bool write) {
  InputText* input = Find(signal, name);
  if (!input || !m_backtest.SetInput(signal + "." + name, value)) return false;
  // The grid binds its passes with write off, so the kept text remains a range until ApplyBest
  // replaces it with the winning number.
  if (write) input->text = FormatInputValue(value);
  return true;
}

bool BacktestOptimisationTarget::BindInputText(const std::string& signal, const std::string& name,
                                               const std::string& text) {
  std::string error;
  return m_backtest.SetInput(signal + "." + name, text, error);
}

bool BacktestOptimisationTarget::RunPass(ProfitSummary& summary) {
  const BacktestFigures figures = m_backtest.Run();
  // A failed run adds nothing to m_runs, which keeps that list in step with the results the grid
  // records.
  if (m_backtest.LastOutcome().failed) return false;
  summary.money = figures.money;
  summary.points = figures.points;
  summary.events = figures.events;
  m_runs.push_back(figures);
  return true;
}

void BacktestOptimisationTarget::SetOptimising(bool on) { m_backtest.Strategy().SetOptimising(on); }

bool OptimiseBacktest(Backtest& backtest, const std::vector<std::pair<std::string, std::string>>& ranges,
                      BacktestOptimisation& result, std::string& error) {
  if (ranges.empty()) {
    error = "no range to optimise";
    return false;
  }
  BacktestOptimisationTarget target(backtest);
  // These checks touch only the target's texts, so a false return leaves the back-test's inputs as
  // they were. Once they pass, at least one text is a range, so Start builds a grid and a worker
  // and both pointers read below are set.
  for (const auto& [qualified, text] : ranges) {
    if (!ParamRange::Create(text)) {
      error = "not a range FROM..TO:STEP: " + text;
      return false;
    }
    if (!target.SetText(qualified, text)) {
      error = "no input " + qualified;
      return false;
    }
  }
  StrategyOptimisation optimisation;
  optimisation.Start(target.Texts(), target, {[&result](std::int64_t n) { result.passCount = n; }, {}, {}});
  optimisation.Wait();
  const OptimizationWorker& worker = *optimisation.Worker();
  result.grid = *optimisation.Grid();
  result.completed = worker.Completed();
  const std::size_t passes = result.grid.Results().size();
  // The recorded passes come first and a successful final run last: 11 passes and a final run make
  // 12 entries, of which the first 11 are copied here.
  result.passFigures.assign(target.Runs().begin(), target.Runs().begin() + static_cast<std::ptrdiff_t>(passes));
  if (worker.FinalRun() && target.Runs().size() > passes) result.final = target.Runs().back();
  // A failed pass rules out the final run, so the last outcome still belongs to that pass.
  if (worker.PassFailed()) result.failure = target.LastOutcome();
  result.inputs = target.Texts();
  return true;
}
