// "script run" and "script eval": a script or one expression run over a bars
// file, the way a chart runs an indicator.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "chart/bars/live_bar_series.h"
#include "script/el_indicator.h"
#include "script/el_library_file.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-probe/cmd_script.h"
#include "tools/corvant-probe/script_host_words.h"

using namespace script;

namespace probe_script {

namespace {

// Runs an indicator script, or a single expression, over a bars file and prints what it yields.
// Run and Eval take the same path: UseFunctionDir fills the process-wide function names, the
// script or expression is parsed, LoadChart prepares the chart, and Attach gives the state for the
// run. The names must be there before parsing, and the chart must be loaded before attaching. Run
// prints the plots bar by bar, Eval the value kept from the last bar. ReportOutcome and ExitCode
// then turn the outcome into a message and a status for both.
std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

// The chart options shared by run and eval; false after reporting a bad
// bars file.
bool LoadChart(const probe::Args& args, const std::string& barsPath, Gpp_ChartScope& chart) {
  // An empty path leaves this list empty and is no error; Eval uses that for an expression without
  // bars.
  std::vector<Gpp_Bar> bars;
  if (!barsPath.empty()) {
    std::string error;
    if (!probe::ReadBarsFile(barsPath, bars, error)) {
      std::fprintf(stderr, "corvant-probe script: %s\n", error.c_str());
      return false;
    }
  }
  // The default period is worked out from the bars, so they have to be read first.
  const int period = static_cast<int>(probe::IntOption(args, "--period", Gpp_SmallestBarStep(bars)));
  Gpp_LiveBarSeries series;
  series.assignBars(bars, period);
  chart.Snapshot(series);
  chart.SetPeriod(period);
  const std::string pips = probe::Option(args, "--pips", "0.0001");
  chart.SetInstrument(probe::Option(args, "--symbol"), 0, std::strtod(pips.c_str(), nullptr));
  AttachPrint(args, chart);
  return true;
}

// The function names the parser accepts: the system library's and the
// scripts folder's functions, and the words a chart or an indicator adds.
void UseFunctionDir(const probe::Args& args) {
  PrepareBuiltins(args);
  // These two objects are made only to be asked for their words; nothing is run with them.
  Gpp_ChartScope chart;
  EL_IndicatorContext indicator;
  // The casts give both pointers one type, without which the braced list could not be deduced.
  for (const EL_WordScope* scope : {static_cast<const EL_WordScope*>(&chart),
                                    static_cast<const EL_WordScope*>(&indicator)})
    for (const auto& word : scope->WordNames()) EL_GetFunctionNames().Add(word);
}

// Goes to stderr, so the results on stdout stay free of messages. A completed run prints nothing.
void ReportOutcome(const EL_RunOutcome& outcome) {
  if (outcome.kind == EL_RunOutcome::Failed)
    std::fprintf(stderr, "run error: bar=%d kind=%s text=%s\n", outcome.bar, outcome.errorKind.c_str(),
                 outcome.text.c_str());
  else if (outcome.kind == EL_RunOutcome::Stopped)
    std::fprintf(stderr, "run stopped: bar=%d\n", outcome.bar);
}

// Gives 2 for a failed run, 3 for a stopped one and 0 otherwise. Status 1 is used elsewhere for
// errors found before the run and for an Eval without a value.
int ExitCode(const EL_RunOutcome& outcome) {
  return outcome.kind == EL_RunOutcome::Failed ? 2 : outcome.kind == EL_RunOutcome::Stopped ? 3 : 0;
}

// Records the bar number each bar is evaluated with, and starts the stop
// timer with the first bar (a full run clears the stop flag as it begins).
class ProbeIndicator : public EL_IndicatorContext {
 public:
  using EL_IndicatorContext::EL_IndicatorContext;
  // Destroying a joinable std::thread ends the program, and the timer thread uses this object, so
  // it is waited for here. The wait lasts until the delay is over, even if the run finished
  // earlier.
  ~ProbeIndicator() override {
    if (m_timer.joinable()) m_timer.join();
  }
  void OnBarOpen(EL_RunState& state, bool complete) override {
    // A thread that has finished stays joinable until it is joined, which happens only in the
    // destructor, so this test lets the timer start just once.
    if (m_stopAfterMs >= 0 && !m_timer.joinable())
      m_timer = std::thread([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(m_stopAfterMs));
        RequestStop();
      });
    // Skipped bars are taken off and counting starts at 1: with 10 skipped bars, a current bar of
    // 10 gives 1 and 12 gives 3.
    barNumbers.push_back(m_currentBar - m_skippedBars + 1);
    EL_IndicatorContext::OnBarOpen(state, complete);
  }
  std::vector<int> barNumbers;
  // Negative means no timer, and 0 asks for a stop as soon as the timer thread runs. Set it before
  // the run, since the first bar reads it.
  long long m_stopAfterMs = -1;

 private:
  std::thread m_timer;
};

// A ".itl" file is read as a compiled indicator together with its settings; another extension is
// parsed as source and leaves the settings as they were. Both branches throw
// EL_DeserializationError for a file that cannot be read, so Run needs one message for the two.
std::unique_ptr<ELang_Script> LoadScript(const std::string& path, EL_IndicatorSettings& settings) {
  const std::string name = StemOf(path);
  if (std::filesystem::path(path).extension() == ".itl") {
    EL_LibraryReader reader{std::filesystem::path(path)};
    auto root = reader.ReadIndicator(settings, nullptr, true);
    if (!root) throw EL_DeserializationError();
    return root;
  }
  bool ok = false;
  const std::string text = ReadFile(path, ok);
  if (!ok) throw EL_DeserializationError();
  EL_VedeRedovavuParser parser(name, text, EL_ModeIndicator);
  return parser.Parse();
}

}  // namespace

// run SCRIPT BARS [--input NAME=VALUE]... [--function-dir DIR] [--period MIN] [--pips P] [--symbol S]
//     [--stop-after-ms N] [--json]
int Run(const probe::Args& args) {
  const auto files = probe::Positional(
      args, {"--input", "--function-dir", "--period", "--pips", "--symbol", "--stop-after-ms", "--output", "--files-dir"});
  if (files.size() != 3) return probe::Usage("script");
  UseFunctionDir(args);
  EL_IndicatorSettings settings;
  std::unique_ptr<ELang_Script> root;
  try {
    root = LoadScript(files[1], settings);
  } catch (const EL_VedeRedovavuParser::Error& e) {
    return ReportParseFailure(e);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return ReportScannerFailure(e);
  } catch (const EL_DeserializationError&) {
    std::fprintf(stderr, "corvant-probe script: cannot read %s\n", files[1].c_str());
    return 1;
  }
  // --input may be repeated, so the raw arguments are walked. The bound guarantees that a word
  // follows, and a trailing --input without one is ignored.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--input") continue;
    const std::string& pair = args[i + 1];
    // Cuts at the first '=', so "A=B=C" sets A to "B=C". Without an '=' the name is the whole
    // word, and the test below reports it before eq + 1 is used.
    const auto eq = pair.find('=');
    const std::string name = pair.substr(0, eq);
    try {
      if (eq == std::string::npos || !EL_SetInputValue(pair.substr(eq + 1), name, *root)) {
        std::fprintf(stderr, "corvant-probe script: no input %s\n", name.c_str());
        return 1;
      }
    } catch (const EL_VedeRedovavuParser::Error& e) {
      return ReportParseFailure(e);
    } catch (const EL_VedeRedovavuScanner::Error& e) {
      return ReportScannerFailure(e);
    }
  }

  Gpp_ChartScope chart;
  if (!LoadChart(args, files[2], chart)) return 1;
  chart.SetErrorSink([](int, const std::string&) {});  // reported from the outcome
  ProbeIndicator context;
  context.SetSettings(settings);
  // The inputs have to be set before this, as root is null once moved.
  context.SetProgram(std::move(root));
  context.m_stopAfterMs = probe::IntOption(args, "--stop-after-ms", -1);
  EL_RunState state = chart.Attach(context);
  const EL_RunOutcome outcome = context.GuardedFullRun(state);

  // Counts the bars that were opened, not those in the file, so a run cut short lists only the
  // bars it reached.
  const int bars = static_cast<int>(context.barNumbers.size());
  // The last argument stands in for a bar without a plotted value: null in JSON, an empty field in
  // CSV.
  auto plotText = [&](int plot, int bar, const char* none) {
    const auto value = context.Plot(plot).GetAt(bar);
    return value ? Shortest(*value) : std::string(none);
  };
  if (probe::HasFlag(args, "--json")) {
    std::printf("{\"plots\": {");
    bool first = true;
    // Plots count from 0 here and from 1 in the output. Empty plots are left out, so the comma
    // depends on a flag and not on p.
    for (int p = 0; p < EL_IndicatorContext::PlotCount; ++p) {
      if (context.Plot(p).IsEmpty()) continue;
      std::printf("%s\"PLOT%d\": [", first ? "" : ", ", p + 1);
      first = false;
      for (int b = 0; b < bars; ++b) std::printf("%s%s", b ? ", " : "", plotText(p, b, "null").c_str());
      std::printf("]");
    }
    std::printf("}, \"skipped_bars\": %d, \"ignored_bars\": %d, \"evaluated_bars\": %d, \"error\": ",
                context.m_skippedBars, context.IgnoredBars(), context.EvaluatedBars());
    if (outcome.kind == EL_RunOutcome::Failed)
      std::printf("{\"bar\": %d, \"kind\": %s, \"text\": %s}}\n", outcome.bar, JsonText(outcome.errorKind).c_str(),
                  JsonText(outcome.text).c_str());
    else
      std::printf("null}\n");
  } else {
    // Empty plots keep their column here, unlike in JSON. The four titles must agree with
    // PlotCount, which sets the number of fields in each row.
    std::printf("bar,barnumber,PLOT1,PLOT2,PLOT3,PLOT4\n");
    for (int b = 0; b < bars; ++b) {
      std::printf("%d,%d", b, context.barNumbers[static_cast<std::size_t>(b)]);
      for (int p = 0; p < EL_IndicatorContext::PlotCount; ++p) std::printf(",%s", plotText(p, b, "").c_str());
      std::printf("\n");
    }
  }
  ReportOutcome(outcome);
  return ExitCode(outcome);
}

namespace {

// Evaluates one expression (bound as the input of a pseudo-script) on every
// bar and keeps the text of its last value.
class ExpressionContext : public EL_ExecutionContext {
 public:
  // Keeps a reference only, so the script must outlive the context.
  explicit ExpressionContext(ELang_Script& root) : m_root(root) {}
  void ExecuteProgram(EL_RunState& state) override {
    value.reset();  // a bar that ends early leaves no value
    m_root.Execute(state);
    // The script is executed first, then the expression is read from the input X that Eval
    // declared.
    ELang_Expression& e = *m_root.Input("X")->Expression();
    // The result type picks the getter, so a boolean prints as a word and text as it is; any other
    // type is read as a number.
    switch (e.ResultType()) {
      case EL_TypeBool: value = e.GetBool(state, 0, nullptr) ? "true" : "false"; break;
      case EL_TypeText: value = e.GetString(state, 0, nullptr); break;
      default: value = Shortest(e.GetNumber(state, 0, nullptr));
    }
  }
  // Overwritten on each bar, so after a run it belongs to the last one and is empty if that bar
  // ended early.
  std::optional<std::string> value;

 private:
  ELang_Script& m_root;
};

}  // namespace

// eval EXPR [BARS] [--function-dir DIR] [--period MIN] [--pips P] [--symbol S]
int Eval(const probe::Args& args) {
  // The word "eval" counts as rest[0], so two entries mean no bars file and three mean one was
  // given.
  const auto rest =
      probe::Positional(args, {"--function-dir", "--period", "--pips", "--symbol", "--output", "--files-dir"});
  if (rest.size() < 2 || rest.size() > 3) return probe::Usage("script");
  UseFunctionDir(args);
  ELang_Script root("EXPRESSION");
  // The 0 is a placeholder: EL_SetInputValue needs a declared X whose value it can replace with
  // the expression.
  root.DeclareInput("X", std::make_unique<ELang_NumericLiteral>(0));
  try {
    EL_SetInputValue(rest[1], "X", root);
  } catch (const EL_VedeRedovavuParser::Error& e) {
    return ReportParseFailure(e);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    return ReportScannerFailure(e);
  }
  Gpp_ChartScope chart;
  if (!LoadChart(args, rest.size() == 3 ? rest[2] : std::string(), chart)) return 1;
  chart.SetErrorSink([](int, const std::string&) {});
  ExpressionContext context(root);
  EL_RunState state = chart.Attach(context);
  EL_RunOutcome outcome;
  if (chart.BarCount() > 0) {
    outcome = context.GuardedFullRun(state);
  } else {
    // Without bars the expression is evaluated once, as on a first bar.
    context.BeginRun(state);
    context.Reset(state);
    // This path does not go through GuardedFullRun, so the exception is caught here and put into
    // the same kind of outcome for the shared reporting below.
    try {
      context.RunBar(state);
    } catch (const EL_Exception& e) {
      outcome.kind = EL_RunOutcome::Failed;
      outcome.bar = 0;
      outcome.errorKind = EL_ExceptionKindName(e);
      // For another exception type the text stays empty and the kind name alone describes the
      // error.
      if (const auto* error = dynamic_cast<const EL_Exception_ExecutionError*>(&e)) outcome.text = error->Message();
    }
  }
  // A failed or stopped run may still hold the value of an earlier bar, which must not be printed
  // as the result.
  if (outcome.kind == EL_RunOutcome::Completed) {
    if (!context.value) {
      // The last bar was skipped (its bars ago reach before the chart).
      std::fprintf(stderr, "no value at the last bar\n");
      return 1;
    }
    std::printf("%s\n", context.value->c_str());
  }
  ReportOutcome(outcome);
  return ExitCode(outcome);
}

}  // namespace probe_script
