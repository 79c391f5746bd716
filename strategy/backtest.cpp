// The back-test runner. The engine lands behind this interface; until then
// loading reports that no engine is there.
#include "strategy/backtest.h"

#include <stdexcept>

struct Backtest::Impl {
  BacktestOutcome outcome;
};

Backtest::Backtest() : m_impl(std::make_unique<Impl>()) {}
Backtest::~Backtest() = default;

bool Backtest::Load(const BacktestOptions&, std::string& error) {
  error = "the back-test engine is not built yet";
  return false;
}

std::vector<BacktestInput> Backtest::Inputs() const { return {}; }

bool Backtest::SetInput(const std::string& qualified, const std::string&, std::string& error) {
  error = "no input " + qualified;
  return false;
}

bool Backtest::SetInput(const std::string&, double) { return false; }

BacktestFigures Backtest::Run() { return {}; }

const BacktestOutcome& Backtest::LastOutcome() const { return m_impl->outcome; }

TradingStrategy& Backtest::Strategy() { throw std::logic_error("no strategy loaded"); }

bool RunBacktest(const BacktestOptions& options, BacktestFigures& figures, std::string& error,
                 BacktestOutcome* outcome) {
  Backtest backtest;
  if (!backtest.Load(options, error)) return false;
  figures = backtest.Run();
  if (outcome) *outcome = backtest.LastOutcome();
  return true;
}
