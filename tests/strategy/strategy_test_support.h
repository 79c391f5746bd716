#pragma once
// Running signals as a strategy in tests: hourly bars in memory, signals
// from source text, and a compact text of every trade record.
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chart/bars/bar_time.h"
#include "resources/embedded_files.h"
#include "script/el_script_library.h"
#include "script/el_parser.h"
#include "script/el_word_trie.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/trading_strategy.h"

namespace strategy_test {

// The program's system library in the scripts folder in use, as the
// terminal installs it at start: signals may then call its functions
// (AVERAGE and the other built-ins' names) as they do in the editor.
inline bool InstallSystemLibrary() {
  return script::EL_InstallSystemLibrary(resources::SystemLibrary().front().bytes, true).ok;
}

// open, high, low, close of one bar.
struct Prices {
  double open, high, low, close;
};

// Hourly bars from 2024-03-05 10:00.
inline std::vector<Gpp_Bar> HourlyBars(const std::vector<Prices>& prices) {
  std::vector<Gpp_Bar> bars;
  for (std::size_t i = 0; i < prices.size(); ++i) {
    Gpp_Bar bar;
    bar.time = Gpp_LocalToTime(2024, 3, 5, 10, 0, 0) + static_cast<std::int32_t>(i) * 3600;
    bar.open = prices[i].open;
    bar.high = prices[i].high;
    bar.low = prices[i].low;
    bar.close = prices[i].close;
    bars.push_back(bar);
  }
  return bars;
}

// Bars whose four prices are all the given close.
// The hourly bars of the system library's checks (tests/data/strategy/
// system_library_bars.csv: a header, then time,open,high,low,close,volume).
inline std::vector<Gpp_Bar> SystemLibraryBars() {
  std::ifstream in(std::string(CORVANT_TEST_DATA_DIR) + "/strategy/system_library_bars.csv");
  std::vector<Prices> prices;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string time, o, h, l, c;
    std::getline(fields, time, ',');
    std::getline(fields, o, ',');
    std::getline(fields, h, ',');
    std::getline(fields, l, ',');
    std::getline(fields, c, ',');
    prices.push_back({std::stod(o), std::stod(h), std::stod(l), std::stod(c)});
  }
  return HourlyBars(prices);
}

inline std::vector<Gpp_Bar> FlatBars(const std::vector<double>& closes) {
  std::vector<Prices> prices;
  for (const double c : closes) prices.push_back({c, c, c, c});
  return HourlyBars(prices);
}

inline std::unique_ptr<script::ELang_Script> ParseSignal(const std::string& name, const std::string& source) {
  script::EL_VedeRedovavuParser parser(name, source, script::EL_ModeSignal);
  return parser.Parse();
}

struct StrategyRun {
  Gpp_ChartScope chart;
  TradingStrategy strategy{"TEST"};
  script::EL_RunState state;
  script::EL_RunOutcome outcome;
  std::vector<std::string> errors;
  // Signals CALL_SIGNAL can load, by name.
  std::map<std::string, std::string> library;

  explicit StrategyRun(std::vector<Gpp_Bar> bars, double pip = 0.0001) {
    chart.SetBars(std::move(bars));
    chart.SetInstrument("EURUSD", 7, pip);
    chart.SetPeriod(60);
    chart.SetErrorSink([this](int, const std::string& text) { errors.push_back(text); });
    for (const auto& word : strategy.WordNames()) script::EL_GetFunctionNames().Add(word);
    strategy.SetLotUnits(100000);
    strategy.SetSignalLoader([this](const std::string& name, script::EL_SignalInfo&) {
      const auto it = library.find(name);
      return it == library.end() ? nullptr : ParseSignal(name, it->second);
    });
    state = chart.Attach(strategy);
  }
  StrategyRun& Signal(const std::string& name, const std::string& source) {
    auto signal = std::make_unique<StrategySignal>(name);
    signal->SetScript(ParseSignal(name, source));
    signal->TakeDefaultTexts();
    strategy.AddSignal(std::move(signal));
    return *this;
  }
  StrategyRun& Run() {
    outcome = strategy.GuardedFullRun(state);
    return *this;
  }
  const PositionBook& Book() const { return *strategy.Book(); }

  // A strategy word's value now (after a run: on the last bar), with a
  // numeric argument when given.
  double Word(const std::string& name, std::optional<double> n = std::nullopt) {
    std::unique_ptr<script::EL_Word> word(strategy.CreateWord(name));
    std::vector<script::EL_ExprPtr> owned;
    std::vector<script::ELang_Expression*> args;
    if (n) {
      owned.push_back(std::make_unique<script::ELang_NumericLiteral>(*n));
      args.push_back(owned.back().get());
    }
    word->SetArgs(args);
    return word->GetNumber(state, 0, nullptr);
  }
};

// "B name bar @price xquantity" for entries (S for short), "XL label bar
// @price closed" for exits (XS for short); prices with five decimals.
inline std::vector<std::string> Trades(const PositionBook& book) {
  std::vector<std::string> out;
  for (const StrategyTradeEvent* e : book.Events()) {
    char text[160];
    if (e->IsEntry())
      std::snprintf(text, sizeof text, "%s %s %d @%.5f x%d", e->IsLong() ? "B" : "S", e->Name().c_str(), e->Bar(),
                    e->Price(), e->Quantity());
    else
      std::snprintf(text, sizeof text, "%s %s %d @%.5f x%d", e->IsLong() ? "XL" : "XS", e->Name().c_str(),
                    e->Bar(), e->Price(), e->AsExit()->ClosedQuantity());
    out.push_back(text);
  }
  return out;
}

}  // namespace strategy_test
