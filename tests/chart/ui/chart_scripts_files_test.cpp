// The trader's own strategy and indicator on a chart of a screen, their
// files taken away, damaged and put back between runs of the terminal: the
// screen file keeps both, byte for byte, through every run; while a file is
// gone or damaged its strategy or indicator is not run and the one box of
// the start names each and its file; with the file back each runs again
// with the settings the trader gave it, or the file's own where the chart
// gave none.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "chart/ui/chart_view.h"
#include "chart/data_source.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/strategy_order_registry.h"
#include "data/tasks/chart_task.h"
#include "foundation/ole_date_time.h"
#include "script/el_indicator.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "shell/ui/marlo_app.h"
#include "shell/ui/screen.h"
#include "strategy/drawing_exec_context.h"
#include "strategy/strategy_definition.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"
#include "tests/support/offline_terminal.h"
#include "tests/support/test_support.h"

namespace chart_scripts_files_test {

namespace fs = std::filesystem;
using namespace script;
using test_support::Settle;

// One screen, "alice_Trader.scr": a live hourly EUR/USD chart holding the
// trader's strategy MYSTRAT (a spread of 2, its signal's input at 7) and
// indicator MYIND (input 4), and the tab strip.
constexpr const char* kScreen = R"(<?xml version="1.0" encoding="windows-1251"?>
<Screen name="Trader" version="2">
	<Nodes>
		<Node row="-1" col="-1" LEVEL="0" CLASS="1">
			<rows>2</rows>
			<cols>1</cols>
			<Nodes>
				<Node row="0" col="0" LEVEL="1" CLASS="2">
					<View type="2" name="Chart">
						<REFID>1</REFID>
						<Graph version="2">
							<HRulers/>
							<VRulers><PriceRuler id="1"/></VRulers>
							<Objects>
								<PriceChart class="1" pane="1"/>
								<Gpp_UserIndicator class="2" pane="1"><name>MYIND</name><Parameters><param name="LEN" value="4"/></Parameters></Gpp_UserIndicator>
								<TradingStrategy class="12" pane="1"><name>MYSTRAT</name><Props><buy_spread>2</buy_spread></Props><Signals><Signal name="MYSIG"><Param name="LEN">7</Param></Signal></Signals></TradingStrategy>
							</Objects>
						</Graph>
						<ChartParams>
							<Instrument>7</Instrument>
							<Period>60</Period>
							<BarsCount>560</BarsCount>
							<IsHistorical>0</IsHistorical>
							<IsUpTillNow>0</IsUpTillNow>
						</ChartParams>
					</View>
					<cx>1000</cx>
					<cy>600</cy>
				</Node>
				<Node row="1" col="0" LEVEL="1" CLASS="3">
					<cx>1000</cx>
					<cy>37</cy>
				</Node>
			</Nodes>
			<cx>1008</cx>
			<cy>648</cy>
		</Node>
	</Nodes>
</Screen>
)";

// The settings the indicator's compiled file carries: its first plot
// named, drawn two pixels wide in red.
EL_IndicatorSettings FileSettings() {
  EL_IndicatorSettings settings;
  settings.comment = "from the file";
  settings.plots[0].name = "Mom";
  settings.plots[0].used = 1;
  settings.plots[0].width = 2;
  settings.plots[0].colour = 0x0000FF;
  return settings;
}

struct TradersScripts : ::testing::Test {
  test_support::OfflineTerminal terminal{"corvant_scripts_files"};
  DataManager manager;
  Gpp_ChartViewServices services;
  fs::path scripts = terminal.home / "SCRIPTS";
  fs::path screen = terminal.home / "alice_Trader.scr";

  void SetUp() override {
    RegisterChartView();
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [](const char*, int) {};
    services.rates = [](int, int) {};
    SetChartViewServices(&services);
    Npp_Instrument eur(7);
    eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
    eur.m_imm = 100000;
    ClientData::instance().Instruments().Replace({eur});
    fs::create_directories(scripts);
    EL_SetScriptsFolder(scripts);
    TradingStrategy strategyWords;
    for (const auto& word : strategyWords.WordNames()) EL_GetFunctionNames().Add(word);
    EL_IndicatorContext indicatorWords;
    for (const auto& word : indicatorWords.WordNames()) EL_GetFunctionNames().Add(word);
    for (const auto& word : Gpp_DrawingWordNames()) EL_GetFunctionNames().Add(word);
    const std::string signal = "Inputs: Len(10); If Close > Close[Len] Then Buy Next Bar at Market;";
    EL_SaveSignalFile(scripts / "MYSIG.stl", EL_VedeRedovavuParser("MYSIG", signal, EL_ModeSignal).Parse().get(),
                      EL_SignalInfo{}, &signal);
    StrategyDefinition definition;
    definition.signals = {"MYSIG"};
    definition.Write(scripts / "MyStrat.qvs");
    const std::string indicator = "Inputs: Len(5); Plot1(Close - Close[Len], \"Mom\");";
    EL_SaveIndicatorFile(scripts / "MYIND.itl",
                         EL_VedeRedovavuParser("MYIND", indicator, EL_ModeIndicator).Parse().get(),
                         FileSettings(), &indicator);
    testsupport::WriteFile(terminal.home / "ini.xml",
                           "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">"
                           "<user login=\"alice\"><screens><path isRelative=\"1\">alice_Trader.scr</path></screens>"
                           "</user></Velmora_Parameters>\r\n");
    testsupport::WriteFile(screen, kScreen);
  }
  void TearDown() override {
    terminal.End();
    EL_SetScriptsFolder({});
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    ClientData::instance().Instruments().Clear();
  }

  // A start and a normal close; the texts of the boxes shown. `check` sees
  // the chart's strategy while the terminal runs.
  std::vector<std::string> Run(const std::function<void(TradingStrategy*)>& check) {
    return RunChart([&check](Gpp_ChartView& chart) {
      check(dynamic_cast<TradingStrategy*>(chart.Graph().strategy()));
    });
  }
  // The same with the chart itself.
  std::vector<std::string> RunChart(const std::function<void(Gpp_ChartView&)>& check) {
    terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(terminal.dialogs);
    EXPECT_TRUE(terminal.Start());
    Settle();
    CScreen* shown = terminal.app->GetCurrentScreen();
    Gpp_ChartView* chart = shown && shown->GetRootSplitter() ? shown->GetRootSplitter()->findChild<Gpp_ChartView*>()
                                                             : nullptr;
    EXPECT_NE(chart, nullptr);
    if (chart) {
      EXPECT_EQ(Gpp_IndicatorsOf(chart->Graph()).size(), 1u);
      check(*chart);
    }
    terminal.End();
    std::vector<std::string> texts;
    for (const auto& record : terminal.dialogs->Records()) texts.push_back(record.text);
    return texts;
  }
};

TEST_F(TradersScripts, AStrategyWhoseFileIsGoneOrDamagedStaysOnItsChartUntilTheFileIsBack) {
  const auto runs = [](TradingStrategy* strategy) {
    ASSERT_NE(strategy, nullptr);
    EXPECT_EQ(strategy->dormancy(), TradingStrategy::Dormancy::None);
    EXPECT_EQ(strategy->Props().buySpread, 2);
    ASSERT_EQ(strategy->Signals().size(), 1u);
    EXPECT_EQ(strategy->Signals()[0]->InputTexts().at("LEN"), "7");
  };
  // The trader's run: the terminal writes the screen its own way.
  EXPECT_EQ(Run(runs), std::vector<std::string>{});
  const std::string saved = testsupport::ReadFile(screen);
  ASSERT_NE(saved.find("<name>MYSTRAT</name>"), std::string::npos) << saved;
  ASSERT_NE(saved.find("<buy_spread>2</buy_spread>"), std::string::npos) << saved;
  const std::string definition = testsupport::ReadFile(scripts / "MyStrat.qvs");
  const std::string indicator = testsupport::ReadFile(scripts / "MYIND.itl");

  struct Case {
    const char* what;
    bool cut;  // else taken away
    std::string told, toldIndicator;
  } cases[] = {
      {"taken away", false, "нет файла " + (scripts / "MYSTRAT.qvs").string(),
       "нет файла " + (scripts / "MYIND.itl").string()},
      {"damaged", true, "файл " + (scripts / "MyStrat.qvs").string() + " повреждён",
       "файл " + (scripts / "MYIND.itl").string() + " повреждён"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int run = 0; run < 2; ++run) {  // told at every start while the file is not there
      if (c.cut) {
        testsupport::WriteFile(scripts / "MyStrat.qvs", definition.substr(0, definition.size() / 2));
        testsupport::WriteFile(scripts / "MYIND.itl", indicator.substr(0, indicator.size() / 2));
      } else {
        fs::remove(scripts / "MyStrat.qvs");
        fs::remove(scripts / "MYIND.itl");
      }
      const std::vector<std::string> boxes = Run([](TradingStrategy* strategy) {
        ASSERT_NE(strategy, nullptr);
        EXPECT_EQ(strategy->dormancy(), TradingStrategy::Dormancy::NotLoaded);
        EXPECT_EQ(strategy->Book(), nullptr);
      });
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0], "Индикатор MYIND не рассчитывается: " + c.toldIndicator +
                              ". Он остаётся на графике со своими настройками и будет рассчитан, когда файл будет "
                              "на месте: при следующем запуске терминала или по команде «Пересчитать все "
                              "индикаторы» (F5).\n\nСтратегия MYSTRAT не запущена: " +
                              c.told +
                              ". Она остаётся на графике со своими настройками и запустится, когда файл будет на "
                              "месте, при следующем запуске терминала.");
      EXPECT_EQ(testsupport::ReadFile(screen), saved);
    }
    testsupport::WriteFile(scripts / "MyStrat.qvs", definition);
    testsupport::WriteFile(scripts / "MYIND.itl", indicator);
    EXPECT_EQ(Run(runs), std::vector<std::string>{});
    EXPECT_EQ(testsupport::ReadFile(screen), saved);
  }
}

// The indicator as the screen first had it, with no "Properties" of its
// own: while its file is gone it is written back so, and once the file is
// back (at the next start, or in the same run with F5) it takes the file's
// settings and the input the chart gave it.
TEST_F(TradersScripts, AnIndicatorWithoutItsFileIsToldAndComesBackWithTheFilesOwnSettings) {
  const std::string indicator = testsupport::ReadFile(scripts / "MYIND.itl");
  const auto element = [this] {
    const std::string saved = testsupport::ReadFile(screen);
    const auto from = saved.find("<Gpp_UserIndicator");
    const auto to = saved.find("</Gpp_UserIndicator>");
    return from == std::string::npos || to == std::string::npos ? saved : saved.substr(from, to - from);
  };
  const auto isBack = [](Gpp_UserIndicator& ind) {
    ASSERT_FALSE(ind.notLoaded());
    EXPECT_EQ(ind.Settings().plots[0].name, "Mom");
    EXPECT_TRUE(ind.Settings().plots[0].used);
    EXPECT_EQ(ind.Settings().plots[0].width, 2);
    EXPECT_EQ(ind.Settings().comment, "from the file");
    ASSERT_NE(ind.Program()->Input("LEN"), nullptr);
    EXPECT_EQ(ind.Program()->Input("LEN")->ValueText(), "4");
  };
  fs::remove(scripts / "MYIND.itl");
  std::vector<std::string> boxes = RunChart([&](Gpp_ChartView& chart) {
    Gpp_UserIndicator& ind = *Gpp_IndicatorsOf(chart.Graph()).at(0);
    EXPECT_TRUE(ind.notLoaded());
    // Back in the same run once the file is there and F5 reads the scripts
    // again.
    testsupport::WriteFile(scripts / "MYIND.itl", indicator);
    chart.OnCommand(Gpp_ChartView::kCmdRefresh);
    isBack(ind);
    fs::remove(scripts / "MYIND.itl");
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Индикатор MYIND не рассчитывается: нет файла " + (scripts / "MYIND.itl").string(), 0),
            0u)
      << boxes[0];
  // The run that brought it back saved it whole; the screen as first
  // written is the one to check the not-loaded writing on.
  testsupport::WriteFile(screen, kScreen);
  boxes = RunChart([](Gpp_ChartView& chart) { EXPECT_TRUE(Gpp_IndicatorsOf(chart.Graph()).at(0)->notLoaded()); });
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(element().find("Properties"), std::string::npos) << element();
  EXPECT_NE(element().find("<param name=\"LEN\" value=\"4\"/>"), std::string::npos) << element();
  testsupport::WriteFile(scripts / "MYIND.itl", indicator);
  boxes = RunChart([&](Gpp_ChartView& chart) { isBack(*Gpp_IndicatorsOf(chart.Graph()).at(0)); });
  EXPECT_EQ(boxes, std::vector<std::string>{});
}

// A strategy on a screen that is not the one shown at the start, holding a
// trade in the account when the terminal was closed: its screen's windows
// are built at the start (left hidden), so the strategy is there to bind
// the trade, and the close writes the trade back. A screen whose strategy
// holds nothing waits to be shown, as every other screen does.
TEST_F(TradersScripts, AStrategyHoldingTradesOnAScreenNotShownIsThereFromTheStart) {
  std::string plain = kScreen;
  for (const char* element : {"Gpp_UserIndicator", "TradingStrategy"}) {
    const auto from = plain.find(std::string("<") + element);
    const auto to = plain.find(std::string("</") + element + ">");
    plain.erase(from, to + std::strlen(element) + 3 - from);
  }
  plain.replace(plain.find("\"Trader\""), 8, "\"Plain\"");
  const std::string heldTrade =
      "<Held><Trade><number>5011</number><instrument>7</instrument><side>buy</side><lots>10</lots>"
      "<opened>2026-12-17 23:59:33</opened><quantity>1</quantity></Trade></Held>";
  std::string holding = kScreen;
  holding.insert(holding.find("</TradingStrategy>"), heldTrade);
  testsupport::WriteFile(terminal.home / "alice_Plain.scr", plain);
  testsupport::WriteFile(terminal.home / "ini.xml",
                         "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Velmora_Parameters v=\"1.0\">"
                         "<user login=\"alice\"><screens><path isRelative=\"1\">alice_Plain.scr</path>"
                         "<path isRelative=\"1\">alice_Trader.scr</path></screens></user></Velmora_Parameters>\r\n");
  const struct {
    const char* what;
    std::string file;
    bool built;
  } cases[] = {{"holding a trade", holding, true}, {"holding nothing", kScreen, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(screen, c.file);
    terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(terminal.dialogs);
    ASSERT_TRUE(terminal.Start());
    Settle();
    auto* trader = static_cast<CScreen*>(terminal.app->Screens().At(1));
    EXPECT_EQ(terminal.app->GetCurrentScreen()->GetName(), "Plain");
    ASSERT_EQ(trader->GetName(), "Trader");
    Gpp_ChartView* chart =
        trader->GetRootSplitter() ? trader->GetRootSplitter()->findChild<Gpp_ChartView*>() : nullptr;
    EXPECT_EQ(chart != nullptr, c.built);
    if (chart && c.built) {
      EXPECT_FALSE(trader->GetRootSplitter()->isVisible());
      auto* strategy = dynamic_cast<TradingStrategy*>(chart->Graph().strategy());
      ASSERT_NE(strategy, nullptr);
      ASSERT_EQ(strategy->KeptTrades().size(), 1u);
      EXPECT_EQ(strategy->KeptTrades()[0].proof.trade, 5011);
    }
    terminal.End();
    EXPECT_EQ(testsupport::ReadFile(screen).find("<number>5011</number>") != std::string::npos, c.built);
  }
}

// Order entry as a strategy read from its screen sees it, logged on to the
// account the screen was written for: the trade kept with the chart bound
// again, as the account shows it now (none: the account no longer holds
// it).
class RebindingOrders : public StrategyOrderSink {
 public:
  explicit RebindingOrders(std::optional<Gpp_TradeProof> account) : m_account(account) {}
  int SubmitStrategyOrder(const StrategyOrderRequest&, bool, int) override {
    return Gpp_StrategyOrderRegistry::Global().newOrderId();
  }
  std::vector<int> AdoptHeldTrades(const StrategyOrderRequest&, const std::vector<Gpp_HeldOrder>& kept) override {
    std::lock_guard lock(m_lock);
    std::vector<int> ids;
    for (std::size_t i = 0; i < kept.size(); ++i) ids.push_back(Gpp_StrategyOrderRegistry::Global().newOrderId());
    m_adopted.insert(ids.begin(), ids.end());
    return ids;
  }
  std::optional<Gpp_TradeProof> HeldTradeOf(int orderId) override {
    std::lock_guard lock(m_lock);
    return m_adopted.count(orderId) ? m_account : std::nullopt;
  }
  std::int32_t AccountNumber() override { return 123456; }

 private:
  std::mutex m_lock;
  std::set<int> m_adopted;
  std::optional<Gpp_TradeProof> m_account;
};

// What a strategy holds is written with its screen as it changes, not only
// at a normal close, so that a terminal killed keeps it: the trade kept
// with the chart bound again at the first run, a part of it closed
// meanwhile, or found gone from the account, is in the screen file as it
// is now while the terminal still runs.
TEST_F(TradersScripts, WhatAStrategyHoldsIsWrittenWithItsScreenAsItChanges) {
  std::string holding = kScreen;
  holding.insert(holding.find("</TradingStrategy>"),
                 "<Held><account>123456</account><Trade><number>5011</number><instrument>7</instrument><side>buy</side>"
                 "<lots>10</lots><opened>2026-12-17 23:59:33</opened><quantity>1</quantity></Trade></Held>");
  Gpp_TradeProof seen;
  seen.trade = 5011, seen.instrument = 7, seen.buy = true, seen.lots = 5;
  seen.openTime = OleDateTime(2026, 12, 17, 23, 59, 33).GetDays();
  const struct {
    const char* what;
    std::optional<Gpp_TradeProof> account;
    bool held;
  } cases[] = {{"a part of it closed", seen, true}, {"gone from the account", std::nullopt, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::WriteFile(screen, holding);
    RebindingOrders orders(c.account);
    StrategyOrderSink* previous = Gpp_SetStrategyOrderSink(&orders);
    terminal.dialogs = std::make_shared<platform::ui::ScriptedDialogs>();
    platform::ui::SetDialogHandler(terminal.dialogs);
    ASSERT_TRUE(terminal.Start());
    Settle();
    CScreen* shown = terminal.app->GetCurrentScreen();
    Gpp_ChartView* chart = shown && shown->GetRootSplitter() ? shown->GetRootSplitter()->findChild<Gpp_ChartView*>()
                                                             : nullptr;
    ASSERT_NE(chart, nullptr);
    auto* strategy = dynamic_cast<TradingStrategy*>(chart->Graph().strategy());
    ASSERT_NE(strategy, nullptr);
    ASSERT_EQ(strategy->KeptTrades().size(), 1u);
    std::vector<Gpp_Bar> bars;
    for (int i = 0; i < 40; ++i) {
      Gpp_Bar bar{};
      bar.time = 1'798'070'400 + i * 3600;
      bar.open = 1.08 + i * 0.0001;
      bar.close = bar.open + 0.0002;
      bar.high = bar.close + 0.0003;
      bar.low = bar.open - 0.0003;
      bar.volume = 10;
      bars.push_back(bar);
    }
    SendChartBars(chart->Handle(), 0, std::make_shared<Gpp_VectorBarSeries>(60, std::move(bars)));
    // The first run binds the kept trade; the screen is written once the
    // chart window has heard of it.
    const auto written = [&] {
      const std::string file = testsupport::ReadFile(screen);
      const bool smaller = file.find("<lots>5</lots>") != std::string::npos;
      const bool named = file.find("<number>5011</number>") != std::string::npos;
      return c.held ? smaller && named : !named;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!written() && std::chrono::steady_clock::now() < until) {
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(strategy->KeptTrades().empty()) << "the kept trade was not handed to order entry";
    EXPECT_TRUE(written()) << testsupport::ReadFile(screen);
    terminal.End();
    Gpp_SetStrategyOrderSink(previous);
    EXPECT_TRUE(written()) << "the close wrote something else";
  }
}

}  // namespace chart_scripts_files_test
