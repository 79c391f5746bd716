// The system library the build makes and the programs install: its
// indicators, placed on a chart over a fixed bar file, plot what the plain
// formulas computed here give (after each one's warm-up bars); its functions
// are the known function names; its strategies back-test from the library
// alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/files/atomic_file.h"
#include "platform/text/text.h"
#include "resources/embedded_files.h"
#include "script/el_script_library.h"
#include "script/el_system_scope.h"
#include "script/el_word_trie.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/strategy_definition.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace script;

namespace {

std::string_view SystemLibraryBytes() { return resources::SystemLibrary().front().bytes; }

std::vector<Gpp_Bar> FixtureBars() { return strategy_test::SystemLibraryBars(); }

// A scripts folder holding only the installed system library.
class SystemLibraryFolder {
 public:
  SystemLibraryFolder() : m_previous(EL_ScriptsFolder()) {
    EL_SetScriptsFolder(m_dir.path());
    EXPECT_TRUE(EL_InstallSystemLibrary(SystemLibraryBytes(), true));
    EL_RefreshFunctionNames(EL_GetFunctionNames());
  }
  ~SystemLibraryFolder() { EL_SetScriptsFolder(m_previous); }
  const std::filesystem::path& path() const { return m_dir.path(); }

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_previous;
};

// ---- the plain formulas, over one price column; NaN where undefined

using Column = std::vector<double>;

Column Sma(const Column& x, int n) {
  Column out(x.size(), NAN);
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += x[i - k];
    out[i] = sum / n;
  }
  return out;
}

// Starts at the first defined value of x with that value itself.
Column Ema(const Column& x, double n) {
  const double f = 2 / (n + 1);
  Column out(x.size(), NAN);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::isnan(x[i])) continue;
    out[i] = i == 0 || std::isnan(out[i - 1]) ? x[i] : (1 - f) * out[i - 1] + f * x[i];
  }
  return out;
}

Column Wma(const Column& x, int n) {
  Column out(x.size(), NAN);
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    double sum = 0, weights = 0;
    for (int k = 0; k < n; ++k) {
      sum += (n - k) * x[i - k];
      weights += n - k;
    }
    out[i] = sum / weights;
  }
  return out;
}

// Population standard deviation over n bars.
Column Sigma(const Column& x, int n) {
  const Column mean = Sma(x, n);
  Column out(x.size(), NAN);
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    double sum = 0;
    for (int k = 0; k < n; ++k) sum += (x[i - k] - mean[i]) * (x[i - k] - mean[i]);
    out[i] = std::sqrt(sum / n);
  }
  return out;
}

// Wilder's RSI: the first n changes averaged plainly, then smoothed by 1/n;
// 50 while nothing moved.
Column WilderRsi(const Column& x, int n) {
  Column out(x.size(), NAN);
  double up = 0, down = 0;
  for (std::size_t i = 1; i < x.size(); ++i) {
    const double change = x[i] - x[i - 1];
    const double u = change > 0 ? change : 0, d = change < 0 ? -change : 0;
    const auto count = static_cast<double>(i);
    if (count <= n) {
      up = (up * (count - 1) + u) / count;
      down = (down * (count - 1) + d) / count;
    } else {
      up = (up * (n - 1) + u) / n;
      down = (down * (n - 1) + d) / n;
    }
    out[i] = up + down == 0 ? 50 : 100 * up / (up + down);
  }
  return out;
}

Column Extreme(const Column& x, int n, bool highest) {
  Column out(x.size(), NAN);
  for (std::size_t i = n - 1; i < x.size(); ++i) {
    double r = x[i];
    for (int k = 1; k < n; ++k) r = highest ? std::max(r, x[i - k]) : std::min(r, x[i - k]);
    out[i] = r;
  }
  return out;
}

Column Combine(const Column& a, const Column& b, const std::function<double(double, double)>& f) {
  Column out(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) out[i] = f(a[i], b[i]);
  return out;
}

struct Columns {
  Column open, high, low, close;
};

Columns Split(const std::vector<Gpp_Bar>& bars) {
  Columns c;
  for (const auto& b : bars) {
    c.open.push_back(b.open);
    c.high.push_back(b.high);
    c.low.push_back(b.low);
    c.close.push_back(b.close);
  }
  return c;
}

// One plot of one system indicator at its default inputs, the formula it
// must match, and the first bar from which it must.
struct PlotCase {
  const char* indicator;
  int plot;
  int firstBar;
  std::function<Column(const Columns&)> formula;
};

std::vector<PlotCase> Cases() {
  auto minus = [](double a, double b) { return a - b; };
  auto bollinger = [](const Columns& c, double k) {
    return Combine(Sma(c.close, 20), Sigma(c.close, 20), [k](double m, double s) { return m + k * s; });
  };
  auto macd = [minus](const Columns& c) { return Combine(Ema(c.close, 12), Ema(c.close, 26), minus); };
  auto rawK = [](const Columns& c) {
    const Column lo = Extreme(c.low, 14, false), hi = Extreme(c.high, 14, true);
    Column k(c.close.size(), NAN);
    for (std::size_t i = 0; i < k.size(); ++i)
      k[i] = hi[i] > lo[i] ? 100 * (c.close[i] - lo[i]) / (hi[i] - lo[i]) : 50;
    return k;
  };
  auto trueRange = [](const Columns& c) {
    Column tr(c.close.size(), NAN);
    for (std::size_t i = 1; i < tr.size(); ++i)
      tr[i] = std::max(c.high[i], c.close[i - 1]) - std::min(c.low[i], c.close[i - 1]);
    return tr;
  };
  return {
      {"SMA", 0, 9, [](const Columns& c) { return Sma(c.close, 10); }},
      {"EMA", 0, 0, [](const Columns& c) { return Ema(c.close, 10); }},
      {"WMA", 0, 9, [](const Columns& c) { return Wma(c.close, 10); }},
      {"Bollinger_Bands", 0, 19, [=](const Columns& c) { return bollinger(c, 2); }},
      {"Bollinger_Bands", 1, 19, [](const Columns& c) { return Sma(c.close, 20); }},
      {"Bollinger_Bands", 2, 19, [=](const Columns& c) { return bollinger(c, -2); }},
      {"RSI", 0, 14, [](const Columns& c) { return WilderRsi(c.close, 14); }},
      {"RSI", 1, 1, [](const Columns& c) { return Column(c.close.size(), 70); }},
      {"MACD", 0, 0, macd},
      {"MACD", 1, 0, [=](const Columns& c) { return Ema(macd(c), 9); }},
      {"MACD", 2, 0, [=](const Columns& c) { return Combine(macd(c), Ema(macd(c), 9), minus); }},
      {"Stochastic", 0, 15, [=](const Columns& c) { return Sma(rawK(c), 3); }},
      {"Stochastic", 1, 17, [=](const Columns& c) { return Sma(Sma(rawK(c), 3), 3); }},
      {"Momentum", 0, 10,
       [](const Columns& c) {
         Column m(c.close.size(), NAN);
         for (std::size_t i = 10; i < m.size(); ++i) m[i] = c.close[i] - c.close[i - 10];
         return m;
       }},
      {"ATR", 0, 14,
       [=](const Columns& c) {
         Column tr = trueRange(c);
         tr[0] = 0;  // never read from bar 14 on
         return Sma(tr, 14);
       }},
      {"Price_Channel", 0, 19, [](const Columns& c) { return Extreme(c.high, 20, true); }},
      {"Price_Channel", 1, 19, [](const Columns& c) { return Extreme(c.low, 20, false); }},
  };
}

// The stand-in drawing kit and a chart of the fixture's bars.
class IndicatorOnChart {
 public:
  // The chart starts with the first `first` bars of the fixture (all of
  // them by default); Deliver brings the others.
  explicit IndicatorOnChart(std::size_t first = 0) : bars(FixtureBars()) {
    m_previousKit = Gpp_SetDrawingKit(&m_kit);
    const std::size_t n = first ? first : bars.size();
    chart = std::make_unique<Gpp_StandInScriptChart>(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + n), 60);
    m_delivered = n;
  }
  // The remaining bars one data update each, as a live chart gets them.
  void Deliver() {
    for (; m_delivered < bars.size(); ++m_delivered) chart->append(bars[m_delivered]);
  }
  ~IndicatorOnChart() {
    chart.reset();
    Gpp_SetDrawingKit(m_previousKit);
  }
  Gpp_UserIndicator& Place(const std::string& name) {
    auto indicator = std::make_unique<Gpp_UserIndicator>(&chart->graph(), name);
    Gpp_UserIndicator& placed = *indicator;
    chart->graph().attachObject(chart->graph().panes().front().get(), std::move(indicator));
    chart->reload();
    placed.WaitForRun();
    return placed;
  }
  std::vector<Gpp_Bar> bars;
  std::unique_ptr<Gpp_StandInScriptChart> chart;

 private:
  Gpp_StandInDrawingKit m_kit;
  Gpp_ScriptDrawingKit* m_previousKit = nullptr;
  std::size_t m_delivered = 0;
};

TEST(SystemLibrary, IndicatorsPlotTheirFormulasAfterTheirWarmUp) {
  SystemLibraryFolder folder;
  IndicatorOnChart on;
  ASSERT_EQ(on.bars.size(), 160u);
  const Columns columns = Split(on.bars);
  for (const PlotCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.indicator) + " plot " + std::to_string(c.plot + 1));
    Gpp_UserIndicator& indicator = on.Place(c.indicator);
    ASSERT_TRUE(indicator.Program()) << "not in the library";
    const Column expected = c.formula(columns);
    int compared = 0;
    for (int bar = c.firstBar; bar < static_cast<int>(on.bars.size()); ++bar) {
      const auto value = indicator.Plot(c.plot).GetAt(bar);
      ASSERT_TRUE(value) << "no value at bar " << bar;
      ASSERT_FALSE(std::isnan(expected[bar])) << "bar " << bar;
      EXPECT_NEAR(*value, expected[bar], 1e-9) << "bar " << bar;
      ++compared;
    }
    EXPECT_GT(compared, 100);
    on.chart->graph().deleteObject(&indicator, true);
  }
}

// On a live chart the forming last bar is evaluated again at each update
// and once more when it completes: an indicator whose values lean on their
// own past (RSI's smoothing, EMA's) must give what a full run gives.
TEST(SystemLibrary, LiveUpdatesGiveTheValuesOfAFullRun) {
  SystemLibraryFolder folder;
  for (const PlotCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.indicator) + " plot " + std::to_string(c.plot + 1));
    IndicatorOnChart on(140);
    Gpp_UserIndicator& indicator = on.Place(c.indicator);
    on.Deliver();
    const Column expected = c.formula(Split(on.bars));
    for (int bar = 140; bar < static_cast<int>(on.bars.size()); ++bar) {
      const auto value = indicator.Plot(c.plot).GetAt(bar);
      ASSERT_TRUE(value) << "no value at bar " << bar;
      EXPECT_NEAR(*value, expected[bar], 1e-9) << "bar " << bar;
    }
  }
}

TEST(SystemLibrary, SubPaneIndicatorsAskForTheirOwnPane) {
  SystemLibraryFolder folder;
  EL_ScriptLibrary library(folder.path() / "sys.tll", "");
  for (const auto& [name, ownPane] : std::vector<std::pair<std::string, bool>>{
           {"RSI", true}, {"MACD", true}, {"Stochastic", true}, {"Momentum", true}, {"ATR", true},
           {"SMA", false}, {"EMA", false}, {"WMA", false}, {"Bollinger_Bands", false}, {"Price_Channel", false}}) {
    library.SelectEntry(name + ".itl");
    EXPECT_TRUE(library.HasFlags(EL_FlagIndicator | EL_FlagTree | EL_FlagSource | EL_FlagFromLibrary)) << name;
    EL_IndicatorSettings settings;
    ASSERT_TRUE(library.ReadIndicator(settings, nullptr, true)) << name;
    EXPECT_EQ(settings.ownScale != 0, ownPane) << name;
    EXPECT_FALSE(settings.comment.empty()) << name;
    EXPECT_TRUE(settings.plots[0].used) << name;
  }
}

TEST(SystemLibrary, ItsFunctionsAreTheKnownNamesTheBuiltInsEvaluate) {
  SystemLibraryFolder folder;
  // Every built-in the parser would otherwise refuse (not reserved) has its
  // entry, so the editor and the harnesses accept the same scripts.
  for (const auto& name : EL_TheSystemScope().BuiltinNames()) {
    if (name == "%FORMAT%" || EL_GetReservedWords().Contains(name)) continue;
    EXPECT_TRUE(EL_GetFunctionNames().Contains(name)) << name;
    EXPECT_TRUE(EL_IsSystemScript(name + ".ftl")) << name;
  }
  EXPECT_TRUE(EL_GetFunctionNames().Contains("WilderRSI"));
  EXPECT_FALSE(EL_GetFunctionNames().Contains("SMA"));  // an indicator, not a function
  // A user file of a system name cannot shadow the library: the system scope
  // asks the library first.
  EXPECT_TRUE(EL_TheSystemScope().Contains("WILDERRSI"));
}

TEST(SystemLibrary, InstallKeepsOrReplacesAsAsked) {
  testsupport::TempDir dir;
  const auto previous = EL_ScriptsFolder();
  EL_SetScriptsFolder(dir.path());
  testsupport::WriteFile(dir.path() / "SYS.TLL", "a test's own library");
  EXPECT_TRUE(EL_InstallSystemLibrary(SystemLibraryBytes(), false));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "SYS.TLL"), "a test's own library");
  EXPECT_TRUE(EL_InstallSystemLibrary(SystemLibraryBytes(), true));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "SYS.TLL"), SystemLibraryBytes());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "sys.tll") && std::filesystem::exists(dir.path() / "SYS.TLL") &&
               !std::filesystem::equivalent(dir.path() / "sys.tll", dir.path() / "SYS.TLL"));
  EXPECT_FALSE(EL_InstallSystemLibrary("not a library", true));
  EXPECT_EQ(testsupport::ReadFile(dir.path() / "SYS.TLL"), SystemLibraryBytes());
  EL_SetScriptsFolder(previous);
}

// Hourly bars swinging 240 points over 80 hours, with a 70-point ripple on
// top and, every 23rd bar, a bar reaching 65 points beyond its body both
// ways: averages cross, RSI leaves its zones, prices run 50 points against
// a fresh position and 100 points for it.
std::vector<Gpp_Bar> SwingingBars() {
  std::vector<strategy_test::Prices> prices;
  double open = 1.3;
  for (int i = 0; i < 600; ++i) {
    const double close = 1.3 + 0.012 * std::sin(2 * M_PI * i / 80) + 0.0035 * std::sin(2 * M_PI * i / 9 + 1);
    const double wick = i % 23 == 11 ? 0.0065 : 0.0006;
    prices.push_back({open, std::max(open, close) + wick, std::min(open, close) - wick, close});
    open = close;
  }
  return strategy_test::HourlyBars(prices);
}

// The library's strategies keep their stops and targets in points: the same
// trades on the demo account's 1 000 000-unit lot as on a 100 000-unit one
// (only the money tenfold), a stop exit never before the price went its
// 50 points against the entry, a target exit never before 100 for it.
TEST(SystemLibrary, StrategiesStopAndTakeProfitInPointsOnAnyLot) {
  SystemLibraryFolder folder;
  const std::vector<Gpp_Bar> bars = SwingingBars();
  struct Exits {
    const char* prefix;
    double points;  // how far the exit price lies from the entry, in its favour
  };
  const struct {
    const char* strategy;
    std::vector<Exits> exits;
  } cases[] = {
      {"MA_Crossover", {{"Stop_", -50}}},
      {"RSI_Reversal", {{"Stop_", -50}, {"Target_", 100}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.strategy);
    std::vector<std::string> trades[2];
    double money[2] = {};
    for (int lot = 0; lot < 2; ++lot) {
      Gpp_StandInScriptChart chart(bars, 60);
      chart.scope().SetInstrument("EUR/USD", 1, 0.0001);
      chart.scope().SetMoney(lot ? 100000 : 1000000, 1);
      auto placed = std::make_unique<TradingStrategy>(c.strategy, &chart.graph());
      ASSERT_TRUE(placed->LoadSignals());
      TradingStrategy& strategy = *placed;
      ASSERT_TRUE(chart.graph().setStrategy(std::move(placed)));
      chart.reload();
      strategy.WaitForRun();
      ASSERT_NE(strategy.Book(), nullptr);
      const StrategyEntry* entry = nullptr;
      std::map<std::string, int> byPrefix;
      for (const auto& event : strategy.Book()->Events()) {
        char text[128];
        std::snprintf(text, sizeof text, "%d %s %.5f", event->Bar(), event->Name().c_str(), event->Price());
        trades[lot].push_back(text);
        if (event->IsEntry()) {
          entry = event->AsEntry();
          continue;
        }
        for (const Exits& exit : c.exits) {
          if (event->Name().rfind(exit.prefix, 0) != 0) continue;
          ASSERT_TRUE(entry);
          ++byPrefix[exit.prefix];
          const double gained = (entry->IsLong() ? 1 : -1) * (event->Price() - entry->Price()) / 0.0001;
          if (exit.points < 0)
            EXPECT_LE(gained, exit.points + 1e-6) << text;
          else
            EXPECT_GE(gained, exit.points - 1e-6) << text;
        }
      }
      for (const Exits& exit : c.exits) EXPECT_GT(byPrefix[exit.prefix], 0) << exit.prefix;
      money[lot] = strategy.Book()->Summary().money;
    }
    EXPECT_GT(trades[0].size(), 6u);
    EXPECT_EQ(trades[0], trades[1]);
    EXPECT_NEAR(money[0], 10 * money[1], 1e-6 * std::abs(money[0]) + 1e-9);
  }
}

// Every entry's description, as the terminal shows it (a function's or
// signal's notes, an indicator's comment, a strategy's notes), is Russian
// like the rest of the terminal.
TEST(SystemLibrary, DescriptionsAreInRussian) {
  SystemLibraryFolder folder;
  EL_ScriptLibrary library(folder.path() / "sys.tll", "");
  ASSERT_GT(library.EntryFileNames().size(), 40u);
  for (const std::string& entry : library.EntryFileNames()) {
    SCOPED_TRACE(entry);
    const std::filesystem::path file(entry);
    const std::string name = file.stem().string(), extension = file.extension().string();
    std::string text;
    if (extension == ".qvs") {
      StrategyDefinition definition;
      ASSERT_TRUE(definition.Load(name));
      text = definition.notes;
    } else {
      std::unique_ptr<EL_LibraryReader> reader = EL_OpenCompiledScript(name, extension);
      ASSERT_TRUE(reader);
      EL_FunctionInfo function;
      EL_IndicatorSettings indicator;
      EL_SignalInfo signal;
      if (extension == ".ftl") reader->ReadFunction(function, nullptr, false), text = function.text;
      if (extension == ".itl") reader->ReadIndicator(indicator, nullptr, false), text = indicator.comment;
      if (extension == ".stl") reader->ReadSignal(signal, nullptr, false), text = signal.text;
    }
    // Cyrillic letters are U+0400..U+04FF: UTF-8 lead bytes 0xD0 and 0xD1.
    EXPECT_NE(text.find_first_of("\xD0\xD1"), std::string::npos) << text;
  }
}

TEST(SystemLibrary, InstallReplacesWhatIsNoFileAndSaysWhatItDid) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool replaceOther;
    bool ok;
    std::string report;  // a part of it; empty: nothing to report
    bool installed;      // the program's copy is in place afterwards
  };
  const auto folderWithFile = [](const fs::path& p) {
    fs::create_directory(p);
    testsupport::WriteFile(p / "mine.txt", "kept");
  };
  const std::string other = "another program's library";
  const std::vector<Case> cases = {
      {"an empty folder", [](const fs::path& p) { fs::create_directory(p); }, true, true, "was a folder: replaced",
       true},
      {"an empty folder, others kept", [](const fs::path& p) { fs::create_directory(p); }, false, true,
       "was a folder: replaced", true},
      {"a folder with a file", folderWithFile, true, false, "is a folder that cannot be replaced", false},
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, true, true, "was a FIFO: replaced",
       true},
      {"a FIFO, others kept", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false, true,
       "was a FIFO: replaced", true},
      {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, true, true,
       "was a link to a device: replaced", true},
      {"a broken link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "gone", p); }, true, true,
       "was a link to nothing: replaced", true},
      {"another version", [&](const fs::path& p) { testsupport::WriteFile(p, other); }, true, true,
       "was another version: replaced", true},
      {"another version, kept", [&](const fs::path& p) { testsupport::WriteFile(p, other); }, false, true, "", false},
      {"the program's own", [](const fs::path& p) { testsupport::WriteFile(p, std::string(SystemLibraryBytes())); },
       true, true, "", true},
      {"none", [](const fs::path&) {}, true, true, "the system library was written to", true},
  };
  const auto previous = EL_ScriptsFolder();
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    EL_SetScriptsFolder(dir.path());
    const fs::path library = dir.path() / "sys.tll";
    c.make(library);
    const EL_SystemLibraryInstall done = EL_InstallSystemLibrary(SystemLibraryBytes(), c.replaceOther);
    EXPECT_EQ(done.ok, c.ok) << c.what << ": " << done.report;
    if (c.report.empty()) {
      EXPECT_EQ(done.report, "") << c.what;
    } else {
      EXPECT_NE(done.report.find(c.report), std::string::npos) << c.what << ": " << done.report;
      EXPECT_NE(done.report.find(library.string()), std::string::npos) << c.what << ": " << done.report;
    }
    const bool installed =
        fs::is_regular_file(fs::symlink_status(library)) && testsupport::ReadFile(library) == SystemLibraryBytes();
    EXPECT_EQ(installed, c.installed) << c.what;
    if (!c.ok) {
      EXPECT_EQ(testsupport::ReadFile(library / "mine.txt"), "kept") << c.what;
    }
  }
  EL_SetScriptsFolder(previous);
}

// What the trader is told of a library that could not be put in place says
// why, as every box of a file that could not be written does: a full disk
// by name, a folder holding files as such.
TEST(SystemLibrary, ALibraryThatCannotBeWrittenIsToldWithTheReason) {
  testsupport::TempDir dir;
  const auto previous = EL_ScriptsFolder();
  EL_SetScriptsFolder(dir.path());
  const std::string place = (dir.path() / "sys.tll").string();
  platform::files::SetWriteFault([](const auto&) { return ENOSPC; });
  const EL_SystemLibraryInstall full = EL_InstallSystemLibrary(SystemLibraryBytes(), true);
  platform::files::SetWriteFault({});
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(full.error, ENOSPC);
  EXPECT_EQ(EL_SystemLibraryNotInstalledText(full),
            "Системная библиотека скриптов не установлена: " + place +
                " не удалось записать: На устройстве не осталось места. Функции и индикаторы системной "
                "библиотеки недоступны.");
  std::filesystem::create_directory(place);
  testsupport::WriteFile(dir.path() / "sys.tll" / "mine.txt", "kept");
  const EL_SystemLibraryInstall folder = EL_InstallSystemLibrary(SystemLibraryBytes(), true);
  EXPECT_FALSE(folder.ok);
  EXPECT_EQ(EL_SystemLibraryNotInstalledText(folder),
            "Системная библиотека скриптов не установлена: " + place +
                " — папка с файлами, её нельзя заменить. Функции и индикаторы системной библиотеки недоступны.");
  EL_SetScriptsFolder(previous);
}

// A library that cannot be read is named (the harnesses that keep the one
// they find say so); a damaged SYS.TLL beside a good sys.tll takes nothing
// from it.
TEST(SystemLibrary, ADamagedLibraryIsNamedAndADamagedTwinDoesNotShadowAGoodOne) {
  testsupport::TempDir dir;
  const auto previous = EL_ScriptsFolder();
  EL_SetScriptsFolder(dir.path());
  EXPECT_EQ(EL_SystemLibraryProblem(), std::nullopt) << "none there";
  testsupport::WriteFile(dir.path() / "sys.tll", "not a library");
  EXPECT_TRUE(EL_InstallSystemLibrary(SystemLibraryBytes(), false));
  EXPECT_EQ(EL_SystemLibraryProblem(), (dir.path() / "sys.tll").string() + " is damaged");

  testsupport::WriteFile(dir.path() / "sys.tll", std::string(SystemLibraryBytes()));
  testsupport::WriteFile(dir.path() / "SYS.TLL", "not a library");
  EXPECT_TRUE(EL_InstallSystemLibrary(SystemLibraryBytes(), true));
  EXPECT_EQ(EL_SystemLibraryProblem(), std::nullopt);
  EL_RefreshFunctionNames(EL_GetFunctionNames());
  EXPECT_TRUE(EL_GetFunctionNames().Contains("WilderRSI"));
  EXPECT_TRUE(EL_IsSystemScript("WilderRSI.ftl"));
  EL_SetScriptsFolder(previous);
  EL_RefreshFunctionNames(EL_GetFunctionNames());
}

// Damage inside an entry leaves a library that still opens, whose
// functions are then unknown; it is named as damaged all the same. Every
// cut of the program's library is (the one at 992 bytes ends right after
// the directory); a byte inverted anywhere is named, or else takes nothing
// from the library: every function, indicator, signal and strategy of it
// still loads.
TEST(SystemLibrary, EveryCutOrInvertedByteThatCostsAScriptIsNamed) {
  const std::string whole(SystemLibraryBytes());
  testsupport::TempDir dir;
  const auto previous = EL_ScriptsFolder();
  EL_SetScriptsFolder(dir.path());
  const auto file = dir.path() / "sys.tll";
  const std::string named = file.string() + " is damaged";
  auto problemOf = [&](const std::string& bytes) {
    testsupport::WriteFile(file, bytes);
    return EL_SystemLibraryProblem();
  };
  std::vector<std::string> entries;
  {
    EL_ScriptLibrary library(whole, "");
    entries = library.EntryFileNames();
  }
  ASSERT_GT(entries.size(), 40u);
  // What the program takes from the library: each entry, read as its kind.
  auto unusable = [&]() -> std::string {
    for (const std::string& entry : entries) {
      const auto dot = entry.find('.');
      const std::string name = entry.substr(0, dot), ext = entry.substr(dot);
      bool ok = false;
      if (ext == ".ftl") {
        ok = EL_TheSystemScope().LoadUserFunction(platform::text::UpperCase(name)) != nullptr;
      } else if (ext == ".qvs") {
        StrategyDefinition definition;
        ok = definition.Load(name);
      } else {
        try {
          const auto reader = EL_OpenCompiledScript(name, ext);
          EL_IndicatorSettings settings;
          EL_SignalInfo info;
          ok = reader && (ext == ".itl" ? reader->ReadIndicator(settings, nullptr, true)
                                        : reader->ReadSignal(info, nullptr, true)) != nullptr;
        } catch (const EL_DeserializationError&) {
        }
      }
      if (!ok) return entry;
    }
    return "";
  };
  ASSERT_EQ(problemOf(whole), std::nullopt);
  ASSERT_EQ(unusable(), "");

  ASSERT_GT(whole.size(), 992u);
  EXPECT_EQ(problemOf(whole.substr(0, 992)), named);
  EXPECT_NE(unusable(), "");
  for (std::size_t size = 0; size < whole.size(); size += size < 1100 ? 1 : 61)
    ASSERT_EQ(problemOf(whole.substr(0, size)), named) << "cut at " << size;
  ASSERT_EQ(problemOf(whole.substr(0, whole.size() - 1)), named);

  int inverted = 0, namedCount = 0;
  for (std::size_t at = 0; at < whole.size(); at += at < 1100 ? 3 : 53) {
    std::string bytes = whole;
    bytes[at] = static_cast<char>(~bytes[at]);
    ++inverted;
    if (problemOf(bytes)) {
      ++namedCount;
      continue;
    }
    ASSERT_EQ(unusable(), "") << "byte " << at << " inverted, the library not named";
  }
  EXPECT_GT(namedCount, inverted / 4) << "of " << inverted;
  EL_SetScriptsFolder(previous);
}

TEST(SystemLibrary, StrategiesNameSignalsOfTheLibrary) {
  SystemLibraryFolder folder;
  for (const char* name : {"MA_Crossover", "RSI_Reversal", "Channel_Breakout"}) {
    StrategyDefinition definition;
    ASSERT_TRUE(definition.Load(name)) << name;
    EXPECT_FALSE(definition.notes.empty()) << name;
    ASSERT_FALSE(definition.signals.empty()) << name;
    for (const auto& signal : definition.signals) EXPECT_TRUE(EL_IsSystemScript(signal + ".stl")) << signal;
  }
}

}  // namespace
