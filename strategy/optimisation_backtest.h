#pragma once
// An optimisation of a loaded back-test: the ranges name signal inputs, every
// pass is one back-test run, and the figures of each run are kept for the
// report. Used by the probe and the benchmarks.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "strategy/backtest.h"
#include "strategy/optimisation.h"

// A back-test as the strategy the grid optimises. Input texts are kept here
// (ranges are no expressions the back-test could hold); bindings go to the
// back-test as numbers.
class BacktestOptimisationTarget : public OptimisationTarget {
 public:
  explicit BacktestOptimisationTarget(Backtest& backtest);

  // Sets the text of an input ("SIGNAL.NAME", any letter case); false when
  // there is no such input.
  bool SetText(const std::string& qualified, const std::string& text);
  const std::vector<InputText>& Texts() const { return m_texts; }

  bool BindInput(const std::string& signal, const std::string& name, double value, bool write) override;
  bool BindInputText(const std::string& signal, const std::string& name, const std::string& text) override;
  bool RunPass(ProfitSummary& summary) override;
  void SetOptimising(bool on) override;

  // Every successful run's figures, in run order.
  const std::vector<BacktestFigures>& Runs() const { return m_runs; }
  // The outcome of the last run (why it failed).
  const BacktestOutcome& LastOutcome() const { return m_backtest.LastOutcome(); }

 private:
  InputText* Find(const std::string& signal, const std::string& name);

  Backtest& m_backtest;
  std::vector<InputText> m_texts;
  std::vector<BacktestFigures> m_runs;
};

struct BacktestOptimisation {
  std::int64_t passCount = 0;
  bool completed = false;
  OptimizationGrid grid;
  std::vector<BacktestFigures> passFigures;  // one per recorded pass
  std::vector<InputText> inputs;             // the texts after the optimisation
  std::optional<BacktestFigures> final;      // the run with the best values
  std::optional<BacktestOutcome> failure;    // the pass that failed
};

// Runs the optimisation of `ranges` ("SIGNAL.NAME" -> "from..to:step") on
// the optimisation worker and waits for it. False with `error` set when a
// range names no input or is no range.
bool OptimiseBacktest(Backtest& backtest, const std::vector<std::pair<std::string, std::string>>& ranges,
                      BacktestOptimisation& result, std::string& error);
