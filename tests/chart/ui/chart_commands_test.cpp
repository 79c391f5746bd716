// The chart view's script and print commands: an indicator or a strategy
// chosen, confirmed by its sheet and placed on the chart (or shown as not
// loading), through the script hosts' interface, and the menu items that
// depend on them; the chart printed on the printer the user chooses.
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>
#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chart/price_graph.h"
#include "chart/time_ruler.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/print/recording_print_device.h"
#include "platform/qt/command_router.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_word_trie.h"
#include "strategy/backtest.h"
#include "strategy/drawing_exec_context.h"
#include "strategy/script_host_ui.h"
#include "strategy/strategy_definition.h"
#include "strategy/strategy_report.h"
#include "strategy/trading_strategy.h"
#include "strategy/user_indicator.h"
#include "tests/support/test_support.h"

using namespace script;

namespace {

// Answers the choices and sheets as told and notes what was asked.
struct ScriptAnswers : ScriptHostUi {
  bool ChooseNewIndicator(NewIndicatorRequest& request) override {
    asked.push_back("indicator?");
    request.name = choice;
    return chosen;
  }
  bool ChooseStrategy(std::string& name) override {
    asked.push_back("strategy?");
    name = choice;
    return chosen;
  }
  bool EditIndicator(IndicatorSheetRequest& request) override {
    asked.push_back("sheet " + request.caption + (request.isNew ? " new" : ""));
    return sheetOk;
  }
  bool EditStrategy(StrategySheetRequest& request) override {
    asked.push_back("sheet " + request.caption + (request.isNew ? " new" : ""));
    return sheetOk;
  }
  void ShowMessage(const std::string& caption, const std::string& text, platform::ui::NoticeKind) override {
    asked.push_back("box " + caption + " | " + text);
  }
  void ShowPerformanceReport(const std::string&, const StrategyReportTable& report) override { reported = report; }
  StrategyReportTable reported;
  std::string choice;
  bool chosen = true;
  bool sheetOk = true;
  std::vector<std::string> asked;
};

struct ChartCommandsTest : ::testing::Test {
  DataManager manager;
  Gpp_ChartViewServices services;
  ScriptAnswers ui;
  ScriptHostUi* previousUi = nullptr;
  testsupport::TempDir scripts;
  std::filesystem::path previousFolder = EL_ScriptsFolder();

  void SetUp() override {
    Npp_Instrument eur(1);
    eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
    ClientData::instance().Instruments().Replace({eur});
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [](const char*, int) {};
    services.rates = [](int, int) {};
    SetChartViewServices(&services);
    previousUi = Gpp_SetScriptHostUi(&ui);
    EL_SetScriptsFolder(scripts.path());
    TradingStrategy strategyWords;
    for (const auto& word : strategyWords.WordNames()) EL_GetFunctionNames().Add(word);
    EL_IndicatorContext indicatorWords;
    for (const auto& word : indicatorWords.WordNames()) EL_GetFunctionNames().Add(word);
    for (const auto& word : Gpp_DrawingWordNames()) EL_GetFunctionNames().Add(word);
  }
  void TearDown() override {
    Gpp_SetScriptHostUi(previousUi);
    EL_SetScriptsFolder(previousFolder);
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }

  void Indicator(const std::string& name, const std::string& source, bool ownScale) {
    EL_VedeRedovavuParser parser(name, source, EL_ModeIndicator);
    auto root = parser.Parse();
    EL_IndicatorSettings settings;
    settings.ownScale = ownScale ? 1 : 0;
    EL_SaveIndicatorFile(scripts.path() / (name + ".itl"), root.get(), settings, &source);
  }
  void Signal(const std::string& name) {
    const std::string source = "If Close > Close[1] Then Buy This Bar on Close;";
    EL_VedeRedovavuParser parser(name, source, EL_ModeSignal);
    auto root = parser.Parse();
    EL_SaveSignalFile(scripts.path() / (name + ".stl"), root.get(), EL_SignalInfo{}, &source);
  }
  void Strategy(const std::string& name, const std::vector<std::string>& signals) {
    StrategyDefinition definition;
    definition.signals = signals;
    definition.Write(scripts.path() / (name + ".qvs"));
  }
  // A five-minute EUR/USD chart with 60 bars.
  std::unique_ptr<Gpp_ChartView> Chart() {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"><REFID>1</REFID><Graph version=\"2\"><HRulers/>"
        "</Graph><ChartParams><Instrument>1</Instrument><Period>5</Period><BarsCount>560</BarsCount>"
        "<IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>";
    std::unique_ptr<XML_Parser::Tag> element(XML_Parser::Parser().ParseString(xml));
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(600, 400);
    view->LoadXml(*element);
    std::vector<Gpp_Bar> bars;
    for (int i = 0; i < 60; ++i) {
      Gpp_Bar b{};
      b.time = 1231977600 + 300 * i;
      b.open = 1.30 + 0.001 * (i % 7);
      b.close = b.open + (i % 2 ? 0.002 : -0.001);
      b.high = b.open + 0.003, b.low = b.open - 0.002, b.volume = 5;
      bars.push_back(b);
    }
    SendChartBars(view->Handle(), 0, std::make_shared<Gpp_VectorBarSeries>(5, std::move(bars)));
    return view;
  }
  static QAction* MenuItem(QMenu* menu, int id) {
    for (QAction* action : menu->actions()) {
      if (action->data().toInt() == id && !action->menu()) return action;
      if (action->menu())
        if (QAction* found = MenuItem(action->menu(), id)) return found;
    }
    return nullptr;
  }
};

TEST_F(ChartCommandsTest, AnIndicatorIsPlacedWhereItsScaleSaysOnlyAfterItsSheet) {
  Indicator("AVG3", "Plot1((Close + Close[1] + Close[2]) / 3);", false);
  Indicator("OWN", "Plot1(Close - Close[1]);", true);
  struct Case {
    const char* name;
    bool chosen, sheetOk;
    int indicators, panes;
    std::vector<std::string> asked;
  } cases[] = {
      {"AVG3", true, true, 1, 1, {"indicator?", "sheet Индикатор AVG3 new"}},
      {"OWN", true, true, 1, 2, {"indicator?", "sheet Индикатор OWN new"}},
      {"AVG3", true, false, 0, 1, {"indicator?", "sheet Индикатор AVG3 new"}},
      {"AVG3", false, true, 0, 1, {"indicator?"}},
      {"GONE", true, true, 0, 1, {"indicator?", "box GONE | Ошибка загрузки индикатора"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.chosen ? "" : " not chosen") + (c.sheetOk ? "" : " cancelled"));
    auto view = Chart();
    ui.asked.clear();
    ui.choice = c.name, ui.chosen = c.chosen, ui.sheetOk = c.sheetOk;
    // The Insert key is the menu's command.
    QTest::keyClick(view.get(), Qt::Key_Insert);
    EXPECT_EQ(ui.asked, c.asked);
    const auto indicators = Gpp_IndicatorsOf(view->Graph());
    ASSERT_EQ(static_cast<int>(indicators.size()), c.indicators);
    EXPECT_EQ(static_cast<int>(view->Graph().panes().size()), c.panes);
    if (indicators.empty()) continue;
    // Its first run was started by the sheet's OK and reads the chart's bars.
    indicators[0]->WaitForRun();
    EXPECT_TRUE(indicators[0]->Plot(0).GetAt(10).has_value());  // its first plot
    EXPECT_EQ(indicators[0]->pane(), view->Graph().panes().back().get());
  }
}

TEST_F(ChartCommandsTest, AStrategyIsSetAfterItsSignalsLoadAndItsSheetConfirms) {
  Signal("UPS");
  Strategy("TRADER", {"UPS"});
  Strategy("BROKEN", {"UPS", "MISSING"});
  // A file naming 100 000 signals is refused before it is read through.
  Strategy("HUGE", std::vector<std::string>(100000, "UPS"));
  auto view = Chart();
  QMenu* menu = view->ContextMenu();
  ASSERT_TRUE(menu);
  // Both insert items are live; the optimisation report waits for results.
  QMetaObject::invokeMethod(menu, "aboutToShow");
  EXPECT_TRUE(MenuItem(menu, Gpp_ChartView::kCmdInsertIndicator)->isEnabled());
  EXPECT_TRUE(MenuItem(menu, Gpp_ChartView::kCmdInsertStrategy)->isEnabled());
  EXPECT_FALSE(MenuItem(menu, Gpp_ChartView::kCmdOptimizationReport)->isEnabled());

  struct Case {
    const char* name;
    int command;
    bool sheetOk;
    bool placed;
    std::vector<std::string> asked;
  } cases[] = {
      {"BROKEN",
       Gpp_ChartView::kCmdInsertStrategy,
       true,
       false,
       {"strategy?", "box Corvant Pro | Ошибка загрузки стратегии"}},
      {"NOSUCH",
       Gpp_ChartView::kCmdInsertStrategy,
       true,
       false,
       {"strategy?", "box Corvant Pro | Ошибка загрузки стратегии"}},
      {"HUGE",
       Gpp_ChartView::kCmdInsertStrategy,
       true,
       false,
       {"strategy?", "box Corvant Pro | Ошибка загрузки стратегии"}},
      {"TRADER", Gpp_ChartView::kCmdInsertStrategy, false, false, {"strategy?", "sheet TRADER new"}},
      {"TRADER", Gpp_ChartView::kCmdInsertStrategyKey, true, true, {"strategy?", "sheet TRADER new"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui.asked.clear();
    ui.choice = c.name, ui.sheetOk = c.sheetOk;
    view->OnCommand(c.command);
    EXPECT_EQ(ui.asked, c.asked);
    auto* strategy = dynamic_cast<TradingStrategy*>(view->Graph().strategy());
    ASSERT_EQ(strategy != nullptr, c.placed);
    if (strategy) {
      EXPECT_EQ(strategy->Name(), "TRADER");
    }
  }
  // The caption names the chart's strategy; the report still has nothing.
  EXPECT_NE(view->CaptionText().find("TRADER"), std::string::npos) << view->CaptionText();
  QMetaObject::invokeMethod(menu, "aboutToShow");
  EXPECT_FALSE(MenuItem(menu, Gpp_ChartView::kCmdOptimizationReport)->isEnabled());
}

// The report's lines as the screen shows them: cells, volume, money "%.2f"
// and points "%.0f".
struct ReportLines : StrategyReportWriter {
  void Cell(int column, const std::string& text) override { Line()[static_cast<std::size_t>(column)] = text; }
  void BeginRow(int index) override {
    StrategyReportWriter::BeginRow(index);
    lines.emplace_back();
  }
  void BeginSubRow(int index) override {
    StrategyReportWriter::BeginSubRow(index);
    lines.emplace_back();
  }
  void BeginTotals() override { lines.emplace_back(); }
  void IntCell(int value, bool) override { Line()[7] = std::to_string(value); }
  void MoneyCells(double money, double points, bool) override {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", money);
    Line()[8] = text;
    std::snprintf(text, sizeof text, "%.0f", points);
    Line()[9] = text;
  }
  std::array<std::string, ColumnCount>& Line() {
    if (lines.empty()) lines.emplace_back();
    return lines.back();
  }
  std::string Text() const {
    std::string out;
    for (const auto& line : lines) {
      for (const std::string& cell : line) out += cell + "|";
      out += "\n";
    }
    return out;
  }
  std::vector<std::array<std::string, ColumnCount>> lines;
};

// A strategy on a live chart reports in the account's money: its rows are
// those of the same signals back-tested by the probe's engine over the same
// bars with the account's lot of the instrument and its pip.
TEST_F(ChartCommandsTest, AStrategyOnALiveChartReportsTheProbesMoneyAndPoints) {
  Npp_Instrument eur(1);
  eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
  eur.m_imm = 100000;
  ClientData::instance().Instruments().Replace({eur});
  const std::string source =
      "If Close > Close[1] Then Buy This Bar on Close;\n"
      "If Close < Close[1] Then Sell This Bar on Close;";
  {
    EL_VedeRedovavuParser parser("SWING", source, EL_ModeSignal);
    auto root = parser.Parse();
    EL_SaveSignalFile(scripts.path() / "SWING.stl", root.get(), EL_SignalInfo{}, &source);
  }
  Strategy("SWINGER", {"SWING"});
  auto view = Chart();
  ui.choice = "SWINGER";
  view->OnCommand(Gpp_ChartView::kCmdInsertStrategy);
  auto* strategy = dynamic_cast<TradingStrategy*>(view->Graph().strategy());
  ASSERT_NE(strategy, nullptr);
  // Its sheet, confirmed as it stood, started its back-test.
  strategy->WaitForRun();
  view->OnCommand(Gpp_ChartView::kCmdPerformanceReport);
  ReportLines live;
  ui.reported.Write(live);

  BacktestOptions options;
  options.signals = {(scripts.path() / "SWING.stl").string()};
  const Gpp_BarSeries* shown = view->DataSource().series();
  ASSERT_NE(shown, nullptr);
  for (int i = 0; i < shown->count(); ++i) options.bars.push_back(*shown->bar(i));
  options.period = 5;
  options.pips = 0.0001;
  // The account's lot of the instrument (a tenfold account counts ten).
  options.lotUnits = ClientData::instance().LotUnits(1);
  ASSERT_GE(options.lotUnits, 100000);
  Backtest probe;
  std::string error;
  ASSERT_TRUE(probe.Load(options, error)) << error;
  probe.Run();
  ReportLines probed;
  WriteStrategyReport(*probe.Strategy().Book(), probed);

  ASSERT_GE(ui.reported.RowCount(), 4) << live.Text();
  EXPECT_EQ(live.Text(), probed.Text());
  // Money: a pip of a lot is the lot's units times the pip.
  const auto& totals = live.lines.back();
  EXPECT_NEAR(std::stod(totals[8]), options.lotUnits * 0.0001 * std::stod(totals[9]), 0.011) << live.Text();
  EXPECT_NE(totals[8], "0.00") << live.Text();
}

// The frame's timeframe and cross-hair buttons follow the active chart:
// its period's button checked (also after a key changed the period), the
// cross-hair button while it has cross-hairs; nothing checked once no chart
// is active.
TEST_F(ChartCommandsTest, TheFramesButtonsFollowTheActiveChart) {
  auto view = Chart();
  platform::qt::CommandRouter router;
  router.SetUpdatePeriod(0);
  const std::vector<int> buttons = {32859, 32860, 32861, 32862, 32863, 32864, 32865, 32866, 32891};
  for (int id : buttons) router.Action(id);
  auto checked = [&] {
    router.UpdateAll();
    std::string text;
    for (int id : buttons) text += router.Action(id)->isChecked() ? '1' : (router.Action(id)->isEnabled() ? '0' : '-');
    return text;
  };
  EXPECT_EQ(checked(), "---------");
  router.SetActiveView(view.get());
  EXPECT_EQ(checked(), "001000000");  // five minutes
  QTest::keyClick(view.get(), Qt::Key_3);
  EXPECT_EQ(view->GetPeriod(), 30);
  EXPECT_EQ(checked(), "000010000");
  view->OnCommand(Gpp_ChartView::kCmdCrossHairs);
  EXPECT_EQ(checked(), "000010001");
  // The chart's toolbar commands are live; a command of another view is not
  // answered by it.
  EXPECT_TRUE(router.QueryState(Gpp_ChartView::kCmdInsertIndicator).has_value());
  EXPECT_TRUE(router.QueryState(Gpp_ChartView::kCmdHorizontalLine).has_value());
  EXPECT_FALSE(router.QueryState(32878).has_value());
  router.SetActiveView(nullptr);
  EXPECT_EQ(checked(), "---------");
}

// Printing draws the chart in black and white into one picture that covers
// the page, under the chart's title; Cancel prints nothing and a printer
// that fails drops the job.
TEST_F(ChartCommandsTest, PrintingPutsTheChartOnOnePage) {
  using platform::print::PrintCall;
  auto view = Chart();
  std::shared_ptr<const std::vector<PrintCall>> calls;
  bool failPage = false;
  auto dialog = std::make_shared<platform::print::ScriptedPrintDialog>([&]() -> std::unique_ptr<platform::print::PrintDevice> {
    auto device = std::make_unique<platform::print::RecordingPrintDevice>(2480, 3508);  // A4 at 300 dpi
    if (failPage) device->FailStartPage(1);
    calls = device->SharedCalls();
    return device;
  });
  auto previous = platform::print::SetPrintDialogHandler(dialog);

  const QImage before = view->grab().toImage();
  view->OnCommand(Gpp_ChartView::kCmdPrint);
  ASSERT_TRUE(calls);
  std::vector<PrintCall::Kind> kinds;
  for (const PrintCall& c : *calls) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<PrintCall::Kind>{PrintCall::Kind::StartDoc, PrintCall::Kind::StartPage,
                                                 PrintCall::Kind::Bitmap, PrintCall::Kind::EndPage,
                                                 PrintCall::Kind::EndDoc}));
  EXPECT_EQ((*calls)[0].text, view->CaptionText());
  const PrintCall& picture = (*calls)[2];
  EXPECT_EQ(std::vector<int>({picture.x, picture.y, picture.x2, picture.y2}), std::vector<int>({0, 0, 2480, 3508}));
  // Scaled down to 1600 pixels on its long side, in the page's proportions.
  EXPECT_EQ(picture.bitmapHeight, 1600);
  EXPECT_EQ(picture.bitmapWidth, 1131);
  ASSERT_EQ(picture.bitmap.size(), static_cast<std::size_t>(picture.rowBytes) * 1600u);
  // Grey levels only; mostly white paper, some ink; the title's ink lies in
  // the top band (twice the page's height / 80).
  long ink = 0, coloured = 0, titleInk = 0;
  for (int y = 0; y < picture.bitmapHeight; ++y)
    for (int x = 0; x < picture.bitmapWidth; ++x) {
      const std::uint8_t* p = &picture.bitmap[static_cast<std::size_t>((picture.bitmapHeight - 1 - y) * picture.rowBytes + 3 * x)];
      if (p[0] != p[1] || p[1] != p[2]) ++coloured;
      if (p[0] < 128) {
        ++ink;
        if (y < 1600 / 80 * 2) ++titleInk;
      }
    }
  EXPECT_EQ(coloured, 0);
  EXPECT_GT(ink, 1000);
  EXPECT_LT(ink, 1131L * 1600 / 4);
  EXPECT_GT(titleInk, 50);

  // The window shows what it showed before.
  EXPECT_TRUE(view->grab().toImage() == before);

  calls.reset();
  failPage = true;
  view->OnCommand(Gpp_ChartView::kCmdPrint);
  ASSERT_TRUE(calls);
  kinds.clear();
  for (const PrintCall& c : *calls) kinds.push_back(c.kind);
  EXPECT_EQ(kinds, (std::vector<PrintCall::Kind>{PrintCall::Kind::StartDoc, PrintCall::Kind::StartPage,
                                                 PrintCall::Kind::AbortDoc}));

  platform::print::SetPrintDialogHandler(std::make_shared<platform::print::ScriptedPrintDialog>());
  calls.reset();
  view->OnCommand(Gpp_ChartView::kCmdPrint);
  EXPECT_FALSE(calls);
  platform::print::SetPrintDialogHandler(previous);
}

// The zoom commands, the Up and Down keys, the keypad's + and - and the
// wheel with Shift zoom the chart around the middle of its visible bars.
TEST_F(ChartCommandsTest, ZoomCommandsKeysAndShiftWheelZoomAroundTheMiddle) {
  auto view = Chart();
  view->resize(900, 500);
  const TimeRuler& ruler = *view->Graph().timeRulers().front();
  view->grab();
  view->OnCommand(Gpp_ChartView::kCmdZoomIn);  // away from the ends of the bars
  view->grab();
  const struct {
    const char* what;
    std::function<void()> zoom;
    double factor;
  } cases[] = {
      {"command 226", [&] { view->OnCommand(Gpp_ChartView::kCmdZoomIn); }, 1 / 1.5},
      {"command 227", [&] { view->OnCommand(Gpp_ChartView::kCmdZoomOut); }, 1.5},
      {"Up", [&] { QTest::keyClick(view.get(), Qt::Key_Up); }, 1 / 1.5},
      {"Down", [&] { QTest::keyClick(view.get(), Qt::Key_Down); }, 1.5},
      {"keypad +", [&] { QTest::keyClick(view.get(), Qt::Key_Plus, Qt::KeypadModifier); }, 1 / 1.5},
      {"keypad -", [&] { QTest::keyClick(view.get(), Qt::Key_Minus, Qt::KeypadModifier); }, 1.5},
      {"Shift+wheel towards the user", [&] { view->Wheel(-120, true); }, 1 / 1.5},
      {"Shift+wheel away", [&] { view->Wheel(120, true); }, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double middle = ruler.scope().mid(), length = ruler.scope().length();
    c.zoom();
    view->grab();
    EXPECT_NEAR(ruler.scope().mid(), middle, 1e-9);
    EXPECT_NEAR(ruler.scope().length(), length * c.factor, 1e-9);
  }
}

}  // namespace
