// "script optimise": a back-test of trading signals run once for every
// combination of the input ranges, as a strategy's recalculation optimises
// its inputs; then the best pass applied and run once more.
#include <cstdio>
#include <string>
#include <vector>

#include "strategy/optimisation_backtest.h"
#include "tools/corvant-probe/backtest_options.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/probe.h"

namespace {

// Runs a back-test over a grid of input values and prints every pass held in the grid, the best
// pass and the final run. ReadOptions separates fixed inputs from ranges, the back-test is loaded
// once, and OptimiseBacktest fills a single BacktestOptimisation from it. PrintText and PrintJson
// are two views of that result. Both match grid.Results() with passFigures by position, so the two
// lists must stay in step.
constexpr const char* kName = "script optimise";

using probe_script::JsonText;
using probe_script::Shortest;

// The back-test's options; the ranges of --range and of the --input texts
// that are ranges. 0, or the exit status after printing why.
int ReadOptions(const probe::Args& args, BacktestOptions& options,
                std::vector<std::pair<std::string, std::string>>& ranges) {
  if (const int status = probe_script::ReadBacktestOptions(args, kName, {"--range"}, options)) return status;
  if (!probe_script::ReadPairs(args, kName, "--range", ranges)) return 2;
  // An input text that is a range is optimised, as a strategy's input texts are.
  std::vector<std::pair<std::string, std::string>> inputs;
  // An input text that ParamRange::Create accepts joins the ranges, after those given by --range,
  // and the others stay fixed. So A.LEN=10..20:5 is optimised, while A.LEN=10 remains a plain
  // input.
  for (auto& input : options.inputs)
    (ParamRange::Create(input.second) ? ranges : inputs).push_back(std::move(input));
  // The loop moved every pair out of the old list, so it is replaced by the fixed inputs;
  // otherwise the emptied pairs would still be there when the back-test loads.
  options.inputs = std::move(inputs);
  // With no range from either option there is nothing to vary, so the usage is shown.
  return ranges.empty() ? probe::Usage(kName) : 0;
}

// Keeps inputs of the same name apart when several signals run together, in the form that --range
// and --input take.
std::string Qualified(const std::string& signal, const std::string& name) { return signal + "." + name; }

// Prints no label of its own, so the caller can put the pass values or "final" at the start of the
// same line.
void PrintFigures(const BacktestFigures& f) {
  std::printf("money=%s points=%s gross_profit=%s gross_loss=%s net_profit=%s volume=%lld events=%d "
              "discarded_exits=%d net_position=%d\n",
              Shortest(f.money).c_str(), Shortest(f.points).c_str(), Shortest(f.gross_profit).c_str(),
              Shortest(f.gross_loss).c_str(), Shortest(f.net_profit).c_str(), f.volume, f.events,
              f.discarded_exits, f.net_position);
}

// Returns text instead of printing, because the object is placed inside each pass and again under
// "final".
std::string JsonFigures(const BacktestFigures& f) {
  return "{\"money\":" + Shortest(f.money) + ",\"points\":" + Shortest(f.points) +
         ",\"gross_profit\":" + Shortest(f.gross_profit) + ",\"gross_loss\":" + Shortest(f.gross_loss) +
         ",\"net_profit\":" + Shortest(f.net_profit) + ",\"volume\":" + std::to_string(f.volume) +
         ",\"events\":" + std::to_string(f.events) + ",\"discarded_exits\":" + std::to_string(f.discarded_exits) +
         ",\"net_position\":" + std::to_string(f.net_position) + "}";
}

void PrintText(const BacktestOptimisation& r) {
  std::printf("pass_count %lld\n", static_cast<long long>(r.passCount));
  std::printf("passes %zu\n", r.grid.Results().size());
  for (std::size_t i = 0; i < r.grid.Results().size(); ++i) {
    const PassResult& pass = r.grid.Results()[i];
    std::printf("  %d", pass.pass);
    for (const PassValue& v : pass.values)
      std::printf(" %s=%s", Qualified(v.signal, v.name).c_str(), Shortest(v.value).c_str());
    std::printf(" : ");
    // The figures are found by position in the list, not by the pass number.
    PrintFigures(r.passFigures[i]);
  }
  // No best pass prints as 0 here but as null in the JSON form.
  std::printf("best_pass %d\n", r.grid.Best() ? r.grid.Best()->pass : 0);
  std::printf("inputs\n");
  for (const InputText& t : r.inputs) std::printf("  %s=%s\n", Qualified(t.signal, t.name).c_str(), t.text.c_str());
  std::printf("final ");
  if (r.final) PrintFigures(*r.final);
  else std::printf("none\n");
  std::printf("completed %s\n", r.completed ? "true" : "false");
  if (r.failure)
    std::printf("failed at bar %d: %s %s\n", r.failure->bar, r.failure->errorKind.c_str(), r.failure->text.c_str());
}

void PrintJson(const BacktestOptimisation& r) {
  // The document is gathered in one string; its closing brace comes from the final printf, after
  // the optional failure key.
  std::string out = "{\"pass_count\":" + std::to_string(r.passCount) + ",\"passes\":[";
  for (std::size_t i = 0; i < r.grid.Results().size(); ++i) {
    const PassResult& pass = r.grid.Results()[i];
    out += i ? "," : "";
    out += "{\"pass\":" + std::to_string(pass.pass) + ",\"values\":{";
    for (std::size_t k = 0; k < pass.values.size(); ++k) {
      const PassValue& v = pass.values[k];
      out += (k ? "," : "") + JsonText(Qualified(v.signal, v.name)) + ":" + Shortest(v.value);
    }
    out += "},\"figures\":" + JsonFigures(r.passFigures[i]) + "}";
  }
  out += "],\"best_pass\":" + (r.grid.Best() ? std::to_string(r.grid.Best()->pass) : std::string("null"));
  out += ",\"inputs\":{";
  for (std::size_t k = 0; k < r.inputs.size(); ++k)
    out += (k ? "," : "") + JsonText(Qualified(r.inputs[k].signal, r.inputs[k].name)) + ":" + JsonText(r.inputs[k].text);
  out += "},\"final\":" + (r.final ? JsonFigures(*r.final) : std::string("null"));
  // One side has to be a std::string, since two character pointers cannot be added.
  out += std::string(",\"completed\":") + (r.completed ? "true" : "false");
  // The key is left out when nothing failed, unlike "best_pass" and "final", which are written as
  // null when they have no value.
  if (r.failure)
    out += ",\"failure\":{\"bar\":" + std::to_string(r.failure->bar) + ",\"kind\":" + JsonText(r.failure->errorKind) +
           ",\"text\":" + JsonText(r.failure->text) + "}";
  std::printf("%s}\n", out.c_str());
}

int Optimise(const probe::Args& args) {
  BacktestOptions options;
  std::vector<std::pair<std::string, std::string>> ranges;
  if (const int status = ReadOptions(args, options, ranges)) return status;
  Backtest backtest;
  std::string error;
  if (!backtest.Load(options, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 1;
  }
  BacktestOptimisation result;
  // A false return gives status 2 and the error text, with no result printed.
  if (!OptimiseBacktest(backtest, ranges, result, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 2;
  }
  if (probe::HasFlag(args, "--json")) PrintJson(result);
  else PrintText(result);
  // A failure recorded in the result does not suppress the output: the passes are printed first
  // and the status is then 1.
  return result.failure ? 1 : 0;
}

PROBE_COMMAND(kName,
              "--signal FILE [--signal FILE]... BARS.csv --range SIGNAL.NAME=FROM..TO:STEP [--range ...]...\n"
              "    [--pips 0.0001] [--lot-units 100000] [--mode N] [--pyramiding N] [--buy-spread PIPS]\n"
              "    [--sell-spread PIPS] [--input SIGNAL.NAME=VALUE]... [--function-dir DIR] [--files-dir DIR]\n"
              "    [--json]   (every pass's values and figures, the best pass, the inputs after, the final run's figures)",
              Optimise);

}  // namespace
