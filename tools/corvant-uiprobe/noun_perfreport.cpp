// corvant-uiprobe perfreport: trading signals run as one strategy over a
// bars file (the back-test of corvant-probe's script backtest), then the
// strategy's performance report over the run's trades.
// The back-test's headers come before Qt's, whose "signals" keyword would
// take the place of the options' field of that name.
#include "strategy/backtest.h"
#include "tools/corvant-probe/backtest_options.h"

#include <QAbstractScrollArea>
#include <cstdio>

#include "strategy/trading_strategy.h"
#include "strategy/ui/dlg_strategy_performance_report.h"
#include "strategy/ui/strategy_report_view.h"
#include "tools/corvant-uiprobe/uiprobe.h"

// The probe's back-test options report a bad command line this way.
namespace probe {
int Usage(const char* command) { return uiprobe::UsageError(command, "bad arguments"); }
}  // namespace probe

namespace {

constexpr const char* kNoun = "perfreport";

void DumpReport(Dlg_Strategy_PerformanceReport& dialog) {
  StrategyReportView& view = dialog.View();
  view.viewport()->grab();  // paints it now, as the screen last showed it
  std::printf("first=%d page=%d count=%d\n", view.First(), view.PageSize(), view.Count());
  for (const auto& line : view.DrawnLines()) {
    std::string cells;
    for (std::size_t c = 0; c < line.size(); ++c) cells += (c ? "|" : "") + line[c];
    std::printf("row: %s\n", cells.c_str());
  }
}

int PerfReport(uiprobe::Session& session) {
  BacktestOptions options;
  if (const int status = probe_script::ReadBacktestOptions(session.args(), kNoun, {"--name"}, options)) return status;
  std::string error;
  Backtest backtest;
  if (!backtest.Load(options, error)) return uiprobe::UsageError(kNoun, error);
  backtest.Run();
  const TradingStrategy& strategy = backtest.Strategy();
  if (!strategy.Book()) return uiprobe::UsageError(kNoun, "the run made no position book");
  const std::string name = uiprobe::Option(session.args(), "--name", strategy.Signals().front()->Name());

  Dlg_Strategy_PerformanceReport dialog(name, *strategy.Book());
  session.SetDumper([&dialog](QWidget*) { DumpReport(dialog); });
  return session.Present(&dialog);
}

}  // namespace

UIPROBE_NOUN(kNoun,
             "perfreport --signal FILE [--signal FILE]... BARS.csv " PROBE_BACKTEST_OPTIONS
             " (the back-test of corvant-probe script backtest) [--name NAME]: the performance report of the run's trades (NAME: the first signal's by "
             "default); --dump prints first=N page=P count=C, then row: C0|...|C9 per drawn line",
             PerfReport);
