// Trading strategies on a headless chart: the saved element, loading from
// the chart's XML, the refresh that reads the signals again, recalculation
// and live runs, live orders through the sink, trade markers with their hit
// test, and the optimiser's messages to the chart window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "data/strategy_order_registry.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/memory_canvas.h"
#include "platform/gdi/recording_dc.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "strategy/chart_script_objects.h"
#include "strategy/script_host_ui.h"
#include "strategy/stand_in_script_chart.h"
#include "strategy/strategy_definition.h"
#include "strategy/trading_strategy.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace script;
namespace ui = platform::ui;

namespace {

// A scripts folder with signals and definitions, and a headless chart.
class StrategyChart {
 public:
  explicit StrategyChart(std::vector<Gpp_Bar> bars, int keep = 0, int period = 60)
      : m_previousFolder(EL_ScriptsFolder()) {
    EL_SetScriptsFolder(m_dir.path());
    TradingStrategy words;
    for (const auto& word : words.WordNames()) EL_GetFunctionNames().Add(word);
    for (const auto& word : Gpp_DrawingWordNames()) EL_GetFunctionNames().Add(word);
    chart = std::make_unique<Gpp_StandInScriptChart>(std::move(bars), period, keep);
  }
  ~StrategyChart() {
    chart.reset();
    EL_SetScriptsFolder(m_previousFolder);
  }
  void Signal(const std::string& name, const std::string& source) {
    EL_VedeRedovavuParser parser(name, source, EL_ModeSignal);
    auto root = parser.Parse();
    EL_SignalInfo info;
    EL_SaveSignalFile(m_dir.path() / (name + ".stl"), root.get(), info, &source);
  }
  void Definition(const std::string& name, std::vector<std::string> signals) {
    StrategyDefinition definition;
    definition.signals = std::move(signals);
    definition.Write(m_dir.path() / (name + ".qvs"));
  }
  // Placed as the chart's strategy, not run.
  TradingStrategy& Place(const std::string& name, int mode = 0) {
    EL_SetScriptsFolder(m_dir.path());
    auto strategy = std::make_unique<TradingStrategy>(name, &chart->graph());
    EXPECT_TRUE(strategy->LoadSignals());
    strategy->Props().mode = mode;
    TradingStrategy& placed = *strategy;
    EXPECT_TRUE(chart->graph().setStrategy(std::move(strategy)));
    return placed;
  }
  // A reload and its run waited for.
  void Recalculate(TradingStrategy& strategy) {
    chart->reload();
    strategy.WaitForRun();
    strategy.waitForOptimization();
  }
  std::string Saved(Gpp_GraphObject& object) {
    const auto path = m_dir.path() / "saved.xml";
    XML_Parser::Writer writer;
    EXPECT_TRUE(writer.Open(path));
    object.saveXML(writer);
    EXPECT_TRUE(writer.Close());
    return testsupport::ReadFile(path);
  }
  std::unique_ptr<Gpp_StandInScriptChart> chart;

 private:
  testsupport::TempDir m_dir;
  std::filesystem::path m_previousFolder;
};

std::vector<Gpp_Bar> Rising(int count) {
  std::vector<double> closes;
  for (int i = 0; i < count; ++i) closes.push_back(1.1 + 0.001 * i);
  return strategy_test::FlatBars(closes);
}

// Records every order and draws ids from the registry, as order entry does.
class RecordingOrders : public StrategyOrderSink {
 public:
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override {
    const int id = Gpp_StrategyOrderRegistry::Global().newOrderId();
    std::lock_guard lock(m_lock);
    orders.push_back((request.side ? "buy " : "sell ") + std::to_string(request.quantity) + " close=" +
                     std::to_string(closes) + (automatic ? " auto" : " dialog"));
    ids.push_back(id);
    owners.push_back(request.owner);
    parameters.push_back(request.parameters);
    return id;
  }
  std::mutex m_lock;
  std::vector<std::string> orders;
  std::vector<int> ids;
  std::vector<ui::WindowHandle> owners;
  std::vector<std::string> parameters;
};

class ScopedSink {
 public:
  explicit ScopedSink(StrategyOrderSink* sink) : m_previous(Gpp_SetStrategyOrderSink(sink)) {}
  ~ScopedSink() { Gpp_SetStrategyOrderSink(m_previous); }

 private:
  StrategyOrderSink* m_previous;
};

// Confirms the strategy's sheet as told.
class StrategySheet : public ScriptHostUi {
 public:
  bool EditStrategy(StrategySheetRequest& request) override {
    ++opened;
    request.changed = changed;
    return ok;
  }
  void ShowMessage(const std::string& caption, const std::string& text, ui::NoticeKind) override {
    messages.push_back(caption + " | " + text);
  }
  bool ok = true, changed = false;
  int opened = 0;
  std::vector<std::string> messages;
};

class ScopedStrategyHostUi {
 public:
  explicit ScopedStrategyHostUi(ScriptHostUi* ui) : m_previous(Gpp_SetScriptHostUi(ui)) {}
  ~ScopedStrategyHostUi() { Gpp_SetScriptHostUi(m_previous); }

 private:
  ScriptHostUi* m_previous;
};

const std::string kXmlHead = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>";

const char* const kInputSignal = "Inputs: Len(10); If Close > Close[Len] Then Buy Next Bar at Market;";

TEST(StrategyChart, SavedElementKeepsTheUpperCaseNameAndRangeTexts) {
  Gpp_RegisterChartScriptObjects();
  StrategyChart chart(Rising(30));
  chart.Signal("S1", kInputSignal);
  chart.Definition("lowstrat", {"S1"});
  TradingStrategy& placed = chart.Place("lowstrat");
  EXPECT_EQ(placed.Name(), "LOWSTRAT");
  placed.Signals()[0]->InputTexts()["LEN"] = "5..20:5";
  const std::string first = chart.Saved(placed);
  EXPECT_NE(first.find("<TradingStrategy class=\"12\" pane=\"1\">\r\n\t<name>LOWSTRAT</name>"), std::string::npos) << first;
  EXPECT_NE(first.find("<Param name=\"LEN\">5..20:5</Param>"), std::string::npos) << first;

  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(first));
  auto reread = std::make_unique<TradingStrategy>(&chart.chart->graph(), root.get());
  TradingStrategy& again = *reread;
  ASSERT_TRUE(chart.chart->graph().setStrategy(std::move(reread)));
  EXPECT_EQ(chart.Saved(again), first);

  // Without Props and Colors: the defaults.
  std::unique_ptr<XML_Parser::Tag> bare(
      XML_Parser::Parser().ParseString(kXmlHead + "<TradingStrategy class=\"12\"><name>lowstrat</name></TradingStrategy>"));
  TradingStrategy plain(&chart.chart->graph(), bare.get());
  EXPECT_EQ(plain.Props(), StrategyProps{});
  EXPECT_EQ(plain.Colors(), StrategyColors{});
  EXPECT_EQ(plain.Signals()[0]->InputTexts().at("LEN"), "10");
}

// A strategy whose definition or one of its signals is missing or damaged
// when its chart is read: kept, not run (a reload runs nothing), the
// trader's words name it and the file with its path; the chart writes its
// element back byte for byte, the spread and the input texts the trader set
// with it. Once the file is back the chart reads the strategy whole with
// those settings. A second strategy of the same chart is dropped as ever.
TEST(StrategyChart, AStrategyWhoseFilesDoNotLoadIsKeptWithItsSettingsUntilTheyAreBack) {
  Gpp_RegisterChartScriptObjects();
  StrategyChart chart(Rising(30));
  chart.Signal("S1", kInputSignal);
  chart.Signal("S2", "Inputs: Gap(3), Note(\"a<b\"); If Close < Close[Gap] Then Sell Next Bar at Market;");
  chart.Definition("Trader", {"S1", "S2"});
  chart.Definition("GOOD", {"S1"});
  TradingStrategy& placed = chart.Place("Trader");
  placed.Props().buySpread = 2;
  placed.Colors().sell = 0x123456;
  placed.Signals()[0]->InputTexts()["LEN"] = "7";
  placed.Signals()[1]->InputTexts()["GAP"] = "2..6:2";
  const std::string saved = chart.Saved(placed);
  const std::string element = saved.substr(saved.find("<TradingStrategy"));
  auto load = [&](const std::string& strategy) {
    std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(
        kXmlHead + "<Graph version=\"2\"><HRulers/><VRulers><PriceRuler id=\"1\"/></VRulers><Objects>"
                   "<PriceChart class=\"1\" pane=\"1\"/>" + strategy +
                   "<TradingStrategy class=\"12\" pane=\"1\"><name>GOOD</name></TradingStrategy></Objects></Graph>"));
    chart.chart->graph().loadXML(root.get());
    EXPECT_EQ(chart.chart->graph().objects().size(), 2u);
    return dynamic_cast<TradingStrategy*>(chart.chart->graph().strategy());
  };
  const std::filesystem::path folder = EL_ScriptsFolder();
  struct Case {
    const char* what;
    const char* file;
    bool cut;  // else removed
    const char* words;
  } cases[] = {
      {"definition missing", "Trader.qvs", false, "нет файла "},
      {"definition damaged", "Trader.qvs", true, "файл "},
      {"signal missing", "S2.stl", false, "нет файла "},
      {"signal damaged", "S2.stl", true, "файл "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path file = folder / c.file;
    const std::string bytes = testsupport::ReadFile(file);
    if (c.cut)
      testsupport::WriteFile(file, bytes.substr(0, bytes.size() / 2));
    else
      std::filesystem::remove(file);
    TradingStrategy* kept = load(element);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Name(), "TRADER");
    EXPECT_EQ(kept->dormancy(), TradingStrategy::Dormancy::NotLoaded);
    const std::string path = (folder / (std::string(c.file) == "Trader.qvs" ? "TRADER.qvs" : c.file)).string();
    const std::string shown = c.cut ? (folder / c.file).string() : path;
    EXPECT_EQ(kept->notLoadedText(),
              "Стратегия TRADER не запущена: " + std::string(c.words) + shown + (c.cut ? " повреждён" : "") +
                  ". Она остаётся на графике со своими настройками и запустится, когда файл будет на месте, при "
                  "следующем запуске терминала.");
    chart.Recalculate(*kept);
    EXPECT_EQ(kept->Book(), nullptr);
    EXPECT_TRUE(kept->isIdle());
    EXPECT_EQ(chart.Saved(*kept), saved);
    // Saved again by the chart that kept it, read again: still the same.
    const std::string again = chart.Saved(*kept);
    TradingStrategy* twice = load(again.substr(again.find("<TradingStrategy")));
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(chart.Saved(*twice), saved);

    testsupport::WriteFile(file, bytes);
    TradingStrategy* back = load(element);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dormancy(), TradingStrategy::Dormancy::None);
    EXPECT_EQ(back->Props().buySpread, 2);
    EXPECT_EQ(back->Colors().sell, 0x123456u);
    ASSERT_EQ(back->Signals().size(), 2u);
    EXPECT_EQ(back->Signals()[0]->InputTexts().at("LEN"), "7");
    EXPECT_EQ(back->Signals()[1]->InputTexts().at("GAP"), "2..6:2");
    EXPECT_EQ(chart.Saved(*back), saved);
  }
}

// The chart's refresh (F5) with a signal compiled again: the strategy keeps
// the texts the trader set where the new script still takes them and runs
// with them; a new input shows its default, a text of a changed type and
// one of an input gone do not stay. A chart saved before the change reads
// back by the same rule.
TEST(StrategyChart, ARefreshKeepsTheInputTextsTheNewSignalStillTakes) {
  Gpp_RegisterChartScriptObjects();
  StrategyChart chart(Rising(30));
  chart.Signal("S1", "Inputs: Len(10), Mode(1), Gone(2); If Close > Close[Len] Then Buy Next Bar at Market;");
  chart.Definition("KEEP", {"S1"});
  TradingStrategy& strategy = chart.Place("KEEP");
  strategy.Signals()[0]->InputTexts() = {{"LEN", "5"}, {"MODE", "3"}, {"GONE", "4"}};
  chart.Recalculate(strategy);
  const std::string before = chart.Saved(strategy);

  chart.Signal("S1", "Inputs: Len(10), Mode(\"up\"), Extra(7); "
                     "If Close > Close[Len + Extra - 7] Then Buy Next Bar at Market;");
  EXPECT_TRUE(Gpp_RefreshChartScripts(chart.chart->graph(), chart.chart->runState()));
  strategy.WaitForRun();
  using Texts = std::map<std::string, std::string>;
  const Texts expected{{"EXTRA", "7"}, {"LEN", "5"}, {"MODE", "\"up\""}};
  EXPECT_EQ(strategy.Signals()[0]->InputTexts(), expected);
  ASSERT_NE(strategy.Book(), nullptr);
  ASSERT_FALSE(strategy.Book()->Events().empty());
  EXPECT_EQ(strategy.Book()->Events()[0]->Bar(), 6);  // Close > Close[5] first on bar 5, filled at the next
  const std::string saved = chart.Saved(strategy);
  EXPECT_NE(saved.find("<Param name=\"LEN\">5</Param>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("GONE"), std::string::npos) << saved;

  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(before));
  ASSERT_NE(root, nullptr);
  TradingStrategy reread(&chart.chart->graph(), root.get());
  EXPECT_EQ(reread.Signals()[0]->InputTexts(), expected);
}

// An update while "Recalc All" runs is dropped; the next one after it runs
// live. After a script error nothing runs until the properties are
// confirmed.
TEST(StrategyChart, UpdatesDuringARecalculationAreDroppedAndAFailureWaitsForTheSheet) {
  StrategyChart chart(Rising(50));
  // The first bar's text waits for the graph lock the test holds: the run
  // is still going while the update comes.
  chart.Signal("P", "If CurrentBar = 1 Then Value1 = TEXT_NEW(Date, Time, Close, \"t\"); Print(\"bar \", CurrentBar);");
  chart.Definition("PRINTER", {"P"});
  TradingStrategy& strategy = chart.Place("PRINTER");
  {
    std::lock_guard lock(chart.chart->graph().objectLock());
    chart.chart->reload();
    ASSERT_TRUE(strategy.IsRecalculating());
    EXPECT_FALSE(strategy.isDeletable());
    chart.chart->append(Rising(51).back());
  }
  strategy.WaitForRun();
  // The update ran nothing (nor could it wait for the run): each bar of the
  // back-test printed once, whether the run's snapshot had the new bar.
  const std::vector<std::string> printed = chart.chart->output();
  EXPECT_EQ(std::set<std::string>(printed.begin(), printed.end()).size(), printed.size());
  EXPECT_GE(printed.size(), 50u);
  chart.chart->append(Rising(52).back());
  EXPECT_GT(chart.chart->output().size(), printed.size());
  EXPECT_TRUE(strategy.isDeletable());

  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  StrategyChart other(Rising(10));
  other.Signal("F", "If CurrentBar = 3 Then IncludeSignal: \"Nowhere\";");
  other.Definition("FAILING", {"F"});
  TradingStrategy& failing = other.Place("FAILING");
  other.Recalculate(failing);
  ASSERT_TRUE(failing.Failed());
  const auto before = dialogs->Records().size();
  EXPECT_GE(before, 1u);
  other.chart->append(Rising(11).back());
  other.chart->reload();
  failing.WaitForRun();
  EXPECT_EQ(dialogs->Records().size(), before);  // nothing ran, nothing failed again

  StrategySheet sheet;
  ScopedStrategyHostUi installed(&sheet);
  failing.SetDebugAllowed(false);
  sheet.changed = true;
  failing.editProperties(&other.chart->runState());
  failing.WaitForRun();
  EXPECT_EQ(sheet.opened, 1);
  EXPECT_TRUE(failing.Failed());  // ran again (and failed again)
  EXPECT_GT(dialogs->Records().size(), before);
  ui::SetDialogHandler(previous);
}

// Back-test fills send nothing; live fills of an automatic strategy send,
// with the chart window as owner and the strategy's input values in their
// declared order (what its notices name it by); the exit of a back-test
// entry goes out without a trade to close; ids are consecutive over two
// strategies.
TEST(StrategyChart, OnlyLiveFillsSendOrders) {
  RecordingOrders orders;
  ScopedSink sink(&orders);
  const std::vector<Gpp_Bar> bars = Rising(30);
  auto run = [&](int mode, std::vector<std::string>& sent) {
    StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 20));
    chart.chart->host().windowHandle = 77;
    chart.Signal("T", "Inputs: Slow(26), Fast(6); If CurrentBar = Fast Then Buy (\"B\") This Bar on Close; "
                      "If CurrentBar = Slow Then ExitLong (\"X\") This Bar on Close; "
                      "If CurrentBar = 28 Then Buy (\"B2\") This Bar on Close;");
    chart.Definition("TRADER", {"T"});
    TradingStrategy& strategy = chart.Place("TRADER", mode);
    chart.Recalculate(strategy);
    EXPECT_TRUE(orders.orders.empty());  // the back-test sends nothing
    for (std::size_t i = 20; i < bars.size(); ++i) chart.chart->append(bars[i]);
    sent = orders.orders;
    orders.orders.clear();
  };
  std::vector<std::string> automatic, manual, none;
  run(2, automatic);
  EXPECT_EQ(automatic, (std::vector<std::string>{"sell 1 close=0 auto", "buy 1 close=-1 auto"}));
  ASSERT_EQ(orders.ids.size(), 2u);
  EXPECT_EQ(orders.ids[1], orders.ids[0] + 1);
  EXPECT_EQ(orders.owners[0], 77u);
  EXPECT_EQ(orders.parameters[0], "26, 6");
  run(1, manual);
  EXPECT_EQ(manual, (std::vector<std::string>{"sell 1 close=0 dialog", "buy 1 close=-1 dialog"}));
  EXPECT_EQ(orders.ids[2], orders.ids[1] + 1);  // consecutive over both strategies
  run(0, none);
  EXPECT_TRUE(none.empty());
}

// One update that completes several bars brings what came while no data
// did: those bars are computed without orders, and only the orders that
// take the account from what the live orders hold to the strategy's
// position now go out, with one notice saying so.
TEST(StrategyChart, BarsCaughtUpSendOnlyThePositionChange) {
  RecordingOrders orders;
  ScopedSink sink(&orders);
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  const std::vector<Gpp_Bar> bars = Rising(32);
  const std::string kNone;
  struct Case {
    const char* name;
    int period;                      // minutes; 0 for a tick chart
    std::size_t burstFrom, burstTo;  // the bars that come in one update (none when equal)
    std::vector<std::string> orders;  // "first" stands for the first order's id
    std::string notice;
  };
  // Live from bar 20: a buy at bar 21, reversed at 23 and back at 25, the
  // whole position closed at 28. One bar an update, that is six orders.
  const std::vector<std::string> everyBar = {"buy 1 close=-1 auto",  "sell 1 close=first auto",
                                             "sell 1 close=-1 auto", "buy 1 close=third auto",
                                             "buy 1 close=-1 auto",  "sell 1 close=fifth auto"};
  const auto told = [](int bars, int sent) {
    return "Пока данные не поступали, закрылось баров: " + std::to_string(bars) +
           ". Они рассчитаны задним числом, без ордеров; чтобы привести счет к позиции стратегии, отправлено "
           "ордеров: " +
           std::to_string(sent) + ".";
  };
  const Case cases[] = {
      {"one bar an update", 60, 0, 0, everyBar, kNone},
      // Long when the line went down and long again when it came back:
      // nothing to send; the exit then closes the trade the first buy
      // opened.
      {"both reversals caught up", 60, 23, 27, {"buy 1 close=-1 auto", "sell 1 close=first auto"}, told(4, 0)},
      {"the first reversal caught up", 60, 23, 25, everyBar, told(2, 2)},
      {"the entry caught up", 60, 22, 24, everyBar, told(2, 1)},
      // Ticks come several to an update in the normal course: each is live.
      {"ticks", 0, 23, 27, everyBar, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orders.orders.clear();
    orders.ids.clear();
    const std::size_t notices = dialogs->Records().size();
    StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 20), 0, c.period);
    chart.Signal("R", "If CurrentBar = 22 Then Buy (\"L\") This Bar on Close; "
                      "If CurrentBar = 24 Then Sell (\"S\") This Bar on Close; "
                      "If CurrentBar = 26 Then Buy (\"L2\") This Bar on Close; "
                      "If CurrentBar = 29 Then ExitLong (\"X\") This Bar on Close;");
    chart.Definition("REVERSER", {"R"});
    TradingStrategy& strategy = chart.Place("REVERSER", 2);
    chart.Recalculate(strategy);
    for (std::size_t i = 20; i < bars.size();) {
      if (i == c.burstFrom && c.burstTo > c.burstFrom) {
        chart.chart->append(std::vector<Gpp_Bar>(bars.begin() + static_cast<long>(c.burstFrom),
                                                 bars.begin() + static_cast<long>(c.burstTo)));
        i = c.burstTo;
      } else {
        chart.chart->append(bars[i++]);
      }
    }
    std::vector<std::string> expected = c.orders;
    const char* nth[] = {"first", "second", "third", "fourth", "fifth"};
    for (std::string& order : expected)
      for (std::size_t k = 0; k < std::size(nth) && k < orders.ids.size(); ++k)
        if (const auto at = order.find(nth[k]); at != std::string::npos)
          order.replace(at, std::string(nth[k]).size(), std::to_string(orders.ids[k]));
    EXPECT_EQ(orders.orders, expected);
    ASSERT_TRUE(ui::WaitForPostedNotices(5000));
    const auto records = dialogs->Records();
    ASSERT_EQ(records.size(), notices + (c.notice.empty() ? 0 : 1));
    if (!c.notice.empty()) {
      EXPECT_EQ(records.back().text, c.notice);
      EXPECT_EQ(records.back().caption, "REVERSER — EURUSD H1") << "named as its order notices are";
    }
  }
  ui::SetDialogHandler(previous);
}

// Holds a full run at its first bar (after its bars were taken) until let go.
class HoldingHook : public EL_DebugHook {
 public:
  bool OnNode(EL_RunState&, const ELang_Node*) override { return false; }
  void OnCall(EL_RunState&, const std::string&, bool) override {}
  void OnReturn(EL_RunState&, EL_Word*) override {}
  bool StepsOver() override { return false; }
  void OnError() override {}
  void OnNewBar() override {
    std::unique_lock lock(m_lock);
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_released; });
  }
  bool WaitHeld() {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return m_held; });
  }
  void Release() {
    std::lock_guard lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_held = false, m_released = false;
};

// Bars that closed while the strategy was recalculated (their updates passed
// over) are caught up by the next update as those of a line that was down,
// and the notice says when they closed.
TEST(StrategyChart, BarsThatClosedDuringARecalculationAreToldSo) {
  RecordingOrders orders;
  ScopedSink sink(&orders);
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  const std::vector<Gpp_Bar> bars = Rising(32);
  StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 20), 0, 60);
  chart.Signal("R", "If CurrentBar = 22 Then Buy (\"L\") This Bar on Close;");
  chart.Definition("BUYER", {"R"});
  TradingStrategy& strategy = chart.Place("BUYER", 2);
  HoldingHook hook;
  chart.chart->runState().m_hook = &hook;
  chart.chart->reload();
  ASSERT_TRUE(hook.WaitHeld());
  chart.chart->runState().m_hook = nullptr;
  for (std::size_t i = 20; i < 24; ++i) chart.chart->append(bars[i]);  // passed over
  hook.Release();
  strategy.WaitForRun();
  chart.chart->append(bars[24]);
  EXPECT_EQ(orders.orders, (std::vector<std::string>{"buy 1 close=-1 auto"}));
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  const auto records = dialogs->Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records.back().text,
            "Пока стратегия пересчитывалась, закрылось баров: 5. Они рассчитаны задним числом, без ордеров; чтобы "
            "привести счет к позиции стратегии, отправлено ордеров: 1.");
  ui::SetDialogHandler(previous);
}

// Order entry as far as the strategy sees it: each entry's trade bound with
// its proof, and the trades kept with a saved chart bound again, for the
// account it is logged on to.
class HoldingOrders : public RecordingOrders {
 public:
  int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override {
    const int id = RecordingOrders::SubmitStrategyOrder(request, automatic, closes);
    if (closes < 0) {
      Gpp_TradeProof proof;
      proof.trade = 5000 + id;
      proof.instrument = 1;
      proof.buy = request.side != 0;
      proof.lots = 10 * request.quantity;
      proof.openTime = 45000.5;
      Gpp_StrategyOrderRegistry::Global().bindTrade(id, proof);
    }
    return id;
  }
  std::vector<int> AdoptHeldTrades(const StrategyOrderRequest&, const std::vector<Gpp_HeldOrder>& kept) override {
    std::vector<int> ids;
    for (const Gpp_HeldOrder& record : kept) {
      adopted.push_back(record.proof.trade);
      ids.push_back(Gpp_StrategyOrderRegistry::Global().newOrderId());
      Gpp_StrategyOrderRegistry::Global().bindTrade(ids.back(), record.proof);
    }
    return ids;
  }
  std::optional<Gpp_TradeProof> HeldTradeOf(int orderId) override {
    return Gpp_StrategyOrderRegistry::Global().proofOf(orderId);
  }
  std::int32_t AccountNumber() override { return account; }
  std::vector<int> adopted;
  std::int32_t account = 123456;
};

// What a strategy holds outlives its book and the terminal: a
// recalculation's new book takes over the trade the live entry opened, the
// chart saves it with the strategy, and a chart read again (a restarted
// terminal) hands it to order entry at its first run; the exit then closes
// it. A record of a held trade that does not read whole (a trade number
// without its open time among them) is told, naming what it names, not run
// on.
TEST(StrategyChart, AStrategyKeepsItsTradesAcrossARecalculationAndARestart) {
  Gpp_RegisterChartScriptObjects();
  HoldingOrders orders;
  ScopedSink sink(&orders);
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  const std::vector<Gpp_Bar> bars = Rising(30);
  const char* const trader = "If CurrentBar = 6 Then Buy (\"B\") This Bar on Close; "
                             "If CurrentBar = 26 Then ExitLong (\"X\") This Bar on Close;";
  std::string saved;
  int held = 0;
  {
    StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 5));
    chart.Signal("T", trader);
    chart.Definition("TRADER", {"T"});
    TradingStrategy& strategy = chart.Place("TRADER", 2);
    chart.Recalculate(strategy);
    for (std::size_t i = 5; i < 10; ++i) chart.chart->append(bars[i]);
    ASSERT_EQ(orders.orders, std::vector<std::string>{"buy 1 close=-1 auto"});
    held = 5000 + orders.ids[0];
    // A recalculation: the back-test's entry takes the trade over.
    chart.Recalculate(strategy);
    saved = chart.Saved(strategy);
  }
  const std::string kept = "<Held>\r\n\t\t<account>123456</account>\r\n\t\t<Trade>\r\n\t\t\t<number>" +
                           std::to_string(held) +
                           "</number>\r\n\t\t\t<instrument>1</instrument>\r\n\t\t\t<side>buy</side>\r\n\t\t\t"
                           "<lots>10</lots>\r\n\t\t\t<opened>2023-03-15 12:00:00</opened>\r\n\t\t\t"
                           "<quantity>1</quantity>\r\n\t\t</Trade>\r\n\t</Held>";
  ASSERT_NE(saved.find(kept), std::string::npos) << saved;
  // The terminal starts again; one more record, damaged, beside it.
  std::string element = saved.substr(saved.find("<TradingStrategy"));
  element.insert(element.find("</Held>"),
                 "<Trade><number>x</number></Trade><Trade><number>7</number></Trade>"
                 "<Trade><number>8</number><instrument>1</instrument><side>buy</side><lots>10</lots>"
                 "<quantity>1</quantity></Trade>"
                 "<Trade><group>55</group><instrument>1</instrument><side>buy</side><lots>10</lots>"
                 "<opened>zz</opened><quantity>1</quantity></Trade>");
  orders.orders.clear();
  StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 20));
  chart.Signal("T", trader);
  chart.Definition("TRADER", {"T"});
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(kXmlHead + element));
  auto reread = std::make_unique<TradingStrategy>(&chart.chart->graph(), root.get());
  TradingStrategy& strategy = *reread;
  ASSERT_EQ(strategy.KeptTrades().size(), 1u);
  ASSERT_TRUE(chart.chart->graph().setStrategy(std::move(reread)));
  chart.Recalculate(strategy);
  EXPECT_EQ(orders.adopted, std::vector<int>{held});
  EXPECT_TRUE(strategy.KeptTrades().empty());
  for (std::size_t i = 20; i < 28; ++i) chart.chart->append(bars[i]);
  ASSERT_EQ(orders.orders.size(), 1u);
  EXPECT_EQ(orders.orders[0], "sell 1 close=" + std::to_string(orders.ids.back() - 1) + " auto")
      << "the exit closes the trade bound again";
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  std::vector<std::string> texts;
  for (const auto& r : dialogs->Records()) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Запись о сделке, которую стратегия держала до перезапуска терминала, повреждена и не "
                       "прочитана (нет номера сделки). Такую сделку стратегия не ведет: проверьте открытые позиции.",
                       "Запись о сделке, которую стратегия держала до перезапуска терминала, повреждена и не "
                       "прочитана (сделка 7: нет инструмента). Такую сделку стратегия не ведет: проверьте открытые "
                       "позиции.",
                       // A number without its open time could be any trade's.
                       "Запись о сделке, которую стратегия держала до перезапуска терминала, повреждена и не "
                       "прочитана (сделка 8: нет времени открытия). Такую сделку стратегия не ведет: проверьте "
                       "открытые позиции.",
                       "Запись о сделке, которую стратегия держала до перезапуска терминала, повреждена и не "
                       "прочитана (ордер с номером группы 55: неверное время открытия). Такую сделку стратегия не "
                       "ведет: проверьте открытые позиции."}));
  // Saved again: flat, it holds nothing.
  EXPECT_EQ(chart.Saved(strategy).find("<Held>"), std::string::npos);
  ui::SetDialogHandler(previous);
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Order entry with the first entry's answer still awaited (the desk takes
// its time): it has that order in flight, by its group number and no
// trade; the orders after it wait behind it, unsent, and hold nothing.
class AwaitingOrders : public RecordingOrders {
 public:
  std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest&) override {
    std::lock_guard lock(m_lock);
    if (ids.empty()) return {};
    Gpp_HeldOrder awaited;
    awaited.orderId = ids.front();
    awaited.proof.instrument = 1;
    awaited.proof.buy = true;
    awaited.proof.lots = 10;
    awaited.proof.group = 1234567890;
    awaited.quantity = 1;
    return {awaited};
  }
};

// An entry whose answer is still awaited when the chart is saved is kept
// by its group number with all it asked for, whatever the signals after it
// made of the book: its exit, or a reversal and back, whose orders wait
// behind it and go nowhere once the terminal is closed. The trade it opens
// then is the strategy's to bind at the next start.
TEST(StrategyChart, AnEntryStillAwaitedIsSavedWhateverTheBookMadeOfItSince) {
  const std::vector<Gpp_Bar> bars = Rising(12);
  const struct Case {
    const char* name;
    const char* after;
    std::size_t orders;
  } cases[] = {
      {"its exit", "If CurrentBar = 7 Then ExitLong (\"X\") This Bar on Close;", 2},
      {"a reversal and back",
       "If CurrentBar = 7 Then Sell (\"S\") This Bar on Close; If CurrentBar = 8 Then Buy (\"B2\") This Bar on Close;",
       5},
  };
  const std::string kept = "<Held>\r\n\t\t<Trade>\r\n\t\t\t<group>1234567890</group>\r\n\t\t\t"
                           "<instrument>1</instrument>\r\n\t\t\t<side>buy</side>\r\n\t\t\t<lots>10</lots>"
                           "\r\n\t\t\t<quantity>1</quantity>\r\n\t\t</Trade>\r\n\t</Held>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AwaitingOrders orders;
    ScopedSink sink(&orders);
    StrategyChart chart(std::vector<Gpp_Bar>(bars.begin(), bars.begin() + 5));
    chart.Signal("T", std::string("If CurrentBar = 6 Then Buy (\"B\") This Bar on Close; ") + c.after);
    chart.Definition("TRADER", {"T"});
    TradingStrategy& strategy = chart.Place("TRADER", 2);
    chart.Recalculate(strategy);
    for (std::size_t i = 5; i < 11; ++i) chart.chart->append(bars[i]);
    ASSERT_EQ(orders.orders.size(), c.orders);
    EXPECT_EQ(orders.orders[0], "buy 1 close=-1 auto");
    const std::string saved = chart.Saved(strategy);
    EXPECT_NE(saved.find(kept), std::string::npos) << saved;
    EXPECT_EQ(CountOf(saved, "<Trade>"), 1) << saved;
  }
}


// One kept trade's element for the chart of these tests, written for
// `account` (none: the form written before the account was kept).
std::string KeptElement(const std::string& saved, const std::string& account, int trade) {
  std::string element = saved.substr(saved.find("<TradingStrategy"));
  const std::string record = "<Trade><number>" + std::to_string(trade) +
                             "</number><instrument>1</instrument><side>buy</side><lots>10</lots><opened>2023-03-15 "
                             "12:00:00</opened><quantity>1</quantity></Trade>";
  element.insert(element.find("</TradingStrategy>"),
                 "<Held>" + (account.empty() ? "" : "<account>" + account + "</account>") + record + "</Held>");
  return element;
}

// What a strategy kept is taken back only for the account it was written
// for: a screen loaded under another account (or a record that names none,
// crafted or written before the account was kept) binds nothing, and the
// trader is told; the records are kept for their account, written back with
// the screen.
TEST(StrategyChart, WhatAStrategyKeptForAnotherAccountIsNotTaken) {
  const std::vector<Gpp_Bar> bars = Rising(12);
  const struct Case {
    const char* name;
    std::string account;
    std::string told;
  } cases[] = {
      {"another account", "123456",
       "Записи о сделках, которые стратегия держала до перезапуска терминала (1), сделаны для счета 123456, а "
       "терминал вошел в счет 777: стратегия их не берет и сохраняет для того счета."},
      {"no account", "",
       "В записях о сделках, которые стратегия держала до перезапуска терминала (1), не указан счет, для которого они "
       "сделаны: стратегия их не берет. Проверьте открытые позиции."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldingOrders orders;
    orders.account = 777;
    ScopedSink sink(&orders);
    auto dialogs = std::make_shared<ui::ScriptedDialogs>();
    const auto previous = ui::SetDialogHandler(dialogs);
    StrategyChart chart(bars);
    chart.Signal("T", "If CurrentBar = 6 Then Buy (\"B\") This Bar on Close;");
    chart.Definition("TRADER", {"T"});
    std::string saved = chart.Saved(chart.Place("TRADER", 2));
    chart.chart->graph().setStrategy(nullptr);
    std::unique_ptr<XML_Parser::Tag> root(
        XML_Parser::Parser().ParseString(kXmlHead + KeptElement(saved, c.account, 6001)));
    auto reread = std::make_unique<TradingStrategy>(&chart.chart->graph(), root.get());
    TradingStrategy& strategy = *reread;
    ASSERT_TRUE(chart.chart->graph().setStrategy(std::move(reread)));
    chart.Recalculate(strategy);
    EXPECT_TRUE(orders.adopted.empty()) << "a record of another account was taken";
    ASSERT_TRUE(ui::WaitForPostedNotices(5000));
    std::vector<std::string> texts;
    for (const auto& r : dialogs->Records()) texts.push_back(r.text);
    EXPECT_EQ(texts, std::vector<std::string>{c.told});
    // Kept for its account, as it was.
    saved = chart.Saved(strategy);
    EXPECT_NE(saved.find("<number>6001</number>"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("<account>") != std::string::npos, !c.account.empty()) << saved;
    ui::SetDialogHandler(previous);
  }
}

// A "Held" element of a hundred thousand records (crafted, or damaged) is
// read to a bound: the first ones are taken, the rest told, and what is
// taken is handed to order entry whole.
TEST(StrategyChart, AHundredThousandKeptRecordsAreReadToABound) {
  HoldingOrders orders;
  ScopedSink sink(&orders);
  auto dialogs = std::make_shared<ui::ScriptedDialogs>();
  const auto previous = ui::SetDialogHandler(dialogs);
  StrategyChart chart(Rising(12));
  chart.Signal("T", "If CurrentBar = 6 Then Buy (\"B\") This Bar on Close;");
  chart.Definition("TRADER", {"T"});
  const std::string saved = chart.Saved(chart.Place("TRADER", 2));
  chart.chart->graph().setStrategy(nullptr);
  std::string records;
  constexpr int kRecords = 100000;
  records.reserve(static_cast<std::size_t>(kRecords) * 160);
  for (int i = 0; i < kRecords; ++i)
    records += "<Trade><number>" + std::to_string(700000 + i) +
               "</number><instrument>1</instrument><side>sell</side><lots>10</lots><opened>2023-03-15 "
               "12:00:00</opened><quantity>1</quantity></Trade>";
  std::string element = saved.substr(saved.find("<TradingStrategy"));
  element.insert(element.find("</TradingStrategy>"), "<Held><account>123456</account>" + records + "</Held>");
  std::unique_ptr<XML_Parser::Tag> root(XML_Parser::Parser().ParseString(kXmlHead + element));
  auto reread = std::make_unique<TradingStrategy>(&chart.chart->graph(), root.get());
  TradingStrategy& strategy = *reread;
  EXPECT_EQ(strategy.KeptTrades().size(), TradingStrategy::kHeldMax);
  ASSERT_TRUE(chart.chart->graph().setStrategy(std::move(reread)));
  chart.Recalculate(strategy);
  EXPECT_EQ(orders.adopted.size(), TradingStrategy::kHeldMax);
  EXPECT_TRUE(strategy.KeptTrades().empty());
  ASSERT_TRUE(ui::WaitForPostedNotices(5000));
  std::vector<std::string> texts;
  for (const auto& r : dialogs->Records()) texts.push_back(r.text);
  EXPECT_EQ(texts, std::vector<std::string>{
                       "Записей о сделках, которые стратегия держала до перезапуска терминала, больше 10000: "
                       "прочитаны первые 10000, остальные (90000) стратегия не ведет. Проверьте открытые позиции."});
  ui::SetDialogHandler(previous);
}

// Markers: names at their bars, entries of one bar stacked, an exit that
// closed two entries with two arrows, the hit test selecting a record and
// its four-line tooltip.
TEST(StrategyChart, TradeMarkersStackAndAreHit) {
  StrategyChart chart(Rising(12));
  chart.Signal("M", "If CurrentBar = 4 Then Begin Buy (\"E1\") This Bar on Close; Buy (\"E2\") This Bar on Close; End; "
                    "If CurrentBar = 8 Then ExitLong (\"XX\") This Bar on Close;");
  chart.Definition("MARKS", {"M"});
  TradingStrategy& strategy = chart.Place("MARKS");
  strategy.Props().pyramiding = 2;
  chart.Recalculate(strategy);
  ASSERT_TRUE(strategy.Book());
  const auto& events = strategy.Book()->Events();
  ASSERT_EQ(events.size(), 3u);

  Gpp_PriceGraph& graph = chart.chart->graph();
  graph.setSize(640, 400);
  platform::gdi::RecordingDc reference(640, 400);
  graph.setDevice(reference);
  platform::gdi::MemoryCanvas canvas(reference, 640, 400);
  graph.paint(canvas.dc());
  const std::string drawn = reference.text();
  EXPECT_EQ(CountOf(drawn, "\"E1\""), 1);
  EXPECT_EQ(CountOf(drawn, "\"E2\""), 1);
  EXPECT_EQ(CountOf(drawn, "\"XX\""), 2);  // one label per arrow: it closed two entries

  const Gpp_Rect e1 = events[0]->MarkerRect(), e2 = events[1]->MarkerRect(), x = events[2]->MarkerRect();
  ASSERT_GT(e1.height, 0);
  EXPECT_EQ(e1.left, e2.left);
  EXPECT_GT(e2.top, e1.bottom());  // below the first one's texts
  EXPECT_LT(x.top, e1.top);        // the long exit sits above its bar

  Gpp_HitPoint point;
  point.x = e2.left + e2.width / 2;
  point.y = e2.top + e2.height / 2;
  ASSERT_TRUE(strategy.hitTest(point));
  EXPECT_EQ(strategy.selectedMarker(), 1);
  EXPECT_EQ(strategy.tooltipText(), "E2\nM\n" + platform::text::FormatC("%g", events[1]->Price()) + "\n1");
  point.x = 1, point.y = 1;
  EXPECT_FALSE(strategy.hitTest(point));
  EXPECT_EQ(strategy.tooltipText(), "");
}

// The optimiser's messages reach the chart window: started with the pass
// count, progress after each pass but the last, ended with 1; a data reset
// ends it with 0, no final run, the strategy idle again.
// A chart window on its own message loop that keeps the WM_USER messages it
// gets as "N w=W".
class RecordingWindow {
 public:
  RecordingWindow() : m_loop(ui::ThreadMessageLoop::Start()) {
    handle = ui::CreateWindowHandle(m_loop, [this](ui::UINT message, ui::WPARAM w, ui::LPARAM) {
      std::lock_guard guard(m_lock);
      m_messages.push_back(std::to_string(message - ui::WM_USER) + " w=" + std::to_string(w));
      return ui::LRESULT{0};
    });
  }
  ~RecordingWindow() {
    ui::DestroyWindowHandle(handle);
    m_loop->Stop();
  }
  // The messages so far, once there are `count` of them (or after 5 s).
  std::vector<std::string> Received(std::size_t count) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard guard(m_lock);
        if (m_messages.size() >= count) return m_messages;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard guard(m_lock);
    return m_messages;
  }
  void Clear() {
    std::lock_guard guard(m_lock);
    m_messages.clear();
  }
  ui::WindowHandle handle{};

 private:
  decltype(ui::ThreadMessageLoop::Start()) m_loop;
  std::mutex m_lock;
  std::vector<std::string> m_messages;
};

TEST(StrategyChart, OptimisationTellsTheChartWindow) {
  RecordingWindow window;
  auto received = [&](std::size_t count) { return window.Received(count); };
  {
    StrategyChart chart(Rising(40));
    chart.chart->host().windowHandle = window.handle;
    chart.Signal("S1", kInputSignal);
    chart.Definition("OPT", {"S1"});
    TradingStrategy& strategy = chart.Place("OPT");
    strategy.Signals()[0]->InputTexts()["LEN"] = "5..20:5";
    chart.Recalculate(strategy);
    EXPECT_EQ(received(5), (std::vector<std::string>{"222 w=4", "224 w=1", "224 w=2", "224 w=3", "223 w=1"}));
    ASSERT_TRUE(strategy.optimizationGrid());
    EXPECT_EQ(strategy.optimizationGrid()->Results().size(), 4u);
    EXPECT_TRUE(strategy.isIdle());
    const std::string best = strategy.Signals()[0]->InputTexts().at("LEN");
    EXPECT_NE(best.find_first_of("0123456789"), std::string::npos);
    EXPECT_EQ(best.find(".."), std::string::npos);
  }
  window.Clear();
  {
    StrategyChart chart(Rising(3000));
    chart.chart->host().windowHandle = window.handle;
    chart.Signal("S1", kInputSignal);
    chart.Definition("OPT", {"S1"});
    TradingStrategy& strategy = chart.Place("OPT");
    strategy.Signals()[0]->InputTexts()["LEN"] = "1..400:1";
    chart.chart->reload();
    chart.chart->reset();
    strategy.waitForOptimization();
    EXPECT_FALSE(strategy.Optimising());
    EXPECT_TRUE(strategy.isIdle());
    const auto got = received(2);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front(), "222 w=400");
    EXPECT_EQ(got.back(), "223 w=0");
  }
}

// Keeps the PRINT lines of a chart's scripts and holds the script that
// first prints `holdAt` inside its run until released.
class HeldPrint : public EL_PrintOutput {
 public:
  explicit HeldPrint(std::string holdAt) : m_holdAt(std::move(holdAt)) {}
  void AppendOutput(const std::string& line) override {
    std::unique_lock guard(m_lock);
    lines.push_back(line);
    if (line != m_holdAt || m_held) return;
    m_held = true;
    m_changed.notify_all();
    m_changed.wait(guard, [this] { return m_released; });
  }
  void WaitHeld() {
    std::unique_lock guard(m_lock);
    m_changed.wait(guard, [this] { return m_held; });
  }
  void Release() {
    {
      std::lock_guard guard(m_lock);
      m_released = true;
    }
    m_changed.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard guard(m_lock);
    return lines;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> lines;
  std::string m_holdAt;
  bool m_held = false, m_released = false;
};

// A stop while the second of four passes runs: that pass ends, the better
// of the two is applied and run once more (that run is the one shown), and
// the chart hears the end with 0.
TEST(StrategyChart, AStopInTheSecondOfFourPassesAppliesTheBetterOfTheTwo) {
  RecordingWindow window;
  HeldPrint print("len 4");  // the second pass
  {
    // Up and down, so that the lengths trade differently.
    std::vector<double> closes;
    for (int i = 0; i < 80; ++i) closes.push_back(1.3 + 0.002 * ((i * 7) % 11) + 0.0005 * i);
    StrategyChart chart(strategy_test::FlatBars(closes));
    chart.chart->host().windowHandle = window.handle;
    chart.chart->scope().SetPrintOutput(&print);
    chart.Signal("S1",
                 "Inputs: Len(10); Print(\"len \", Len); "
                 "If Close > Close[Len] Then Buy This Bar on Close; If Close < Close[Len] Then Sell This Bar on Close;");
    chart.Definition("OPT", {"S1"});
    TradingStrategy& strategy = chart.Place("OPT");
    strategy.Signals()[0]->InputTexts()["LEN"] = "2..8:2";
    chart.chart->reload();
    print.WaitHeld();
    EXPECT_TRUE(strategy.Optimising());
    strategy.stopOptimization();
    print.Release();
    strategy.waitForOptimization();
    strategy.WaitForRun();

    const OptimizationGrid* grid = strategy.optimizationGrid();
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Results().size(), 2u) << testing::PrintToString(print.Lines());
    const PassResult& first = grid->Results()[0];
    const PassResult& second = grid->Results()[1];
    EXPECT_NE(first.summary.money, second.summary.money);  // the bars tell the two apart
    const PassResult& better = second.summary.money > first.summary.money ? second : first;
    ASSERT_EQ(grid->Best(), &better);
    const std::string value = FormatInputValue(better.values.at(0).value);
    EXPECT_EQ(strategy.Signals()[0]->InputTexts().at("LEN"), value);
    // Two passes and the final run printed (no third pass); the final run
    // is the one the strategy holds.
    const auto lines = print.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "len 6"), 0);
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines.back().substr(0, 4), "len ");
    EXPECT_EQ(std::stod(lines.back().substr(4)), better.values.at(0).value) << lines.back();
    ASSERT_NE(strategy.Book(), nullptr);
    EXPECT_DOUBLE_EQ(strategy.Book()->Summary().money, better.summary.money);
    EXPECT_TRUE(strategy.isIdle());
    chart.chart->scope().SetPrintOutput(nullptr);
  }
  EXPECT_EQ(window.Received(4), (std::vector<std::string>{"222 w=4", "224 w=1", "224 w=2", "223 w=0"}));
}

}  // namespace
