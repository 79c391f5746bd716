#pragma once
// One back-test of a set of trading signals over bars already loaded: the
// single run that tools and the optimisation repeat. A `Backtest` loads the
// signals once; its inputs can then be changed between runs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chart/bars/gpp_bar.h"

class TradingStrategy;

struct BacktestOptions {
  // Source texts or compiled ".stl" files; each signal is named by its file's
  // stem in upper case and runs in this order.
  std::vector<std::string> signals;
  std::vector<Gpp_Bar> bars;  // oldest first
  int period = 0;             // minutes; 0: the smallest step between bar times
  double pips = 0.0001;       // the instrument's pip size
  double lotUnits = 100000;   // units per lot (LotFactor = lot units x rate, rate 1 here)
  int mode = 0;               // 0 test only, 1 semi-automatic, 2 automatic
  int pyramiding = 0;         // 0 never add, 1 from another signal only, 2 always
  int buySpread = 0;          // pips
  int sellSpread = 0;         // pips
  // "SIGNAL.NAME" -> value text (an expression of the language), applied in order.
  std::vector<std::pair<std::string, std::string>> inputs;
  // The scripts folder user functions and CALL_SIGNAL signals come from
  // (empty: the folder already set for the process).
  std::string functionDir;
};

// What one run produced; money figures are in account money (scaled by
// LotFactor), points by 1 / pip.
struct BacktestFigures {
  double money = 0;         // summary money of every closing pair
  double points = 0;        // summary points
  double gross_profit = 0;  // positive pairs, money
  double gross_loss = 0;    // losing pairs, money, as a positive number
  double net_profit = 0;    // gross_profit - gross_loss
  long long volume = 0;     // sum of the entries' quantities
  int events = 0;           // entry and exit records
  int discarded_exits = 0;  // exits with nothing to close
  int net_position = 0;     // signed open contracts after the last bar
};

// How a run ended: a script error ends it early (the figures then hold what
// was traded up to that bar).
struct BacktestOutcome {
  // Bars the per-bar policy skipped (a read before the chart's first bar or
  // a function's first value): the signals were not evaluated there.
  int skippedBars = 0;
  bool failed = false;
  int bar = -1;
  std::string errorKind;
  std::string text;
};

// One input of one signal, with the value text it holds now.
struct BacktestInput {
  std::string signal;  // upper case
  std::string name;    // upper case
  std::string text;
};

class Backtest {
 public:
  Backtest();
  ~Backtest();
  Backtest(const Backtest&) = delete;
  Backtest& operator=(const Backtest&) = delete;

  // Reads and compiles the signals, prepares the chart and applies the
  // options' inputs. False with `error` set ("FILE: why", "no input S.N").
  bool Load(const BacktestOptions& options, std::string& error);
  // The same, taking the options' bars instead of copying them (a long
  // history is then held once).
  bool Load(BacktestOptions&& options, std::string& error);

  // Every signal's inputs in signal order, then input name order.
  std::vector<BacktestInput> Inputs() const;
  // `qualified` is "SIGNAL.NAME" (any letter case); the text is an
  // expression. False with `error` set when no such input or a bad text.
  bool SetInput(const std::string& qualified, const std::string& text, std::string& error);
  // The same with a number, as optimisation passes bind their values.
  bool SetInput(const std::string& qualified, double value);

  // One complete back-test with the current inputs.
  BacktestFigures Run();
  const BacktestOutcome& LastOutcome() const;

  // The strategy of the last run: its position book, records and report.
  TradingStrategy& Strategy();

 private:
  bool Load(const BacktestOptions& options, std::vector<Gpp_Bar> bars, std::string& error);

  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

// Load and one run; false with `error` set when loading fails.
bool RunBacktest(const BacktestOptions& options, BacktestFigures& figures, std::string& error,
                 BacktestOutcome* outcome = nullptr);
