// corvant-probe script backtest: trading signals run as one strategy over a
// bars file; the trade records, the figures and the performance report.
#include <cstdio>
#include <utility>

#include "strategy/backtest.h"
#include "strategy/strategy_report.h"
#include "strategy/trading_strategy.h"
#include "tools/corvant-probe/backtest_options.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/probe.h"

namespace {

using probe_script::JsonText;
using probe_script::Shortest;

// Runs the signals once over the bars and prints that one run as trade records, figures and a
// report table. RunBacktestCommand reads the options, loads and runs the back-test, then hands the
// position book, figures, report and outcome to PrintJsonText or PrintText. Both printers name a
// record by its place in the book's event list, which EventIndex works out, so the pairs of
// entries and exits can be followed by number. A run that fails but leaves a book is still printed
// before the error status is returned.
constexpr const char* kName = "script backtest";

std::string TimeText(const OleDateTime& time) { return time.Format("%Y-%m-%d %H:%M"); }

// Index of each record in the book's time order.
std::map<const StrategyTradeEvent*, int> EventIndex(const PositionBook& book) {
  // Records are keyed by address, so two records with equal fields keep separate numbers. The map
  // holds good only while the book's event list stays unchanged.
  std::map<const StrategyTradeEvent*, int> index;
  for (std::size_t i = 0; i < book.Events().size(); ++i) index[book.Events()[i]] = static_cast<int>(i);
  return index;
}

// Takes any container whose elements unpack into a record pointer and a quantity, so entries and
// exits share it. Record 0 with quantity 2 and record 3 with quantity 1 give "0:2 3:1" as text and
// "[[0, 2], [3, 1]]" as JSON; no pairs give an empty text or "[]".
template <class Pairs>
std::string PairsText(const Pairs& pairs, const std::map<const StrategyTradeEvent*, int>& index, bool json) {
  std::string out = json ? "[" : "";
  bool first = true;
  for (const auto& [record, q] : pairs) {
    const auto it = index.find(record);
    // A record outside the book's list shows as -1 instead of being dropped, so its quantity still
    // appears.
    const int i = it == index.end() ? -1 : it->second;
    out += first ? "" : (json ? ", " : " ");
    out += json ? "[" + std::to_string(i) + ", " + std::to_string(q) + "]" : std::to_string(i) + ":" + std::to_string(q);
    first = false;
  }
  return json ? out + "]" : out;
}

void PrintJsonText(const PositionBook& book, const BacktestFigures& f, const StrategyReportTable& report,
               const BacktestOutcome& outcome) {
  const auto index = EventIndex(book);
  std::printf("{\"events\": [");
  for (std::size_t i = 0; i < book.Events().size(); ++i) {
    const StrategyTradeEvent& e = *book.Events()[i];
    // The object is left open after "pairs", because the fields that follow depend on whether the
    // record is an entry or an exit.
    std::printf("%s\n  {\"type\": \"%s\", \"side\": \"%s\", \"bar\": %d, \"time\": %s, \"name\": %s, \"signal\": %s, "
                "\"price\": %s, \"quantity\": %d, \"net_after\": %d, \"pairs\": ",
                i ? "," : "", e.IsEntry() ? "entry" : "exit", e.IsLong() ? "long" : "short", e.Bar(),
                JsonText(TimeText(e.Time())).c_str(), JsonText(e.Name()).c_str(), JsonText(e.Signal()).c_str(),
                Shortest(e.Price()).c_str(), e.Quantity(), e.NetAfter());
    // A null AsEntry selects the exit branch, where AsExit is used without a test, so a record has
    // to be one or the other.
    if (const StrategyEntry* entry = e.AsEntry()) {
      std::printf("%s}", PairsText(entry->ClosingPairs(), index, true).c_str());
    } else {
      const StrategyExit* exit = e.AsExit();
      std::printf("%s, \"kind\": %d, \"closed\": %d, \"from_entry\": %s}",
                  PairsText(exit->ClosedPairs(), index, true).c_str(), exit->ExitKind(), exit->ClosedQuantity(),
                  JsonText(exit->FromEntry()).c_str());
    }
  }
  std::printf("],\n \"figures\": {\"money\": %s, \"points\": %s, \"gross_profit\": %s, \"gross_loss\": %s, "
              "\"net_profit\": %s, \"volume\": %lld, \"events\": %d, \"discarded_exits\": %d, \"net_position\": %d},\n",
              Shortest(f.money).c_str(), Shortest(f.points).c_str(), Shortest(f.gross_profit).c_str(),
              Shortest(f.gross_loss).c_str(), Shortest(f.net_profit).c_str(), f.volume, f.events, f.discarded_exits,
              f.net_position);
  // Cells are finished report text, so numbers among them are quoted as strings too.
  auto cells = [](const StrategyReportTable::Line& line) {
    std::string out = "[";
    for (std::size_t c = 0; c < line.cells.size(); ++c) out += (c ? ", " : "") + JsonText(line.cells[c]);
    return out + "]";
  };
  std::printf(" \"report\": {\"rows\": [");
  for (std::size_t r = 0; r < report.rows.size(); ++r) {
    const auto& row = report.rows[r];
    std::printf("%s\n  {\"cells\": %s, \"sub_rows\": [", r ? "," : "", cells(row.main).c_str());
    for (std::size_t s = 0; s < row.subRows.size(); ++s) std::printf("%s%s", s ? ", " : "", cells(row.subRows[s]).c_str());
    std::printf("]}");
  }
  std::printf("], \"totals\": %s},\n \"skipped_bars\": %d, \"error\": ", cells(report.totals).c_str(),
              outcome.skippedBars);
  // This last field also closes the document: the failure branch ends with two braces, one for the
  // error object and one for the outer object, and the other branch with one.
  if (outcome.failed)
    std::printf("{\"bar\": %d, \"kind\": %s, \"text\": %s}}\n", outcome.bar, JsonText(outcome.errorKind).c_str(),
                JsonText(outcome.text).c_str());
  else
    std::printf("null}\n");
}

// The run's error is not part of this form; the caller prints it on stderr. The JSON form carries
// it in the document as well.
void PrintText(const PositionBook& book, const BacktestFigures& f, const StrategyReportTable& report,
               const BacktestOutcome& outcome) {
  const auto index = EventIndex(book);
  std::printf("events:\n");
  for (std::size_t i = 0; i < book.Events().size(); ++i) {
    const StrategyTradeEvent& e = *book.Events()[i];
    std::printf("%zu %s %s bar=%d time=%s name=%s signal=%s price=%s quantity=%d net_after=%d pairs=", i,
                e.IsEntry() ? "entry" : "exit", e.IsLong() ? "long" : "short", e.Bar(), TimeText(e.Time()).c_str(),
                e.Name().c_str(), e.Signal().c_str(), Shortest(e.Price()).c_str(), e.Quantity(), e.NetAfter());
    if (const StrategyEntry* entry = e.AsEntry()) {
      std::printf("%s\n", PairsText(entry->ClosingPairs(), index, false).c_str());
    } else {
      const StrategyExit* exit = e.AsExit();
      std::printf("%s kind=%d closed=%d from_entry=%s\n", PairsText(exit->ClosedPairs(), index, false).c_str(),
                  exit->ExitKind(), exit->ClosedQuantity(), exit->FromEntry().c_str());
    }
  }
  std::printf("figures: money=%s points=%s gross_profit=%s gross_loss=%s net_profit=%s volume=%lld events=%d "
              "discarded_exits=%d net_position=%d\n",
              Shortest(f.money).c_str(), Shortest(f.points).c_str(), Shortest(f.gross_profit).c_str(),
              Shortest(f.gross_loss).c_str(), Shortest(f.net_profit).c_str(), f.volume, f.events, f.discarded_exits,
              f.net_position);
  // The lead text is a label or an indent: two spaces mark a sub-row, and the totals carry their
  // name.
  auto line = [](const char* lead, const StrategyReportTable::Line& l) {
    std::printf("%s", lead);
    for (std::size_t c = 0; c < l.cells.size(); ++c) std::printf("%s%s", c ? " | " : "", l.cells[c].c_str());
    std::printf("\n");
  };
  std::printf("report:\n");
  // The titles go into a Line so that the header is joined by the same code as the rows. They are
  // assigned by index, so a default Line must already have ColumnCount cells.
  StrategyReportTable::Line titles;
  for (int c = 0; c < StrategyReportWriter::ColumnCount; ++c)
    titles.cells[static_cast<std::size_t>(c)] = StrategyReportWriter::ColumnTitle(c);
  line("", titles);
  for (const auto& row : report.rows) {
    line("", row.main);
    for (const auto& sub : row.subRows) line("  ", sub);
  }
  line("totals: ", report.totals);
  std::printf("skipped_bars: %d\n", outcome.skippedBars);
}

// backtest --signal FILE [--signal FILE]... BARS [--pips P] [--lot-units N] [--mode N] [--pyramiding N]
//          [--buy-spread PIPS] [--sell-spread PIPS] [--input SIGNAL.NAME=VALUE]... [--function-dir DIR] [--json]
int RunBacktestCommand(const probe::Args& args) {
  BacktestOptions options;
  if (const int status = probe_script::ReadBacktestOptions(args, kName, {}, options)) return status;

  std::string error;
  Backtest backtest;
  // The options are given up to the back-test here and must not be read afterwards.
  if (!backtest.Load(std::move(options), error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 1;
  }
  const BacktestFigures figures = backtest.Run();
  const BacktestOutcome& outcome = backtest.LastOutcome();
  const PositionBook* book = backtest.Strategy().Book();
  // Without a book there is nothing to print and the status is 1; a failed run that has a book is
  // printed and ends with 2.
  if (!book) {
    std::fprintf(stderr, "corvant-probe %s: the run made no position book\n", kName);
    return 1;
  }
  StrategyReportTable report;
  WriteStrategyReport(*book, report);
  if (probe::HasFlag(args, "--json")) PrintJsonText(*book, figures, report, outcome);
  else PrintText(*book, figures, report, outcome);
  // Tested after printing, so what the book holds still reaches stdout. The message goes to stderr
  // and leaves the JSON on stdout parseable.
  if (outcome.failed) {
    std::fprintf(stderr, "run error: bar=%d kind=%s text=%s\n", outcome.bar, outcome.errorKind.c_str(),
                 outcome.text.c_str());
    return 2;
  }
  return 0;
}

}  // namespace

PROBE_COMMAND(kName,
              "--signal FILE [--signal FILE]... BARS [--pips 0.0001] [--lot-units 100000] [--mode N] [--pyramiding N]\n"
              "    [--buy-spread PIPS] [--sell-spread PIPS] [--input SIGNAL.NAME=VALUE]... [--function-dir DIR]\n"
              "    [--files-dir DIR] [--json]\n"
              "    (signals, source or .stl, named by their file in upper case, run as one strategy: events, figures,\n"
              "    report)",
              RunBacktestCommand);
