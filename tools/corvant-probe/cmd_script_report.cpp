// corvant-probe script report: trading signals run as one strategy over a
// bars file, and its performance report saved as HTML as the report
// dialog's "Сохранить" saves it.
#include <cstdio>

#include "foundation/localized_text.h"
#include "strategy/backtest.h"
#include "strategy/strategy_report_html.h"
#include "strategy/trading_strategy.h"
#include "tools/corvant-probe/backtest_options.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/probe.h"

namespace {

constexpr const char* kName = "script report";

// report --signal FILE... BARS [back-test options] [--name NAME] --html OUT
int RunReportCommand(const probe::Args& args) {
  BacktestOptions options;
  if (const int status = probe_script::ReadBacktestOptions(args, kName, {"--name", "--html"}, options)) return status;
  const std::string out = probe::Option(args, "--html");
  if (out.empty()) return probe::Usage(kName);

  std::string error;
  Backtest backtest;
  if (!backtest.Load(options, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 1;
  }
  backtest.Run();
  const BacktestOutcome& outcome = backtest.LastOutcome();
  const TradingStrategy& strategy = backtest.Strategy();
  const PositionBook* book = strategy.Book();
  if (!book) {
    std::fprintf(stderr, "corvant-probe %s: the run made no position book\n", kName);
    return 1;
  }
  // The strategy is named after its first signal unless --name says.
  const std::string name = probe::Option(args, "--name", strategy.Signals().front()->Name());
  StrategyReportTable table;
  WriteStrategyReport(*book, table);
  const std::string title = PerformanceReportCaption();
  if (!SaveStrategyReportHtml(table, out, title, name, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 1;
  }
  std::printf("wrote %s: %d trades\n", out.c_str(), table.RowCount());
  if (outcome.failed) {
    std::fprintf(stderr, "run error: bar=%d kind=%s text=%s\n", outcome.bar, outcome.errorKind.c_str(),
                 outcome.text.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

PROBE_COMMAND(kName,
              "--signal FILE [--signal FILE]... BARS " PROBE_BACKTEST_OPTIONS "\n"
              "    (the back-test as script backtest) [--name NAME] --html OUT\n"
              "    (the strategy's performance report saved as HTML, windows-1251; NAME defaults to the first signal's)",
              RunReportCommand);
