// The chart view's scripts through the program's own dialogs, as a trader
// meets them on a live chart with the system library installed: the
// library's MA_Crossover placed and confirmed as it stands runs, draws its
// markers and F4 opens its report; a report asked for before the strategy
// has a result says so; inputs changed from the chart's objects list recalculate the whole
// history (an indicator's every bar as a full run of the same script gives
// it; a strategy's range is optimised after the priority box) and outlive
// F5 and the indicator list's "Перезагрузить", which read the scripts again;
// the chart type page keeps a strategy's chart off the box types, and an
// indicator on a box chart is computed on the boxes drawn under it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/bars/live_bar_series.h"
#include "chart/color_scheme_store.h"
#include "chart/data_source.h"
#include "chart/series/box_series.h"
#include "chart/ui/chart_pages.h"
#include "chart/ui/chart_properties_sheet.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "platform/ui/dialogs.h"
#include "script/el_indicator.h"
#include "shell/core/startup_notices.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script_library.h"
#include "script/el_script_source.h"
#include "strategy/chart_script_objects.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/strategy_definition.h"
#include "strategy/strategy_report.h"
#include "strategy/trading_strategy.h"
#include "strategy/ui/dlg_strategy_opt_priority.h"
#include "strategy/ui/dlg_strategy_paredit.h"
#include "strategy/ui/dlg_strategy_performance_report.h"
#include "strategy/ui/indicator_props_sheet.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/ui/strategy_dialogs.h"
#include "strategy/ui/strategy_pages.h"
#include "strategy/ui/user_script_dialogs.h"
#include "strategy/user_indicator.h"
#include "tests/strategy/strategy_test_support.h"
#include "tests/support/test_support.h"

using namespace script;

namespace {

// A system indicator run once over the bars, as `corvant-probe script run`
// runs it: a full run of its compiled script with one input set.
std::vector<std::optional<double>> ScriptRun(const std::string& name, const std::vector<Gpp_Bar>& bars,
                                             const std::string& input, const std::string& value) {
  std::unique_ptr<EL_LibraryReader> reader = EL_OpenCompiledScript(name, EL_IndicatorFileExt());
  EXPECT_TRUE(reader);
  if (!reader) return {};
  EL_IndicatorSettings settings;
  std::unique_ptr<ELang_Script> root = reader->ReadIndicator(settings, nullptr, true);
  EXPECT_TRUE(root && EL_SetInputValue(value, input, *root));
  Gpp_LiveBarSeries series;
  series.assignBars(bars, 60);
  Gpp_ChartScope chart;
  chart.Snapshot(series);
  chart.SetPeriod(60);
  chart.SetInstrument("", 0, 0.0001);
  EL_IndicatorContext context;
  context.SetSettings(settings);
  context.SetProgram(std::move(root));
  EL_RunState state = chart.Attach(context);
  EXPECT_EQ(context.GuardedFullRun(state).kind, EL_RunOutcome::Completed);
  std::vector<std::optional<double>> values;
  for (int bar = 0; bar < static_cast<int>(bars.size()); ++bar) values.push_back(context.Plot(0).GetAt(bar));
  return values;
}

struct ChartScriptDialogs : ::testing::Test {
  DataManager manager;
  Gpp_ChartViewServices services;
  ScriptHostDialogs host;
  ScriptHostUi* previousUi = nullptr;
  std::shared_ptr<platform::ui::ScriptedDialogs> boxes = std::make_shared<platform::ui::ScriptedDialogs>();
  std::shared_ptr<platform::ui::DialogHandler> previousBoxes;
  testsupport::TempDir scripts;
  std::filesystem::path previousFolder = EL_ScriptsFolder();
  std::vector<Gpp_Bar> bars = strategy_test::SystemLibraryBars();
  // What a trader does in each dialog as it opens, by the dialog's kind
  // (the first answer of that kind is taken, then dropped); every dialog
  // run is noted by its title.
  struct Answer_ {
    std::function<bool(QDialog&)> takes;
    std::function<void(QDialog&)> act;
  };
  std::vector<Answer_> answers;
  std::vector<std::string> shown;

  void SetUp() override {
    Npp_Instrument eur(1);
    eur.m_currency = "EUR/USD", eur.m_label = Npp_Instrument::MakeLabel("EUR/USD"), eur.m_pips = 0.0001;
    eur.m_imm = 100000;
    ClientData::instance().Instruments().Replace({eur});
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [](const char*, int) {};
    services.rates = [](int, int) {};
    SetChartViewServices(&services);
    Gpp_RegisterChartScriptObjects();  // indicators and strategies of saved charts
    EL_SetScriptsFolder(scripts.path());
    ASSERT_TRUE(strategy_test::InstallSystemLibrary());
    EL_RefreshFunctionNames(EL_GetFunctionNames());
    previousUi = Gpp_SetScriptHostUi(&host);
    previousBoxes = platform::ui::SetDialogHandler(boxes);
    InstallChartPages(m_schemes);
    SetChartSheetRunner([this](Gpp_ChartPropertiesSheet& sheet) { return Answer(sheet); });
    script_dialogs::SetDialogRunner([this](QDialog& dialog) { return Answer(dialog); });
  }
  void TearDown() override {
    script_dialogs::SetDialogRunner({});
    SetChartSheetRunner(nullptr);
    SetChartPagesMaker(nullptr);
    platform::ui::SetDialogHandler(previousBoxes);
    Gpp_SetScriptHostUi(previousUi);
    EL_SetScriptsFolder(previousFolder);
    SetChartViewServices(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
  }

  // The first answer that takes the dialog handles it (answers may open
  // dialogs of their own); one nobody takes is cancelled.
  int Answer(QDialog& dialog) {
    shown.push_back(dialog.windowTitle().toStdString());
    for (std::size_t i = 0; i < answers.size(); ++i) {
      if (!answers[i].takes(dialog)) continue;
      const auto act = std::move(answers[i].act);
      answers.erase(answers.begin() + static_cast<std::ptrdiff_t>(i));
      act(dialog);
      break;
    }
    if (dialog.result() != QDialog::Accepted) dialog.reject();
    return dialog.result();
  }
  template <typename Dialog>
  void On(std::function<void(Dialog&)> act, bool first = false) {
    Answer_ answer{[](QDialog& dialog) { return dynamic_cast<Dialog*>(&dialog) != nullptr; },
                   [act](QDialog& dialog) { act(dynamic_cast<Dialog&>(dialog)); }};
    answers.insert(first ? answers.begin() : answers.end(), std::move(answer));
  }

  // A live hourly EUR/USD chart whose Graph holds `objects` after
  // `priceChart` (empty, as the welcome screens have it: the graph makes its
  // own candles), with its bars.
  std::unique_ptr<Gpp_ChartView> LiveChart(const std::string& objects = {}, bool withBars = true,
                                           const std::string& priceChart = "<PriceChart class=\"1\" pane=\"7\"/>") {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"><REFID>1</REFID><Graph version=\"2\"><HRulers/>"
        "<VRulers><PriceRuler id=\"7\"/></VRulers><Objects>" +
        priceChart + objects +
        "</Objects></Graph><ChartParams><Instrument>1</Instrument><Period>60</Period><BarsCount>560</BarsCount>"
        "<IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>";
    return ChartFrom(xml, withBars);
  }
  // A chart read from a View element (a screen file's, as the chart saves
  // it), with its bars.
  std::unique_ptr<Gpp_ChartView> ChartFrom(const std::string& xml, bool withBars = true) {
    std::unique_ptr<XML_Parser::Tag> element(XML_Parser::Parser().ParseString(xml));
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(900, 500);
    view->LoadXml(*element);
    if (withBars) SendChartBars(view->Handle(), 0, std::make_shared<Gpp_VectorBarSeries>(60, bars));
    return view;
  }
  // Свойства -> "Вид": the type of radio `id` chosen (with its first
  // parameter when one is given), then OK.
  void ChooseChartType(Gpp_ChartView& view, const char* id, const char* first = nullptr) {
    On<Gpp_ChartPropertiesSheet>(
        [id, first](Gpp_ChartPropertiesSheet& sheet) {
          for (int i = 0; i < sheet.pageCount(); ++i)
            if (auto* page = dynamic_cast<Gpp_PriceChartPropsDlg*>(sheet.page(i))) {
              sheet.setActivePage(i);
              page->findChild<QRadioButton*>(id)->click();
              if (first) page->findChild<QLineEdit*>("1243")->setText(first);
            }
          sheet.accept();
        },
        true);
    view.OnCommand(Gpp_ChartView::kCmdChartStyle);
  }
  // The chart's one indicator once its first run has ended; null when the
  // chart has not exactly one.
  static Gpp_UserIndicator* TheIndicator(Gpp_ChartView& view) {
    const auto indicators = Gpp_IndicatorsOf(view.Graph());
    EXPECT_EQ(indicators.size(), 1u);
    if (indicators.size() != 1) return nullptr;
    indicators[0]->WaitForRun();
    return indicators[0];
  }
  static TradingStrategy* StrategyOf(Gpp_ChartView& view) {
    return dynamic_cast<TradingStrategy*>(view.Graph().strategy());
  }
  // Opens the chart's objects list and asks for the properties of the
  // object `pick` finds, then closes the list.
  void EditFromObjectsList(Gpp_ChartView& view, std::function<bool(Gpp_GraphObject*)> pick) {
    On<Gpp_ChartPropertiesSheet>(
        [pick](Gpp_ChartPropertiesSheet& sheet) {
          Gpp_ObjectsListDlg* list = nullptr;
          for (int i = 0; i < sheet.pageCount(); ++i)
            if (auto* page = dynamic_cast<Gpp_ObjectsListDlg*>(sheet.page(i))) list = page;
          ASSERT_TRUE(list);
          sheet.setActivePage(sheet.pageCount() - 1);
          for (int row = 0; row < list->table()->rowCount(); ++row) {
            if (!pick(list->objectAt(row))) continue;
            list->table()->selectRow(row);
            list->findChild<QPushButton*>("1146")->click();  // "Свойства..."
            break;
          }
          list->findChild<QPushButton*>("2")->click();  // "Закрыть"
        },
        true);
    view.OnCommand(Gpp_ChartView::kCmdObjectsList);
  }
  // An indicator's input set through Свойства -> Объекты -> the indicator
  // -> Свойства... -> Входные данные -> Редактировать..., the sheet confirmed.
  void SetIndicatorInput(Gpp_ChartView& view, Gpp_UserIndicator* indicator, const char* input, const char* value) {
    On<indicator_sheet::CUserIndPropsSheet>([this, input, value](indicator_sheet::CUserIndPropsSheet& sheet) {
      auto* inputs = sheet.findChild<indicator_sheet::CUserIndInputProps*>();
      ASSERT_TRUE(inputs);
      SelectInput(*inputs, input);
      On<indicator_sheet::CUserIndInputEdit>([value](indicator_sheet::CUserIndInputEdit& edit) {
        edit.findChild<QLineEdit*>("1000")->setText(value);
        edit.accept();
      });
      inputs->findChild<QPushButton*>("1052")->click();  // "Редактировать..."
      sheet.accept();
    });
    EditFromObjectsList(view, [indicator](Gpp_GraphObject* object) { return object == indicator; });
  }
  // The rows of an inputs page as the trader reads them: "NAME=VALUE ...".
  static std::string InputRows(QWidget& page) {
    std::string rows;
    auto* list = page.findChild<QTreeWidget*>("1137");
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows += (rows.empty() ? "" : " ") + list->topLevelItem(i)->text(0).toStdString() + "=" +
              list->topLevelItem(i)->text(1).toStdString();
    return rows;
  }
  // The chart as the screen saves it.
  std::string SavedChart(Gpp_ChartView& view) {
    const auto path = scripts.path() / "chart.xml";
    XML_Parser::Writer writer;
    EXPECT_TRUE(writer.Open(path));
    view.SaveViewXml(writer);
    EXPECT_TRUE(writer.Close());
    return testsupport::ReadFile(path);
  }
  static void SelectInput(QWidget& page, const char* name) {
    auto* list = page.findChild<QTreeWidget*>("1137");
    ASSERT_TRUE(list);
    const auto items = list->findItems(name, Qt::MatchExactly, 0);
    ASSERT_FALSE(items.isEmpty()) << name;
    list->setCurrentItem(items.front());
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& record : boxes->Records()) texts.push_back(record.caption + ": " + record.text);
    return texts;
  }

 private:
  Gpp_ColorSchemeStore m_schemes{scripts.path() / "UserColorSchemes.xml"};
};

TEST_F(ChartScriptDialogs, AStrategyConfirmedAsItStandsRunsDrawsItsMarkersAndF4OpensItsReport) {
  auto view = LiveChart();
  On<strategy_dialogs::Dlg_SelectStrategy>([](strategy_dialogs::Dlg_SelectStrategy& dialog) {
    auto* list = dialog.findChild<QTreeWidget*>("416");
    const auto rows = list->findItems("MA_Crossover", Qt::MatchExactly, 0);
    ASSERT_FALSE(rows.isEmpty());
    list->setCurrentItem(rows.front());
    dialog.accept();  // "Применить"
  });
  On<strategy_dialogs::StrategyPropsSheet>([](strategy_dialogs::StrategyPropsSheet& sheet) { sheet.accept(); });
  QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ControlModifier);
  TradingStrategy* strategy = StrategyOf(*view);
  ASSERT_NE(strategy, nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"Выберите торговую стратегию", "MA_CROSSOVER"}));
  strategy->WaitForRun();
  ASSERT_NE(strategy->Book(), nullptr);
  const auto& events = strategy->Book()->Events();
  ASSERT_GE(events.size(), 2u);

  // Drawn: the markers of the trades on the chart's bars have their places.
  view->grab();
  int drawn = 0;
  for (const auto& event : events) drawn += event->MarkerRect().width > 0 ? 1 : 0;
  EXPECT_GT(drawn, 0);

  int rows = -1;
  On<Dlg_Strategy_PerformanceReport>(
      [&rows](Dlg_Strategy_PerformanceReport& report) { rows = report.Table().RowCount(); });
  shown.clear();
  QTest::keyClick(view.get(), Qt::Key_F4);
  EXPECT_EQ(shown, std::vector<std::string>{"Отчет о доходности торговой стратегии"});
  StrategyReportTable expected;
  WriteStrategyReport(*strategy->Book(), expected);
  EXPECT_EQ(rows, expected.RowCount());
  EXPECT_TRUE(boxes->Records().empty()) << Boxes().front();
}

// F4 on a strategy with no result to show: said in a box, no report
// window. Loaded with the chart, the strategy runs when the chart's bars
// come; none came yet.
TEST_F(ChartScriptDialogs, AReportWithNoResultSaysSo) {
  auto view = LiveChart("<TradingStrategy class=\"12\" pane=\"7\"><name>MA_Crossover</name></TradingStrategy>", false);
  ASSERT_NE(StrategyOf(*view), nullptr);
  view->OnCommand(Gpp_ChartView::kCmdPerformanceReport);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Отчет о доходности торговой стратегии: Стратегия MA_CROSSOVER еще не "
                                              "пересчитывалась: отчета нет."});
  EXPECT_TRUE(shown.empty());
}

// SMA's Length 10 -> 40 through Свойства -> Объекты -> the indicator ->
// Свойства... -> Входные данные: every bar is recalculated, as one full run
// with Length 40 gives it, the old values nowhere left.
TEST_F(ChartScriptDialogs, AnInputChangedFromTheObjectsListRecalculatesEveryBar) {
  auto view = LiveChart("<Gpp_UserIndicator class=\"2\" pane=\"7\"><name>SMA</name></Gpp_UserIndicator>");
  Gpp_UserIndicator* sma = TheIndicator(*view);
  ASSERT_NE(sma, nullptr);
  ASSERT_EQ(sma->Plot(0).GetAt(20), ScriptRun("SMA", bars, "LENGTH", "10")[20]);

  SetIndicatorInput(*view, sma, "LENGTH", "40");
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Свойства графика", "Индикатор SMA", "Редактирование входного параметра"}));
  sma->WaitForRun();

  const auto expected = ScriptRun("SMA", bars, "LENGTH", "40");
  int values = 0;
  for (int bar = 0; bar < static_cast<int>(bars.size()); ++bar) {
    ASSERT_EQ(sma->Plot(0).GetAt(bar), expected[static_cast<std::size_t>(bar)]) << "bar " << bar;
    values += expected[static_cast<std::size_t>(bar)] ? 1 : 0;
  }
  EXPECT_EQ(values, static_cast<int>(bars.size()) - 39);
  // The mean of the last 40 closes.
  double sum = 0;
  for (std::size_t i = bars.size() - 40; i < bars.size(); ++i) sum += bars[i].close;
  EXPECT_NEAR(*sma->Plot(0).GetAt(static_cast<int>(bars.size()) - 1), sum / 40, 1e-12);
}

// SMA's Length 10 -> 40 through the objects list, then F5 ("Пересчитать
// все индикаторы") and the indicator list's "Перезагрузить": each reads the
// script again and keeps 40. Every bar is SMA(40), the sheet reads 40 and
// the saved chart holds 40.
TEST_F(ChartScriptDialogs, AnInputSetFromTheObjectsListSurvivesF5AndReload) {
  auto view = LiveChart("<Gpp_UserIndicator class=\"2\" pane=\"7\"><name>SMA</name></Gpp_UserIndicator>");
  Gpp_UserIndicator* sma = TheIndicator(*view);
  ASSERT_NE(sma, nullptr);
  SetIndicatorInput(*view, sma, "LENGTH", "40");
  sma->WaitForRun();
  const auto expected = ScriptRun("SMA", bars, "LENGTH", "40");

  const auto reloaded = [&](const char* road) {
    SCOPED_TRACE(road);
    sma->WaitForRun();
    for (int bar = 0; bar < static_cast<int>(bars.size()); ++bar)
      ASSERT_EQ(sma->Plot(0).GetAt(bar), expected[static_cast<std::size_t>(bar)]) << "bar " << bar;
    std::string sheetRows;
    On<indicator_sheet::CUserIndPropsSheet>([&sheetRows](indicator_sheet::CUserIndPropsSheet& sheet) {
      auto* inputs = sheet.findChild<indicator_sheet::CUserIndInputProps*>();
      ASSERT_TRUE(inputs);
      sheetRows = InputRows(*inputs);
    });
    EditFromObjectsList(*view, [sma](Gpp_GraphObject* object) { return object == sma; });
    EXPECT_EQ(sheetRows, "PRICE=CLOSE LENGTH=40");
    const std::string saved = SavedChart(*view);
    EXPECT_NE(saved.find("<param name=\"LENGTH\" value=\"40\"/>"), std::string::npos) << saved;
  };
  view->OnCommand(Gpp_ChartView::kCmdRefresh);  // F5
  reloaded("F5");
  On<script_dialogs::CUserIndListDlg>([](script_dialogs::CUserIndListDlg& list) {
    list.findChild<QListWidget*>("1148")->setCurrentRow(0);
    list.findChild<QPushButton*>("1147")->click();  // "Перезагрузить"
  });
  view->OnCommand(Gpp_ChartView::kCmdIndicatorList);
  reloaded("Перезагрузить");
  EXPECT_TRUE(boxes->Records().empty()) << Boxes().front();
}

// The trader's indicator MINE read from a saved chart while its compiled
// file is missing: the indicator list's "Перезагрузить" and "Пересчитать"
// and its properties each say why it does not run (nothing thrown, the
// indicator not switched off for good); once the file is there
// "Перезагрузить" brings it back with the input the chart gave it, and it
// runs.
TEST_F(ChartScriptDialogs, AnIndicatorWithoutItsFileSaysSoOnEveryRoadAndRunsOnceItIsBack) {
  auto view = LiveChart(
      "<Gpp_UserIndicator class=\"2\" pane=\"7\"><name>MINE</name>"
      "<Parameters><param name=\"LEN\" value=\"3\"/></Parameters></Gpp_UserIndicator>");
  Gpp_UserIndicator* mine = TheIndicator(*view);
  ASSERT_NE(mine, nullptr);
  ASSERT_TRUE(mine->notLoaded());
  const auto listAction = [&](const char* button) {
    On<script_dialogs::CUserIndListDlg>([button](script_dialogs::CUserIndListDlg& list) {
      list.findChild<QListWidget*>("1148")->setCurrentRow(0);
      list.findChild<QPushButton*>(button)->click();
    });
    view->OnCommand(Gpp_ChartView::kCmdIndicatorList);
  };
  listAction("1147");  // "Перезагрузить"
  listAction("1150");  // "Пересчитать"
  EditFromObjectsList(*view, [mine](Gpp_GraphObject* object) { return object == mine; });
  const std::string told =
      "Индикатор MINE не рассчитывается: нет файла " + (scripts.path() / "MINE.itl").string() + ".";
  const std::vector<std::string> texts = Boxes();
  ASSERT_EQ(texts.size(), 3u);
  for (const std::string& text : texts) EXPECT_NE(text.find(told), std::string::npos) << text;
  EXPECT_TRUE(mine->notLoaded());

  const std::string source = "Inputs: Len(5); Plot1(Close - Close[Len], \"Mom\");";
  EL_SaveIndicatorFile(scripts.path() / "MINE.itl",
                       EL_VedeRedovavuParser("MINE", source, EL_ModeIndicator).Parse().get(), EL_IndicatorSettings{},
                       &source);
  listAction("1147");
  mine->WaitForRun();
  ASSERT_FALSE(mine->notLoaded());
  ASSERT_NE(mine->Program()->Input("LEN"), nullptr);
  EXPECT_EQ(mine->Program()->Input("LEN")->ValueText(), "3");
  const int last = static_cast<int>(bars.size()) - 1;
  ASSERT_TRUE(mine->Plot(0).GetAt(last));
  EXPECT_NEAR(*mine->Plot(0).GetAt(last), bars[last].close - bars[last - 3].close, 1e-12);
  EXPECT_EQ(boxes->Records().size(), 3u) << "nothing more told";
}

// A strategy of the trader's own signal: LEN 10 -> 5 through the objects
// list, the signal compiled again (LEN kept, MODE now a text, GONE
// dropped, EXTRA new), then F5: the strategy trades as with LEN 5, its
// sheet lists LEN 5 with the new script's defaults for MODE and EXTRA, and
// the saved chart holds them.
TEST_F(ChartScriptDialogs, ASignalsInputSetFromTheObjectsListSurvivesF5) {
  const auto compile = [this](const std::string& source) {
    EL_VedeRedovavuParser parser("Brk", source, EL_ModeSignal);
    auto root = parser.Parse();
    EL_SignalInfo info;
    EL_SaveSignalFile(scripts.path() / "Brk.stl", root.get(), info, &source);
  };
  compile("Inputs: Len(10), Mode(1), Gone(2); If Close > Close[Len] Then Buy Next Bar at Market; "
          "If Close < Close[Len] Then Sell Next Bar at Market;");
  StrategyDefinition definition;
  definition.signals = {"Brk"};
  definition.Write(scripts.path() / "Keeper.qvs");
  auto view = LiveChart("<TradingStrategy class=\"12\" pane=\"7\"><name>Keeper</name></TradingStrategy>");
  TradingStrategy* strategy = StrategyOf(*view);
  ASSERT_NE(strategy, nullptr);
  strategy->WaitForRun();

  // The sheet's page of the signal, answered by `act`.
  const auto onInputs = [this](std::function<void(QWidget&)> act) {
    On<strategy_dialogs::StrategyPropsSheet>([act](strategy_dialogs::StrategyPropsSheet& sheet) {
      QWidget* page = nullptr;
      for (auto* inputs : sheet.Inputs())
        if (sheet.Tabs()->tabText(sheet.Tabs()->indexOf(inputs)) == "Brk") page = inputs;
      ASSERT_TRUE(page);
      act(*page);
    });
  };
  onInputs([this](QWidget& page) {
    SelectInput(page, "LEN");
    On<Dlg_Strategy_ParEdit>([](Dlg_Strategy_ParEdit& edit) {
      edit.findChild<QLineEdit*>("1099")->setText("5");
      edit.accept();
    });
    page.findChild<QPushButton*>("1052")->click();  // "Редактировать..."
    static_cast<QDialog*>(page.window())->accept();
  });
  EditFromObjectsList(*view, [](Gpp_GraphObject* object) { return dynamic_cast<TradingStrategy*>(object); });
  strategy->WaitForRun();
  ASSERT_NE(strategy->Book(), nullptr);
  const auto trades = strategy_test::Trades(*strategy->Book());
  ASSERT_FALSE(trades.empty());

  compile("Inputs: Len(10), Mode(\"up\"), Extra(7); If Close > Close[Len + Extra - 7] Then Buy Next Bar at Market; "
          "If Close < Close[Len + Extra - 7] Then Sell Next Bar at Market;");
  view->OnCommand(Gpp_ChartView::kCmdRefresh);  // F5
  strategy->WaitForRun();
  EXPECT_EQ(strategy_test::Trades(*strategy->Book()), trades);
  std::string rows;
  onInputs([&rows](QWidget& page) { rows = InputRows(page); });
  EditFromObjectsList(*view, [](Gpp_GraphObject* object) { return dynamic_cast<TradingStrategy*>(object); });
  EXPECT_EQ(rows, "EXTRA=7 LEN=5 MODE=\"up\"");
  const std::string saved = SavedChart(*view);
  EXPECT_NE(saved.find("<Param name=\"LEN\">5</Param>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("GONE"), std::string::npos) << saved;
  EXPECT_TRUE(boxes->Records().empty()) << Boxes().front();
}

// FASTLENGTH 2..20:1 through the objects list: the priority is asked, the
// nineteen passes run and the report of the optimisation opens; the best
// value becomes the input's text.
TEST_F(ChartScriptDialogs, ARangeSetFromTheObjectsListIsOptimisedAfterThePriorityBox) {
  auto view = LiveChart("<TradingStrategy class=\"12\" pane=\"7\"><name>MA_Crossover</name></TradingStrategy>");
  TradingStrategy* strategy = StrategyOf(*view);
  ASSERT_NE(strategy, nullptr);
  strategy->WaitForRun();

  On<strategy_dialogs::StrategyPropsSheet>([this](strategy_dialogs::StrategyPropsSheet& sheet) {
    QWidget* entries = nullptr;
    for (auto* page : sheet.Inputs())
      if (sheet.Tabs()->tabText(sheet.Tabs()->indexOf(page)) == "MA_Cross_LE") entries = page;
    ASSERT_TRUE(entries);
    SelectInput(*entries, "FASTLENGTH");
    On<Dlg_Strategy_ParEdit>([](Dlg_Strategy_ParEdit& edit) {
      edit.findChild<QCheckBox*>("420")->click();  // "Оптимизировать"
      edit.findChild<QLineEdit*>("408")->setText("2");
      edit.findChild<QLineEdit*>("409")->setText("20");
      edit.findChild<QLineEdit*>("410")->setText("1");
      edit.accept();
    });
    entries->findChild<QPushButton*>("1052")->click();  // "Редактировать..."
    sheet.accept();
  });
  On<Dlg_StrategyOptPriority>([](Dlg_StrategyOptPriority& priority) { priority.accept(); });  // as offered
  EditFromObjectsList(*view, [](Gpp_GraphObject* object) { return dynamic_cast<TradingStrategy*>(object); });
  strategy->waitForOptimization();
  // The chart opens the report when it learns that every pass ran.
  QElapsedTimer clock;
  clock.start();
  while (shown.size() < 5 && clock.elapsed() < 30000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(shown, (std::vector<std::string>{"Свойства графика", "MA_CROSSOVER", "Входной параметр",
                                             "Оптимизация стратегии", "Результаты оптимизации торговой стратегии"}));
  ASSERT_NE(strategy->optimizationGrid(), nullptr);
  EXPECT_EQ(strategy->optimizationGrid()->Results().size(), 19u);
  const std::string best = strategy->FindSignal("MA_Cross_LE")->InputTexts().at("FASTLENGTH");
  EXPECT_GE(std::stoi(best), 2);
  EXPECT_LE(std::stoi(best), 20);
}


// With a strategy on the chart "Вид" takes none of the four box types, each
// refusal said in a box; line, bars and candles stay open. Both ways a
// screen gives a chart: without a price chart element (the welcome
// screens: the graph's own candles), and saved as Renko, where the strategy
// is kept from running until C leaves the bricks for candles, the strategy
// then back-testing the hourly bars.
TEST_F(ChartScriptDialogs, WithAStrategyNoBoxTypeIsTakenAndCandlesAreAlwaysReachable) {
  const std::string strategyXml = "<TradingStrategy class=\"12\" pane=\"7\"><name>MA_Crossover</name></TradingStrategy>";
  const std::string refused = "Corvant Pro Error: Нельзя переключиться на этот тип графиков при активной стратегии";
  for (const std::string& priceChart :
       {std::string(), std::string("<PriceChart class=\"1\" pane=\"7\"><type>4</type><drawer><BrickSize>20</BrickSize>"
                                   "</drawer></PriceChart>")}) {
    SCOPED_TRACE(priceChart.empty() ? "no price chart element" : "saved as Renko");
    auto view = LiveChart(strategyXml, true, priceChart);
    TradingStrategy* strategy = StrategyOf(*view);
    ASSERT_NE(strategy, nullptr);
    strategy->WaitForRun();
    if (!priceChart.empty()) {
      ASSERT_EQ(view->ChartType(), 4);
      // Saved so, the strategy has not run on the bricks the chart shows.
      EXPECT_EQ(strategy->Book(), nullptr);
      QTest::keyClick(view.get(), Qt::Key_C);
      EXPECT_EQ(view->ChartType(), 2);
      EXPECT_FALSE(view->DataSource().hasDerived());
      strategy->WaitForRun();
      EXPECT_EQ(view->ChartScope().BarCount(), static_cast<int>(bars.size()));
      ASSERT_NE(strategy->Book(), nullptr);
      for (const auto& event : strategy->Book()->Events()) EXPECT_LT(event->Bar(), static_cast<int>(bars.size()));
    }
    for (const char* type : {"1249", "1250", "1252", "1253"}) {  // Кресты-нули, Ренко, Каги, Линейный прорыв
      const std::size_t before = boxes->Records().size();
      ChooseChartType(*view, type);
      EXPECT_EQ(view->ChartType(), 2) << type;
      EXPECT_FALSE(view->DataSource().hasDerived()) << type;
      ASSERT_EQ(boxes->Records().size(), before + 1) << type;
      EXPECT_EQ(Boxes().back(), refused) << type;
    }
    for (const auto& [key, type] : {std::pair{Qt::Key_L, 0}, std::pair{Qt::Key_B, 1}, std::pair{Qt::Key_C, 2}}) {
      QTest::keyClick(view.get(), key);
      EXPECT_EQ(view->ChartType(), type);
    }
    EXPECT_EQ(StrategyOf(*view), strategy);
  }
}

// A box chart takes no strategy, whatever road brings one. The chart's
// Добавить -> Стратегию..., Ctrl+Insert and the main window's accelerator
// for it are refused with the box of the refused type switch before the
// strategy list opens: nothing is placed, the chart is saved as before.
// Read from a screen file, the strategy is kept from running (it would
// back-test the boxes), the start-up box says so in the same words, and
// the chart saves its objects as they were read; back on candles it runs on
// the hourly bars.
TEST_F(ChartScriptDialogs, NoRoadPutsAStrategyOnABoxChart) {
  const std::string refused = "Corvant Pro Error: Нельзя переключиться на этот тип графиков при активной стратегии";
  const auto objectsOf = [](const std::string& chart) {
    const auto from = chart.find("<Objects>");
    return chart.substr(from, chart.find("</Objects>") - from);
  };
  // The trader's strategy as the terminal saved it on a chart of candles,
  // with a spread of 2.
  std::string strategyElement;
  {
    auto view = LiveChart("<TradingStrategy class=\"12\" pane=\"7\"><name>MA_Crossover</name>"
                          "<Props><buy_spread>2</buy_spread></Props></TradingStrategy>");
    ASSERT_NE(StrategyOf(*view), nullptr);
    StrategyOf(*view)->WaitForRun();
    const std::string saved = SavedChart(*view);
    const auto end = saved.find("</TradingStrategy>") + std::string("</TradingStrategy>").size();
    const auto from = saved.rfind("\r\n", saved.find("<TradingStrategy"));
    strategyElement = saved.substr(from, end - from);
  }
  shell::TakeStartupNotices();
  for (const int type : {3, 4, 5, 6}) {
    SCOPED_TRACE(type);
    const std::string box = "<PriceChart class=\"1\" pane=\"7\"><type>" + std::to_string(type) + "</type></PriceChart>";
    auto view = LiveChart({}, true, box);
    ASSERT_EQ(view->ChartType(), type);
    const std::string before = SavedChart(*view);
    struct Road {
      const char* what;
      std::function<void()> run;
    } roads[] = {
        {"Добавить -> Стратегию...", [&view] { view->OnCommand(Gpp_ChartView::kCmdInsertStrategy); }},
        {"Ctrl+Insert", [&view] { QTest::keyClick(view.get(), Qt::Key_Insert, Qt::ControlModifier); }},
        {"the main window's accelerator", [&view] { view->OnCommand(Gpp_ChartView::kCmdInsertStrategyKey); }},
    };
    for (const Road& road : roads) {
      SCOPED_TRACE(road.what);
      On<strategy_dialogs::Dlg_SelectStrategy>([](strategy_dialogs::Dlg_SelectStrategy& dialog) {
        auto* list = dialog.findChild<QTreeWidget*>("416");
        list->setCurrentItem(list->findItems("MA_Crossover", Qt::MatchExactly, 0).front());
        dialog.accept();
      });
      On<strategy_dialogs::StrategyPropsSheet>([](strategy_dialogs::StrategyPropsSheet& sheet) { sheet.accept(); });
      shown.clear();
      const std::size_t told = boxes->Records().size();
      road.run();
      answers.clear();
      EXPECT_TRUE(shown.empty()) << shown.front();
      ASSERT_EQ(boxes->Records().size(), told + 1);
      EXPECT_EQ(Boxes().back(), refused);
      EXPECT_EQ(StrategyOf(*view), nullptr);
      EXPECT_EQ(SavedChart(*view), before);
    }

    // The screen file: that chart with the trader's strategy among its
    // objects.
    std::string screen = before;
    const auto afterPriceChart = screen.find("</PriceChart>") + std::string("</PriceChart>").size();
    screen.insert(afterPriceChart, strategyElement);
    auto loaded = ChartFrom(screen);
    TradingStrategy* strategy = StrategyOf(*loaded);
    ASSERT_NE(strategy, nullptr);
    ASSERT_EQ(loaded->ChartType(), type);
    EXPECT_EQ(strategy->dormancy(), TradingStrategy::Dormancy::BoxChart);
    const std::vector<std::string> notices = shell::TakeStartupNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "Нельзя переключиться на этот тип графиков при активной стратегии. Стратегия MA_CROSSOVER не "
                          "запущена на графике \"EUR/USD ЧАС\": она запустится, когда тип графика станет линией, "
                          "барами или свечами.");
    strategy->WaitForRun();
    EXPECT_EQ(strategy->Book(), nullptr);
    EXPECT_EQ(objectsOf(SavedChart(*loaded)), objectsOf(screen));
    // Back on candles it runs on the hourly bars, with its spread.
    QTest::keyClick(loaded.get(), Qt::Key_C);
    ASSERT_EQ(loaded->ChartType(), 2);
    strategy->WaitForRun();
    ASSERT_NE(strategy->Book(), nullptr);
    EXPECT_EQ(loaded->ChartScope().BarCount(), static_cast<int>(bars.size()));
    EXPECT_EQ(strategy->Props().buySpread, 2);
    EXPECT_TRUE(shell::TakeStartupNotices().empty());
  }
}

// Without a strategy an indicator on a Point and Figure chart is computed
// on the columns it is drawn over: every value is what a run of the same
// script over those columns gives, and none lies past the last column.
// The live series has dropped bars at its front before it came (the box
// series drops none); back on candles the hourly values return.
TEST_F(ChartScriptDialogs, AnIndicatorOnABoxChartIsComputedOnTheColumnsItIsDrawnOver) {
  auto live = std::make_shared<Gpp_LiveBarSeries>();
  live->assignBars(std::span(bars).first(bars.size() - 3), 60);
  live->mergeBars(std::span(bars).last(3), false);
  ASSERT_EQ(live->mark(), 3);
  auto view = LiveChart("<Gpp_UserIndicator class=\"2\" pane=\"7\"><name>SMA</name></Gpp_UserIndicator>"
                        "<Gpp_UserIndicator class=\"2\" pane=\"7\"><name>ATR</name></Gpp_UserIndicator>",
                        false, "");
  SendChartBars(view->Handle(), 0, live);
  const auto indicators = Gpp_IndicatorsOf(view->Graph());
  ASSERT_EQ(indicators.size(), 2u);
  const auto expectValues = [&](const std::vector<Gpp_Bar>& shown) {
    const std::vector<std::vector<std::optional<double>>> expected = {ScriptRun("SMA", shown, "LENGTH", "10"),
                                                                      ScriptRun("ATR", shown, "LENGTH", "14")};
    const int count = static_cast<int>(shown.size());
    EXPECT_EQ(view->ChartScope().BarCount(), count);
    for (std::size_t k = 0; k < indicators.size(); ++k) {
      indicators[k]->WaitForRun();
      int values = 0;
      for (int bar = 0; bar < count; ++bar) {
        ASSERT_EQ(indicators[k]->Plot(0).GetAt(bar), expected[k][static_cast<std::size_t>(bar)])
            << indicators[k]->Name() << " bar " << bar;
        values += expected[k][static_cast<std::size_t>(bar)] ? 1 : 0;
      }
      EXPECT_GT(values, 0) << indicators[k]->Name();
      for (int bar = count; bar < count + 5; ++bar)
        EXPECT_FALSE(indicators[k]->Plot(0).GetAt(bar)) << indicators[k]->Name() << " past the last bar " << bar;
    }
  };
  expectValues(live->bars());

  ChooseChartType(*view, "1249", "2");  // Кресты-нули: 2-pip boxes, 3-box reversal
  ASSERT_EQ(view->ChartType(), 3);
  Gpp_ChartTypeSettings pointAndFigure;
  pointAndFigure.boxSize = 2;
  auto columns = Gpp_BoxSeries::Create(3, pointAndFigure, [] { return 0.0001; });
  columns->rebuild(*live);
  ASSERT_GT(columns->count(), 14);
  ASSERT_LT(columns->count(), live->count());
  ASSERT_EQ(view->DataSource().series()->count(), columns->count());
  expectValues(columns->bars());
  EXPECT_TRUE(boxes->Records().empty()) << Boxes().front();

  // A new hour 30 pips up: the columns grow, the indicators follow them.
  Gpp_Bar next = bars.back();
  next.time += 3600;
  next.open = bars.back().close;
  next.close = next.high = next.open + 0.0030;
  next.low = next.open;
  live->mergeBars(std::span(&next, 1), false);
  SendChartBars(view->Handle(), 0, live);
  const auto* shown = dynamic_cast<const Gpp_LiveBarSeries*>(view->DataSource().series());
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(shown->bars().back().close, columns->bars().back().close);
  expectValues(shown->bars());

  QTest::keyClick(view.get(), Qt::Key_C);
  ASSERT_EQ(view->ChartType(), 2);
  expectValues(live->bars());
}

}  // namespace
