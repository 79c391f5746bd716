/*
 * Loads trading signals into a strategy, attaches it to a chart made from the given bars, and runs
 * it to collect figures. Load must succeed once before Run; after that, SetInput and Run may
 * alternate as often as needed, since inputs are changed in the loaded scripts without reading the
 * files again. Impl holds the chart, the strategy and the last outcome together, and also a copy
 * of each signal as it was read, which CALL_SIGNAL clones. RunBacktest wraps one load and one run.
 */
#include "strategy/backtest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text/text.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_scanner.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/trading_strategy.h"

using namespace script;

struct Backtest::Impl {
  Gpp_ChartScope chart;
  TradingStrategy strategy;
  BacktestOutcome outcome;
  // Each signal as read, for CALL_SIGNAL to copy by name.
  std::map<std::string, std::unique_ptr<ELang_Script>> pristine;

  StrategySignal* Find(const std::string& qualified, std::string& input) const {
    // At the last dot: a file name (and so a signal name) may hold dots, an input name cannot.
    const auto dot = qualified.rfind('.');
    // "ma.v2.length" splits into signal "MA.V2" and input "LENGTH". `input` is filled in even when
    // the signal turns out not to exist.
    if (dot == std::string::npos) return nullptr;
    input = platform::text::UpperCase(qualified.substr(dot + 1));
    StrategySignal* signal = strategy.FindSignal(platform::text::UpperCase(qualified.substr(0, dot)));
    // A signal is returned only if it has a script and that script has the input, so both SetInput
    // methods use Script() and Input() without checking again.
    return signal && signal->Script() && signal->Script()->IsInput(input) ? signal : nullptr;
  }
};

namespace {

// The names a signal may call: the functions of the system library and of
// the scripts folder (as the editor knows them), and the chart's and the
// strategy's words.
void KnowWords(const std::string& functionDir, const EL_ChartScope& chart, const TradingStrategy& strategy) {
  // The folder is set before the names are refreshed, so that the refresh works on the new folder.
  // The words of the chart and the strategy are added on top of its result.
  if (!functionDir.empty()) EL_SetScriptsFolder(functionDir);
  EL_RefreshFunctionNames(EL_GetFunctionNames());
  for (const EL_WordScope* scope : {static_cast<const EL_WordScope*>(&chart),
                                    static_cast<const EL_WordScope*>(&strategy)})
    for (const auto& word : scope->WordNames()) EL_GetFunctionNames().Add(word);
}

// "FILE:LINE:COLUMN: ", counted from 1 (the scanner counts from 0).
std::string Where(const std::string& path, int line, int column) {
  return path + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": ";
}

// A signal from its source text or compiled file; none with `error` set.
std::unique_ptr<ELang_Script> ReadSignal(const std::string& path, const std::string& name, EL_SignalInfo& info,
                                         std::string& error) {
  // The exceptions caught here become an error text and a null result; any other type passes on to
  // the caller of Load.
  try {
    // The extension is compared in lower case, so a compiled file is recognised whatever the case
    // of its extension. Every other extension is parsed as source text.
    if (platform::text::LowerCase(std::filesystem::path(path).extension().string()) == EL_SignalFileExt()) {
      EL_LibraryReader reader{std::filesystem::path(path)};
      auto root = reader.ReadSignal(info, nullptr, true);
      if (!root) error = path + ": no compiled signal in the file";
      return root;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = path + ": cannot be read";
      return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    EL_VedeRedovavuParser parser(name, text.str(), EL_ModeSignal);
    return parser.Parse();
  } catch (const EL_VedeRedovavuParser::Error& e) {
    error = Where(path, e.token.line, e.token.column) + EL_ParserErrorText(e);
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    error = Where(path, e.line, e.column) + EL_ScannerErrorText(e);
  } catch (const EL_DeserializationError&) {
    error = path + ": not a readable compiled signal";
  }
  return nullptr;
}

}  // namespace

Backtest::Backtest() : m_impl(std::make_unique<Impl>()) {}
Backtest::~Backtest() = default;

bool Backtest::Load(const BacktestOptions& options, std::string& error) {
  // The bars are copied here into the by-value parameter of the private overload, so the caller's
  // options stay as they were and can serve another Backtest.
  return Load(options, options.bars, error);
}

bool Backtest::Load(BacktestOptions&& options, std::string& error) {
  std::vector<Gpp_Bar> bars = std::move(options.bars);
  // A moved-from vector has no guaranteed content; clearing it gives the caller a definite empty
  // one.
  options.bars.clear();
  return Load(options, std::move(bars), error);
}

bool Backtest::Load(const BacktestOptions& options, std::vector<Gpp_Bar> bars, std::string& error) {
  Impl& impl = *m_impl;
  // One Backtest takes one set of signals. To load others, create a new object.
  if (impl.strategy.Signals().size() > 0) {
    error = "signals are loaded already";
    return false;
  }
  // The chart holds the one copy of the bars the run reads (a bar series
  // between them would hold a second and a third while loading).
  const int period = options.period > 0 ? options.period : Gpp_SmallestBarStep(bars);
  impl.chart.SetBars(std::move(bars), 0);
  impl.chart.SetPeriod(period);
  impl.chart.SetInstrument({}, 0, options.pips);
  impl.chart.SetErrorSink([](int, const std::string&) {});  // reported by the outcome

  // Has to come before the loop, since parsing a source looks up the names of functions and words.
  KnowWords(options.functionDir, impl.chart, impl.strategy);
  std::vector<std::unique_ptr<StrategySignal>> signals;
  for (const std::string& path : options.signals) {
    const std::string name = platform::text::UpperCase(std::filesystem::path(path).stem().string());
    // Names come from the file stem alone, so "a/trend.txt" and "b/Trend.stl" are both TREND and
    // the second is refused. Find and CALL_SIGNAL could not tell them apart.
    if (impl.pristine.count(name)) {
      error = path + ": a second signal named " + name;
      return false;
    }
    auto signal = std::make_unique<StrategySignal>(name);
    auto script = ReadSignal(path, name, signal->settings, error);
    if (!script) return false;
    // Cloned before the script is handed to the signal. SetInput later changes the strategy's
    // script and not this copy, so a CALL_SIGNAL clone starts from the inputs as they were read.
    impl.pristine[name] = script->CloneScript();
    signal->SetScript(std::move(script));
    signal->TakeDefaultTexts();
    signals.push_back(std::move(signal));
  }
  // Signals join the strategy only after all files have been read, so a file that fails adds none
  // of them.
  for (auto& signal : signals) impl.strategy.AddSignal(std::move(signal));
  // Signals named on the command line are found by CALL_SIGNAL before the
  // scripts folder.
  impl.strategy.SetSignalLoader([&impl](const std::string& name, EL_SignalInfo& info) {
    const auto it = impl.pristine.find(name);
    if (it != impl.pristine.end()) return it->second->CloneScript();
    return LoadCompiledSignal(name, info);
  });

  StrategyProps& props = impl.strategy.Props();
  props.mode = options.mode;
  props.pyramiding = options.pyramiding;
  props.buySpread = options.buySpread;
  props.sellSpread = options.sellSpread;
  impl.strategy.SetLotUnits(options.lotUnits);
  // Applied last, as SetInput finds signals through the strategy. The first bad entry stops the
  // load with earlier ones already applied; if an input is listed twice, the later text wins.
  for (const auto& [qualified, text] : options.inputs)
    if (!SetInput(qualified, text, error)) return false;
  return true;
}

std::vector<BacktestInput> Backtest::Inputs() const {
  std::vector<BacktestInput> inputs;
  for (const auto& signal : m_impl->strategy.Signals())
    for (const auto& [name, text] : signal->InputTexts()) inputs.push_back({signal->Name(), name, text});
  return inputs;
}

bool Backtest::SetInput(const std::string& qualified, const std::string& text, std::string& error) {
  std::string name;
  StrategySignal* signal = m_impl->Find(qualified, name);
  if (!signal) {
    error = "no input " + qualified;
    return false;
  }
  // A bad text shows itself in two ways: a false result, or an exception from the scanner or
  // parser. Both leave InputTexts unchanged, so Inputs() goes on showing the former text.
  try {
    if (!EL_SetInputValue(text, name, *signal->Script())) {
      error = "no value for " + qualified + ": " + text;
      return false;
    }
  } catch (const EL_VedeRedovavuParser::Error& e) {
    error = qualified + "=" + text + ": " + EL_ParserErrorText(e);
    return false;
  } catch (const EL_VedeRedovavuScanner::Error& e) {
    error = qualified + "=" + text + ": " + EL_ScannerErrorText(e);
    return false;
  }
  signal->InputTexts()[name] = text;
  return true;
}

bool Backtest::SetInput(const std::string& qualified, double value) {
  std::string name;
  StrategySignal* signal = m_impl->Find(qualified, name);
  if (!signal) return false;
  // The number becomes a literal directly, without passing through text and the parser, so the run
  // uses its full precision.
  signal->Script()->Input(name)->SetExpression(std::make_unique<ELang_NumericLiteral>(value));
  signal->Script()->SetCallsNeedBinding();
  // "%g" keeps six significant digits: 1.2345678 is listed as 1.23457, though the script holds the
  // exact value.
  signal->InputTexts()[name] = platform::text::FormatC("%g", value);
  return true;
}

BacktestFigures Backtest::Run() {
  Impl& impl = *m_impl;
  EL_RunState state = impl.chart.Attach(impl.strategy);
  const EL_RunOutcome outcome = impl.strategy.GuardedFullRun(state);
  // Cleared first, so that nothing from an earlier run remains. The outcome is filled in before
  // the book is looked at and is therefore valid even when the figures come back as zeros.
  impl.outcome = {};
  impl.outcome.failed = outcome.kind != EL_RunOutcome::Completed;
  impl.outcome.bar = outcome.kind == EL_RunOutcome::Completed ? -1 : outcome.bar;
  impl.outcome.errorKind = outcome.errorKind;
  impl.outcome.text = outcome.text;
  impl.outcome.skippedBars = impl.strategy.m_skippedBars;

  BacktestFigures figures;
  const PositionBook* book = impl.strategy.Book();
  if (!book) return figures;
  const ProfitPair summary = book->Summary();
  figures.money = summary.money;
  figures.points = summary.points;
  figures.gross_profit = book->GrossProfit();
  figures.gross_loss = book->GrossLoss();
  // The loss is held as a positive number, hence the subtraction: a profit of 500 and a loss of
  // 200 give 300.
  figures.net_profit = figures.gross_profit - figures.gross_loss;
  figures.volume = book->TradedVolume();
  figures.events = static_cast<int>(book->Events().size());
  figures.discarded_exits = book->DiscardedExits();
  figures.net_position = book->NetPosition();
  return figures;
}

const BacktestOutcome& Backtest::LastOutcome() const { return m_impl->outcome; }

TradingStrategy& Backtest::Strategy() { return m_impl->strategy; }

// When loading fails, `figures` and `outcome` are left untouched. The pointer may be null if the
// caller needs only the figures.
bool RunBacktest(const BacktestOptions& options, BacktestFigures& figures, std::string& error,
                 BacktestOutcome* outcome) {
  Backtest backtest;
  if (!backtest.Load(options, error)) return false;
  figures = backtest.Run();
  if (outcome) *outcome = backtest.LastOutcome();
  return true;
}
