// corvant-uiprobe view --type 2: the chart view, fed from bars files (one
// chart-task delivery each) or logged on to the server, where the data
// manager's real chart task feeds it.
#include <QApplication>
#include <QElapsedTimer>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "chart/color_scheme_store.h"
#include "chart/data_source.h"
#include "chart/system_lines.h"
#include "chart/trade_lines.h"
#include "chart/ui/chart_pages.h"
#include "chart/ui/chart_properties_sheet.h"
#include "chart/ui/chart_view.h"
#include "data/account_cache_folder.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/chart_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/paths/paths.h"
#include "platform/qt/command_router.h"
#include "protocol/session_manager.h"
#include "protocol/web_folders.h"
#include "shell/core/startup_notices.h"
#include "strategy/strategy_report.h"
#include "strategy/trading_strategy.h"
#include "strategy/ui/script_host_dialogs.h"
#include "strategy/user_indicator.h"
#include "tools/corvant-probe/bars_file.h"
#include "tools/corvant-uiprobe/uiprobe.h"

namespace {

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// An instrument id, or the id of the instrument with that label or name.
int InstrumentOf(const std::string& text) {
  const InstrumentList& all = ClientData::instance().Instruments();
  for (int i = 0; i < all.GetCount(); ++i)
    if (const auto instrument = all.GetAt(i); instrument && (instrument->m_label == text || instrument->m_currency == text))
      return instrument->m_id;
  return std::atoi(text.c_str());
}

// The chart's scripts once their runs have ended: "indicator NAME pane=P
// values=V" (V: bars with a value in plot 1; with `values` also "plot NAME
// BAR VALUE" for each, VALUE as `corvant-probe script run` writes it), and
// "strategy NAME events=E money=M points=P" (its performance report's
// totals) or "strategy NAME none" when it has not run.
// Until every run of the chart's scripts has ended (an optimisation's final
// run included).
void WaitForScripts(Gpp_PriceGraph& graph) {
  for (Gpp_UserIndicator* indicator : Gpp_IndicatorsOf(graph)) indicator->WaitForRun();
  if (auto* strategy = dynamic_cast<TradingStrategy*>(graph.strategy())) {
    strategy->WaitForRun();
    strategy->waitForOptimization();
    strategy->WaitForRun();
  }
}

void PrintScripts(Gpp_PriceGraph& graph, bool values) {
  WaitForScripts(graph);
  auto* strategy = dynamic_cast<TradingStrategy*>(graph.strategy());
  for (Gpp_UserIndicator* indicator : Gpp_IndicatorsOf(graph)) {
    std::string lines;
    int count = 0;
    for (int bar = 0; bar < indicator->Plot(0).GetCount(); ++bar) {
      const auto value = indicator->Plot(0).GetAt(bar);
      if (!value) continue;
      ++count;
      char text[64];
      const auto end = std::to_chars(text, text + sizeof text, *value).ptr;
      lines += "plot " + indicator->name() + " " + std::to_string(bar) + " " + std::string(text, end) + "\n";
    }
    std::printf("indicator %s pane=%d values=%d\n%s", indicator->name().c_str(),
                graph.paneNumber(indicator->pane()) - 1, count, values ? lines.c_str() : "");
  }
  if (!strategy) return;
  if (!strategy->Book()) {
    std::printf("strategy %s none\n", strategy->Name().c_str());
    return;
  }
  StrategyReportTable report;
  WriteStrategyReport(*strategy->Book(), report);
  std::printf("strategy %s events=%zu money=%s points=%s\n", strategy->Name().c_str(),
              strategy->Book()->Events().size(), report.totals.cells[8].c_str(), report.totals.cells[9].c_str());
}

bool RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

}  // namespace

int ChartViewProbe(uiprobe::Session& session) {
  const auto& args = session.args();
  RegisterChartView();
  const bool online = !uiprobe::Option(args, "--login").empty();
  InstrumentList& instruments = ClientData::instance().Instruments();
  DataManager manager;
  if (online) {
    if (!uiprobe::LogOn(args)) return 1;
    SetCacheLogin(uiprobe::Option(args, "--login"));
    if (!instruments.LoadFromServer(SessionManager::Global())) std::printf("instruments: none came\n");
    instruments.ServeTickPips();
  } else {
    instruments.LoadXml(platform::paths::ProgramFolder() / "ii.xml");
  }
  CVelmoraView::SetDataManager(&manager);
  if (online) {
    manager.AddBuiltinTasks(platform::ui::kNoWindow);
    manager.Start();
  }

  // The chart's insert commands open the same script-host dialogs as in the
  // terminal ("Выберите индикатор", "Выберите торговую стратегию"), and its
  // properties sheet the same pages (the objects list among them); the
  // session's steps go to them as they open modally.
  InstallScriptDialogs();
  Gpp_ColorSchemeStore schemes;
  InstallChartPages(schemes);

  Gpp_ChartViewServices services;
  services.dataRequest = [](const char* what, int kind) {
    std::printf("dm %s %d\n", what, kind);
    std::fflush(stdout);
  };
  // Offline the rates are nobody's; logged on they are the program's own.
  if (!online) services.rates = [](int, int) {};
  const std::string instrument = uiprobe::Option(args, "--instrument");
  const long long period = uiprobe::IntOption(args, "--period", -2);
  const bool historical = uiprobe::HasFlag(args, "--historical");
  // --from/--to YYYY-MM-DD: a history chart's range.
  const auto date = [&args](const char* option) {
    int y = 0, m = 0, d = 0;
    const std::string text = uiprobe::Option(args, option);
    std::optional<OleDateTime> day;
    if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) == 3) day = OleDateTime(y, m, d, 0, 0, 0);
    return day;
  };
  const std::optional<OleDateTime> from = date("--from"), to = date("--to");
  services.initSheet = [&](QWidget*, Npp_ChartParams& params, int&) {
    if (period == -2) return false;  // no parameters given: as a cancelled sheet
    params.m_instrument = InstrumentOf(instrument);
    params.m_period = static_cast<int>(period);
    params.m_isHistorical = historical ? 1 : 0;
    if (from) params.m_from = *from;
    if (to) params.m_to = *to;
    return true;
  };
  SetChartViewServices(&services);

  // --charts URL: the dealing centre's charts folder the history archives
  // come from.
  if (const auto charts = uiprobe::Option(args, "--charts"); !charts.empty()) {
    WebFolders folders = WebFolders::Current();
    if (!folders.SetChartsFolder(charts)) return uiprobe::UsageError("view", "not a charts folder: " + charts);
    WebFolders::SetCurrent(folders);
  }
  auto* view = new Gpp_ChartView;
  view->resize(session.Size(QSize(640, 400)));
  // --painter-texts: each text the loading painter takes, in order.
  if (uiprobe::HasFlag(args, "--painter-texts"))
    view->LoadingPainter().setTextObserver([](const std::string& text) {
      std::string escaped;
      for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
      std::printf("loading %s\n", escaped.c_str());
      std::fflush(stdout);
    });
  XML_Parser::Parser parser;
  if (const auto file = uiprobe::Option(args, "--scr-view"); !file.empty()) {
    std::unique_ptr<XML_Parser::Tag> element(parser.ParseFile(file));
    if (!element) return uiprobe::UsageError("view", "no View element in " + file);
    view->LoadXml(*element);
    // What the terminal would tell in its start-up box once the screen is
    // shown.
    for (const std::string& notice : shell::TakeStartupNotices()) std::printf("notice: %s\n", notice.c_str());
  } else {
    view->OnInitialUpdate();
  }
  for (const std::string& feed : SplitList(uiprobe::Option(args, "--feed"))) {
    std::vector<Gpp_Bar> bars;
    std::string error;
    if (!probe::ReadBarsFile(feed, bars, error)) return uiprobe::UsageError("view", error);
    const ChartBarsPtr series =
        std::make_shared<Gpp_VectorBarSeries>(view->GetPeriod() < 0 ? 1440 : view->GetPeriod(), std::move(bars));
    SendChartBars(view->Handle(), 0, series);
  }
  if (online && !RunEventsUntil([view] { return view->HasData(); },
                                static_cast<int>(uiprobe::IntOption(args, "--answer-wait", 30000))))
    std::printf("bars: none came\n");
  if (const long long wait = uiprobe::IntOption(args, "--wait", 0); wait > 0) RunEventsUntil([] { return false; }, static_cast<int>(wait));

  platform::qt::CommandRouter router;
  router.SetActiveView(view);
  session.SetRouter(&router);
  session.SetIdleWait([view] { WaitForScripts(view->Graph()); });
  session.SetDumper([view, &session](QWidget* window) {
    // A dialog the chart opened and the steps left open: its title and
    // controls.
    if (window != view) {
      std::printf("window %s\n", window->windowTitle().toUtf8().constData());
      session.DumpControls(window);
      return;
    }
    const Gpp_BarSeries* series = view->DataSource().series();
    std::printf("caption %s\nrefid %d\nbars %d\npainter %s\nperiod %d\n", view->CaptionText().c_str(), view->RefId(),
                series ? series->count() : 0, view->CurrentPainter().name(), view->GetPeriod());
    std::string text = view->CurrentPainter().name() == std::string("optimization") ? view->OptimizationPainter().text()
                       : view->CurrentPainter().name() == std::string("loading")    ? view->LoadingPainter().text()
                                                                                     : std::string();
    std::string escaped;
    for (char c : text) escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::printf("type %d\ntext %s\n", view->ChartType(), escaped.c_str());
    Gpp_PriceGraph& graph = view->Graph();
    if (const NewsLine* line = graph.newsLine()) std::printf("newsline %zu\n", line->headlineCount());
    if (const OpenTradeLines* lines = graph.openTradeLines()) std::printf("tradelines %zu\n", lines->lines().size());
    if (const GTCLines* lines = graph.pendingOrderLines()) std::printf("gtclines %zu\n", lines->lines().size());
    // Every object of the chart, as corvant-probe's price graph lists them.
    std::string objects = "objects";
    for (std::size_t i = 0; i < graph.objects().size(); ++i) {
      Gpp_GraphObject* object = graph.objects()[i].get();
      auto* system = dynamic_cast<Gpp_SystemObject*>(object);
      const int pane = graph.paneNumber(object->pane());
      objects += " " + (system ? system->classKey() : object->displayName()) + "#" + std::to_string(i + 1) + "@" +
                 (pane ? std::to_string(pane) : "none");
    }
    std::printf("%s\n", objects.c_str());
    PrintScripts(graph, uiprobe::HasFlag(session.args(), "--plot-values"));
  });
  const int result = session.Present(view);
  if (const auto out = uiprobe::Option(args, "--save"); !out.empty()) {
    XML_Parser::Writer writer;
    if (!writer.Open(out)) return uiprobe::UsageError("view", "cannot write " + out);
    view->SaveViewXml(writer);
    writer.Close();
  }
  QApplication::processEvents();
  view->LoadingPainter().setTextObserver({});
  view->OnFrameDelete();
  delete view;
  SetChartPagesMaker(nullptr);
  SetChartViewServices(nullptr);
  if (!online) manager.Run();
  manager.Shutdown();
  CVelmoraView::SetDataManager(nullptr);
  if (online) {
    // The session closes first, as in TearDownData (noun_view.cpp).
    SessionManager::Global().Disconnect();
    RateSubscriptionManager::instance().WaitPublished();
  }
  return result;
}
