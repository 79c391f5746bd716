// "script optimise": a back-test of trading signals run once for every
// combination of the input ranges, as a strategy's recalculation optimises
// its inputs; then the best pass applied and run once more.
#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "strategy/optimisation_backtest.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/probe.h"
#include "tools/corvant-probe/script_host_words.h"

namespace {

constexpr const char* kName = "script optimise";

std::string Shortest(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Every "NAME=VALUE" of a repeated option.
bool Pairs(const probe::Args& args, const std::string& option,
           std::vector<std::pair<std::string, std::string>>& out) {
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != option) continue;
    const std::string& pair = args[++i];
    const auto eq = pair.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::fprintf(stderr, "corvant-probe %s: %s wants SIGNAL.NAME=VALUE, not '%s'\n", kName, option.c_str(),
                   pair.c_str());
      return false;
    }
    out.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
  }
  return true;
}

bool ReadOptions(const probe::Args& args, BacktestOptions& options,
                 std::vector<std::pair<std::string, std::string>>& ranges) {
  const auto files = probe::Positional(args, {"--signal", "--pips", "--lot-units", "--mode", "--pyramiding",
                                              "--buy-spread", "--sell-spread", "--input", "--range",
                                              "--function-dir", "--files-dir"});
  if (files.size() != 1) return false;
  for (std::size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "--signal") options.signals.push_back(args[++i]);
  if (options.signals.empty()) return false;
  std::string error;
  if (!probe::ReadBarsFile(files[0], options.bars, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return false;
  }
  options.pips = std::strtod(probe::Option(args, "--pips", "0.0001").c_str(), nullptr);
  options.lotUnits = std::strtod(probe::Option(args, "--lot-units", "100000").c_str(), nullptr);
  options.mode = static_cast<int>(probe::IntOption(args, "--mode", 0));
  options.pyramiding = static_cast<int>(probe::IntOption(args, "--pyramiding", 0));
  options.buySpread = static_cast<int>(probe::IntOption(args, "--buy-spread", 0));
  options.sellSpread = static_cast<int>(probe::IntOption(args, "--sell-spread", 0));
  options.functionDir = probe::Option(args, "--function-dir");
  probe_script::PrepareBuiltins(args);
  std::vector<std::pair<std::string, std::string>> inputs;
  if (!Pairs(args, "--input", inputs) || !Pairs(args, "--range", ranges)) return false;
  // An input text that is a range is optimised, as a strategy's input texts are.
  for (auto& input : inputs)
    (ParamRange::Create(input.second) ? ranges : options.inputs).push_back(std::move(input));
  return !ranges.empty();
}

std::string Qualified(const std::string& signal, const std::string& name) { return signal + "." + name; }

void PrintFigures(const BacktestFigures& f) {
  std::printf("money=%s points=%s gross_profit=%s gross_loss=%s net_profit=%s volume=%lld events=%d "
              "discarded_exits=%d net_position=%d\n",
              Shortest(f.money).c_str(), Shortest(f.points).c_str(), Shortest(f.gross_profit).c_str(),
              Shortest(f.gross_loss).c_str(), Shortest(f.net_profit).c_str(), f.volume, f.events,
              f.discarded_exits, f.net_position);
}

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
    PrintFigures(r.passFigures[i]);
  }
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
  std::string out = "{\"pass_count\":" + std::to_string(r.passCount) + ",\"passes\":[";
  for (std::size_t i = 0; i < r.grid.Results().size(); ++i) {
    const PassResult& pass = r.grid.Results()[i];
    out += i ? "," : "";
    out += "{\"pass\":" + std::to_string(pass.pass) + ",\"values\":{";
    for (std::size_t k = 0; k < pass.values.size(); ++k) {
      const PassValue& v = pass.values[k];
      out += (k ? "," : "") + Quoted(Qualified(v.signal, v.name)) + ":" + Shortest(v.value);
    }
    out += "},\"figures\":" + JsonFigures(r.passFigures[i]) + "}";
  }
  out += "],\"best_pass\":" + (r.grid.Best() ? std::to_string(r.grid.Best()->pass) : std::string("null"));
  out += ",\"inputs\":{";
  for (std::size_t k = 0; k < r.inputs.size(); ++k)
    out += (k ? "," : "") + Quoted(Qualified(r.inputs[k].signal, r.inputs[k].name)) + ":" + Quoted(r.inputs[k].text);
  out += "},\"final\":" + (r.final ? JsonFigures(*r.final) : std::string("null"));
  out += std::string(",\"completed\":") + (r.completed ? "true" : "false");
  if (r.failure)
    out += ",\"failure\":{\"bar\":" + std::to_string(r.failure->bar) + ",\"kind\":" + Quoted(r.failure->errorKind) +
           ",\"text\":" + Quoted(r.failure->text) + "}";
  std::printf("%s}\n", out.c_str());
}

int Optimise(const probe::Args& args) {
  BacktestOptions options;
  std::vector<std::pair<std::string, std::string>> ranges;
  if (!ReadOptions(args, options, ranges)) return probe::Usage(kName);
  Backtest backtest;
  std::string error;
  if (!backtest.Load(options, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 1;
  }
  BacktestOptimisation result;
  if (!OptimiseBacktest(backtest, ranges, result, error)) {
    std::fprintf(stderr, "corvant-probe %s: %s\n", kName, error.c_str());
    return 2;
  }
  if (probe::HasFlag(args, "--json")) PrintJson(result);
  else PrintText(result);
  return result.failure ? 1 : 0;
}

PROBE_COMMAND(kName,
              "--signal FILE [--signal FILE]... BARS.csv --range SIGNAL.NAME=FROM..TO:STEP [--range ...]...\n"
              "    [--pips 0.0001] [--lot-units 100000] [--mode N] [--pyramiding N] [--buy-spread PIPS]\n"
              "    [--sell-spread PIPS] [--input SIGNAL.NAME=VALUE]... [--function-dir DIR] [--files-dir DIR]\n"
              "    [--json]   (every pass's values and figures, the best pass, the inputs after, the final run's figures)",
              Optimise);

}  // namespace
