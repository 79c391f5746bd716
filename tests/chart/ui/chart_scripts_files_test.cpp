// The trader's own strategy and indicator on a chart of a screen, their
// files taken away, damaged and put back between runs of the terminal: the
// screen file keeps both, byte for byte, through every run; while the
// strategy's file is gone or damaged the strategy is not run and the one
// box of the start names it and the file; with the file back the strategy
// runs again with the settings the trader gave it.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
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
                         EL_IndicatorSettings{}, &indicator);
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
      check(dynamic_cast<TradingStrategy*>(chart->Graph().strategy()));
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
    std::string told;
  } cases[] = {
      {"taken away", false, "нет файла " + (scripts / "MYSTRAT.qvs").string()},
      {"damaged", true, "файл " + (scripts / "MyStrat.qvs").string() + " повреждён"},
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
      EXPECT_EQ(boxes[0], "Стратегия MYSTRAT не запущена: " + c.told +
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

}  // namespace chart_scripts_files_test
