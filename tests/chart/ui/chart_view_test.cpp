// The chart view's data binding and life cycle: deliveries from the chart
// task (first bars end the loading display, the series is shared), the
// requests it makes of the data manager and the rates, parameter changes,
// stream numbers on the screen, data streams for scripts, chart types, the
// failure box and the screen file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/corvant/ui_dump.h"
#include "chart/price_chart.h"
#include "chart/price_ruler.h"
#include "chart/text_label.h"
#include "chart/time_ruler.h"
#include "chart/ui/chart_properties_sheet.h"
#include "data/tasks/view_messages.h"
#include "chart/ui/chart_view.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/tasks/chart_task.h"
#include "foundation/xml/parser.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/ui/dialogs.h"
#include "script/el_context.h"
#include "shell/ui/pane_splitter.h"
#include "shell/ui/screen.h"
#include "shell/ui/view_types.h"
#include "strategy/script_host_ui.h"
#include "strategy/strategy_report.h"
#include "strategy/trading_strategy.h"

namespace {

std::shared_ptr<Gpp_VectorBarSeries> DailyBars(int count, int firstMinute = 0, int step = 1440) {
  std::vector<Gpp_Bar> bars;
  for (int i = 0; i < count; ++i) {
    Gpp_Bar bar{};
    bar.time = 1'231'977'600 + (firstMinute + i * step) * 60;  // from 2009-01-15 00:00 UTC
    bar.open = 1.30 + i * 0.001;
    bar.close = bar.open + (i % 2 ? 0.004 : -0.004);
    bar.high = bar.open + 0.006;
    bar.low = bar.open - 0.006;
    bar.volume = 10;
    bars.push_back(bar);
  }
  return std::make_shared<Gpp_VectorBarSeries>(step, std::move(bars));
}

// A series that cannot be read: the delivery fails inside the view.
struct BrokenSeries : Gpp_VectorBarSeries {
  BrokenSeries() : Gpp_VectorBarSeries(1440) {}
  int count() const override { throw std::runtime_error("broken series"); }
};

struct ChartViewTest : ::testing::Test {
  DataManager manager;
  Gpp_ChartViewServices services;
  std::vector<std::string> requests;  // "attach 1", ...
  std::vector<std::pair<int, int>> rates;
  Npp_ChartParams sheet;               // what the init sheet chooses
  bool sheetOk = true;
  int sheetRefid = 1;
  std::shared_ptr<platform::ui::ScriptedDialogs> dialogs = std::make_shared<platform::ui::ScriptedDialogs>();

  void SetUp() override {
    ClientData::instance().Instruments().Replace({Instrument(1, "EUR/USD", 0.0001), Instrument(2, "USD/JPY", 0.01)});
    CVelmoraView::SetDataManager(&manager);
    services.dataRequest = [this](const char* what, int kind) { requests.push_back(std::string(what) + " " + std::to_string(kind)); };
    services.rates = [this](int release, int add) { rates.emplace_back(release, add); };
    services.initSheet = [this](QWidget*, Npp_ChartParams& params, int& refid) {
      if (!sheetOk) return false;
      params.assign(sheet);
      refid = sheetRefid;
      return true;
    };
    SetChartViewServices(&services);
    platform::ui::SetDialogHandler(dialogs);
    sheet.m_instrument = 1;
    sheet.m_period = 1440;
  }
  void TearDown() override {
    SetChartViewServices(nullptr);
    platform::ui::SetDialogHandler(nullptr);
    manager.Run();
    CVelmoraView::SetDataManager(nullptr);
    Gpp_ChartViewSetStreamWait(0);
  }
  static Npp_Instrument Instrument(int id, const char* name, double pips) {
    Npp_Instrument instrument(id);
    instrument.m_currency = name;
    instrument.m_label = Npp_Instrument::MakeLabel(name);
    instrument.m_pips = pips;
    return instrument;
  }
  std::unique_ptr<Gpp_ChartView> NewChart(CScreen* screen = nullptr) {
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(600, 400);
    if (screen) view->SetScreen(screen);
    view->OnInitialUpdate();
    return view;
  }
  std::unique_ptr<Gpp_ChartView> LoadChart(const std::string& xml, CScreen* screen = nullptr) {
    std::unique_ptr<XML_Parser::Tag> element(XML_Parser::Parser().ParseString(xml));
    auto view = std::make_unique<Gpp_ChartView>();
    view->resize(600, 400);
    if (screen) view->SetScreen(screen);
    view->LoadXml(*element);
    return view;
  }
  static std::string ChartXml(int refid, int instrument = 1, int period = 1440) {
    return "<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"><REFID>" + std::to_string(refid) +
           "</REFID><Graph version=\"2\"><HRulers/></Graph><ChartParams><Instrument>" + std::to_string(instrument) +
           "</Instrument><Period>" + std::to_string(period) + "</Period><BarsCount>560</BarsCount>"
           "<IsHistorical>0</IsHistorical><IsUpTillNow>0</IsUpTillNow></ChartParams></View>";
  }
  static void Deliver(Gpp_ChartView& view, const ChartBarsPtr& series) { SendChartBars(view.Handle(), 0, series); }
};

TEST_F(ChartViewTest, ANewChartJoinsItsTaskAndShowsLoadingUntilItsFirstBars) {
  auto view = NewChart();
  EXPECT_EQ(requests, (std::vector<std::string>{"attach 1"}));
  EXPECT_EQ(rates, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  ДЕНЬ");
  EXPECT_STREQ(view->CurrentPainter().name(), "loading");
  EXPECT_FALSE(view->HasData());

  auto first = DailyBars(120);
  Deliver(*view, first);
  EXPECT_STREQ(view->CurrentPainter().name(), "graph");
  EXPECT_TRUE(view->HasData());
  EXPECT_EQ(view->ChartScope().BarCount(), 120);
  EXPECT_EQ(view->Graph().watermarkText(), "www.example.com") << "exported pictures carry the site";

  // The task may drop its series: the view's copy keeps it alive.
  std::weak_ptr<const Gpp_BarSeries> held = first;
  first.reset();
  ASSERT_FALSE(held.expired());
  EXPECT_EQ(view->DataSource().series()->count(), 120);
  Deliver(*view, DailyBars(130));
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(view->DataSource().series()->count(), 130);
  EXPECT_EQ(ui_dump::DumpView(*view), "chart 1 130 graph | График EUR/USD  ДЕНЬ");
}

TEST_F(ChartViewTest, ACancelledInitialisationAsksForNothingUntilParametersAreChosen) {
  sheetOk = false;
  auto view = NewChart();
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(rates.empty());
  EXPECT_FALSE(view->AttachedToData());

  Npp_ChartParams chosen;
  chosen.m_instrument = 2;
  chosen.m_period = 60;
  view->ChangeParams(chosen);
  EXPECT_EQ(requests, (std::vector<std::string>{"attach 1"}));  // nothing to leave
  EXPECT_EQ(rates, (std::vector<std::pair<int, int>>{{0, 2}}));   // nothing to release
  EXPECT_EQ(view->CaptionText(), "График USD/JPY  ЧАС");
}

// A pane asked for a new chart whose "Создание графика" is cancelled keeps
// the view it had, as it was, and no dead "Загрузка..." chart takes its
// place; chosen, the new chart replaces it.
TEST_F(ChartViewTest, ACancelledNewChartLeavesThePaneItsViewAsItWas) {
  RegisterViewClass(Gpp_ChartView::kType, [] { return new Gpp_ChartView; });
  CScreen screen("Panes");
  auto* root = new KMainSplitter;
  std::unique_ptr<QWidget> window(root);
  root->resize(800, 600);
  Gpp_ChartView* old = LoadChart(ChartXml(1, 2, 60), &screen).release();
  root->SetPane(0, 0, old);
  Deliver(*old, DailyBars(40));
  requests.clear();
  rates.clear();
  sheetOk = false;
  old->ReplaceView(ViewClassFromType(Gpp_ChartView::kType));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(root->GetPane(0, 0), old);
  EXPECT_TRUE(old->isVisibleTo(root));
  EXPECT_STREQ(old->CurrentPainter().name(), "graph");
  EXPECT_EQ(old->CaptionText(), "График USD/JPY  ЧАС");
  EXPECT_TRUE(old->AttachedToData());
  // The declined chart joined nothing (its window only lets go of the line
  // keys, as every chart window does when it goes).
  for (const std::string& request : requests) EXPECT_EQ(request.rfind("attach", 0), std::string::npos) << request;
  EXPECT_TRUE(rates.empty());
  EXPECT_EQ(root->findChildren<Gpp_ChartView*>().size(), 1u);

  sheetOk = true;
  old->ReplaceView(ViewClassFromType(Gpp_ChartView::kType));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  auto* made = qobject_cast<Gpp_ChartView*>(root->GetPane(0, 0));
  ASSERT_NE(made, nullptr);
  EXPECT_NE(made, old);
  EXPECT_EQ(made->CaptionText(), "График EUR/USD  ДЕНЬ");
}

TEST_F(ChartViewTest, AParameterChangeSwapsTheTaskOnceAndIdenticalParametersChangeNothing) {
  auto view = NewChart();
  Deliver(*view, DailyBars(10));
  requests.clear();
  rates.clear();

  Npp_ChartParams same = view->Params();
  view->ChangeParams(same);
  EXPECT_TRUE(requests.empty());
  EXPECT_STREQ(view->CurrentPainter().name(), "graph");

  Npp_ChartParams fifteen = view->Params();
  fifteen.m_period = 15;
  view->ChangeParams(fifteen);
  EXPECT_EQ(requests, (std::vector<std::string>{"reattach 1"}));
  EXPECT_EQ(rates, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  15 МИН");
  EXPECT_STREQ(view->CurrentPainter().name(), "loading");
  EXPECT_TRUE(view->DataSource().isEmpty());
  Deliver(*view, DailyBars(5, 0, 15));
  EXPECT_STREQ(view->CurrentPainter().name(), "graph");
}

// A screen whose chart names no instrument (the welcome screens), read
// before any instrument list came: the chart asks for nothing until the
// list comes, then opens on its first instrument at one hour, as a start
// with the list opens it. A chart that names its instrument keeps it.
TEST_F(ChartViewTest, AChartNamingNoInstrumentOpensOnTheListsFirstOnceItCame) {
  const auto list = ClientData::instance().Instruments().Current()->instruments;
  ClientData::instance().Instruments().Clear();
  auto view = LoadChart("<?xml version=\"1.0\"?>\n<View type=\"2\" name=\"Chart\"></View>");
  auto named = LoadChart(ChartXml(2, 2, 1440));
  EXPECT_FALSE(view->AttachedToData());
  EXPECT_STREQ(view->CurrentPainter().name(), "loading");
  EXPECT_EQ(requests, (std::vector<std::string>{"attach 1"})) << "the named chart's";
  rates.clear();
  // The wait says why, whether the list is being asked for again or not.
  EXPECT_EQ(view->LoadingPainter().text(),
            "Загрузка...\nСписка инструментов нет: он не получен от сервера и не сохранён. Графику нечего показать.");
  ClientData::instance().Instruments().SetAwaited(true);
  EXPECT_EQ(view->LoadingPainter().text(),
            "Загрузка...\nСписок инструментов не получен от сервера; он запрашивается снова. График откроется, "
            "когда список придёт.");
  EXPECT_EQ(named->LoadingPainter().text(), "Загрузка...") << "a chart that names its instrument asks for its bars";
  ClientData::instance().Instruments().SetAwaited(false);

  ClientData::instance().Instruments().Replace(list);
  view->OnInstrumentsArrived();
  named->OnInstrumentsArrived();
  EXPECT_TRUE(view->AttachedToData());
  EXPECT_EQ(view->GetInstrument(), 1);
  EXPECT_EQ(view->GetPeriod(), 60);
  EXPECT_EQ(named->GetInstrument(), 2);
  EXPECT_EQ(rates, (std::vector<std::pair<int, int>>{{0, 1}}));
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  ЧАС");
  view->OnInstrumentsArrived();
  EXPECT_EQ(requests.size(), 2u) << "joined once";
  EXPECT_EQ(view->LoadingPainter().text(), "Загрузка...");
}

TEST_F(ChartViewTest, AChartLoadedWithATakenStreamNumberLeavesTheHolderItsStream) {
  CScreen screen("Charts");
  auto first = LoadChart(ChartXml(3), &screen);
  auto second = LoadChart(ChartXml(3), &screen);
  EXPECT_EQ(screen.GetStreamSlots().viewAt(3), first.get());
  EXPECT_EQ(second->RefId(), 3);  // kept, but unshared
  second.reset();
  EXPECT_EQ(screen.GetStreamSlots().viewAt(3), first.get());

  // A new number moves the chart's stream; the old one is free again.
  EXPECT_FALSE(first->SetStreamIndex(3));
  EXPECT_TRUE(first->SetStreamIndex(7));
  EXPECT_TRUE(screen.GetStreamSlots().isFree(3));
  EXPECT_EQ(screen.GetStreamSlots().viewAt(7), first.get());
  first.reset();
  EXPECT_TRUE(screen.GetStreamSlots().isFree(7));
}

TEST_F(ChartViewTest, ScriptsReachOtherChartsOnlyThroughTheirStreamNumbers) {
  CScreen screen("Streams");
  auto own = LoadChart(ChartXml(1), &screen);
  auto unshared = LoadChart(ChartXml(1, 2), &screen);
  auto other = LoadChart(ChartXml(3, 2), &screen);
  script::EL_ExecutionContext context;
  script::EL_RunState& state = own->RunState();
  state.m_context = &context;
  context.m_currentBar = 0;
  auto message = [&](int n) {
    try {
      own->AttachDataStream(state, n);
    } catch (const script::EL_Exception_ExecutionError& e) {
      return e.Message();
    }
    return std::string("attached");
  };
  EXPECT_EQ(message(0), "attached");
  EXPECT_EQ(message(51), "attached");
  EXPECT_EQ(state.m_chart, &own->ChartScope());  // its own data
  EXPECT_EQ(message(2), "На странице не определен поток данных  2");  // REFID 1 is nobody's stream
  // On the GUI thread a chart without bars fails at once: only this thread
  // could deliver them.
  EXPECT_EQ(message(3), "Не могу подключится к потоку данных  3");

  Deliver(*own, DailyBars(3));
  Deliver(*other, DailyBars(4));
  EXPECT_EQ(message(3), "attached");
  EXPECT_EQ(state.m_chart, &other->ChartScope());
  state.m_chart = &own->ChartScope();
  state.m_context = nullptr;

  // Without a screen there is no table of streams.
  auto alone = LoadChart(ChartXml(4));
  EXPECT_THROW(alone->AttachDataStream(alone->RunState(), 3), script::EL_Exception_ExecutionError);
}

TEST_F(ChartViewTest, AWorkersScriptWaitsForTheOtherChartsFirstBars) {
  CScreen screen("Waits");
  auto own = LoadChart(ChartXml(1), &screen);
  auto other = LoadChart(ChartXml(5, 2), &screen);
  Deliver(*own, DailyBars(3));
  // What a worker's attach of stream n ends with: "attached" or the failure.
  const auto attach = [&own](int n) -> std::string {
    script::EL_RunState state = own->RunState();
    script::EL_ExecutionContext context;
    state.m_context = &context;
    try {
      own->AttachDataStream(state, n);
      return "attached";
    } catch (const script::EL_Exception_ExecutionError& e) {
      return e.Message();
    }
  };
  Gpp_ChartViewSetStreamWait(50);
  std::string outcome;
  std::thread worker([&] { outcome = attach(5); });
  worker.join();
  EXPECT_EQ(outcome, "Не могу подключится к потоку данных  5");

  Gpp_ChartViewSetStreamWait(20000);
  std::atomic<bool> done{false};
  std::thread waiting([&] {
    outcome = attach(5);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(done.load());  // still waiting
  Deliver(*other, DailyBars(2));
  waiting.join();
  EXPECT_EQ(outcome, "attached");

  // The chart waited for is closed: the worker wakes (long before its
  // ten minutes) and fails as for a chart without bars; nothing of the
  // closed chart is read.
  auto closing = LoadChart(ChartXml(7, 2), &screen);
  Gpp_ChartViewSetStreamWait(600000);
  outcome.clear();
  std::thread orphaned([&] { outcome = attach(7); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  closing.reset();
  orphaned.join();
  // Had the worker not found the chart before it closed, the stream is
  // simply undefined: either way no bars of a closed chart are attached.
  EXPECT_TRUE(outcome == "Не могу подключится к потоку данных  7" || outcome == "На странице не определен поток данных  7")
      << outcome;
}

// A worker reads another chart through a copy of that chart's scope taken
// under its lock: a delivery on the GUI thread replaces the chart's own
// scope, never the copy being read; the worker's next read sees the new
// bars. Deliveries while a worker reads leave every bar it reads whole.
TEST_F(ChartViewTest, AWorkerReadsAnotherChartThroughItsOwnCopy) {
  CScreen screen("Copies");
  auto own = LoadChart(ChartXml(1), &screen);
  auto other = LoadChart(ChartXml(6, 2), &screen);
  Deliver(*own, DailyBars(3));
  Deliver(*other, DailyBars(4));
  std::atomic<int> step{0};
  auto waitFor = [&](int value) {
    while (step.load() < value) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::vector<int> counts;
  const script::EL_ChartScope* first = nullptr;
  const script::EL_ChartScope* second = nullptr;
  std::thread worker([&] {
    script::EL_RunState state = own->RunState();
    script::EL_ExecutionContext context;
    state.m_context = &context;
    script::EL_ChartScope* mine = state.m_chart;
    first = own->AttachDataStream(state, 6).m_chart;
    counts.push_back(first->BarCount());
    state.m_chart = mine;
    step = 1;
    waitFor(2);
    counts.push_back(first->BarCount());  // the copy did not change under it
    second = own->AttachDataStream(state, 6).m_chart;
    counts.push_back(second->BarCount());
    state.m_chart = mine;
  });
  waitFor(1);
  Deliver(*other, DailyBars(9));
  step = 2;
  worker.join();
  EXPECT_EQ(counts, (std::vector<int>{4, 4, 9}));
  EXPECT_NE(first, &other->ChartScope());
  EXPECT_EQ(first, second);  // one copy per thread and stream, renewed

  // Reads racing deliveries: each bar read is one the chart was given.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    script::EL_RunState state = own->RunState();
    script::EL_ExecutionContext context;
    state.m_context = &context;
    script::EL_ChartScope* mine = state.m_chart;
    while (!stop.load()) {
      context.m_currentBar = 0;
      const script::EL_ChartScope* read = own->AttachDataStream(state, 6).m_chart;
      for (int i = 0; i < read->BarCount(); ++i)
        if (read->High(i) - read->Open(i) < 0.0059 || read->High(i) - read->Open(i) > 0.0061) ++torn;
      state.m_chart = mine;
    }
  });
  for (int i = 0; i < 200; ++i) Deliver(*other, DailyBars(50 + i % 40));
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
}

// A new bar count on the data page reloads the chart: it shows its newest
// bar after the reload as at the start (a view of the whole series shows
// the whole new one; a view zoomed in on the newest bars keeps its zoom and
// its margin after the newest), unless the trader had scrolled into the past,
// where the same time stays at the right edge. The newest bar is today's in
// every series, as the server sends them.
TEST_F(ChartViewTest, AReloadWithAnotherBarCountShowsTheNewestBarUnlessTheTraderScrolledAway) {
  const auto bars = [](int count) { return DailyBars(count, (560 - count) * 1440); };  // the newest bar stays
  const struct {
    const char* what;
    std::optional<Gpp_Interval> scrolled;  // the trader's view before the reload; none: as at the start
    int count;
    Gpp_Interval shown;
  } cases[] = {
      {"1000 bars", std::nullopt, 1000, {0, 999}},
      {"back to 560", std::nullopt, 560, {0, 559}},
      {"300 bars", std::nullopt, 300, {0, 299}},
      {"zoomed in on the newest, 1000", Gpp_Interval(460, 562), 1000, {900, 1002}},
      {"zoomed in on the newest, 300", Gpp_Interval(460, 562), 300, {200, 302}},
      {"scrolled into the past, 1000", Gpp_Interval(100, 200), 1000, {540, 640}},
      {"scrolled into the past, 300", Gpp_Interval(300, 400), 300, {40, 140}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto view = NewChart();
    view->resize(900, 500);
    Deliver(*view, bars(560));
    view->grab();
    TimeRuler& ruler = *view->Graph().timeRulers().front();
    if (c.scrolled) ruler.setScope(*c.scrolled);
    view->grab();
    Npp_ChartParams more = view->Params();
    more.m_barsCount = c.count;
    view->ChangeParams(more);
    Deliver(*view, bars(c.count));
    view->grab();
    EXPECT_DOUBLE_EQ(ruler.scope().lower(), c.shown.lower());
    EXPECT_DOUBLE_EQ(ruler.scope().upper(), c.shown.upper());
  }
  // Through the data page's counts one after another, on one chart.
  auto view = NewChart();
  view->resize(900, 500);
  Deliver(*view, bars(560));
  const TimeRuler& ruler = *view->Graph().timeRulers().front();
  for (const int count : {1, 300, 1000, 560}) {
    SCOPED_TRACE(count);
    view->grab();
    Npp_ChartParams more = view->Params();
    more.m_barsCount = count;
    view->ChangeParams(more);
    Deliver(*view, bars(count));
    view->grab();
    EXPECT_GE(ruler.scope().upper(), count - 1) << "the newest bar in view";
    EXPECT_LE(ruler.scope().lower(), 0) << "and the oldest";
  }
}

TEST_F(ChartViewTest, OnlyASwitchToOrFromABoxTypeRebuildsTheData) {
  auto view = NewChart();
  Deliver(*view, DailyBars(60));
  const Gpp_BarSeries* delivered = view->DataSource().series();
  view->setChartType(2, nullptr);  // candles, set once on loading
  view->setChartType(0, nullptr);  // line: the same bars
  EXPECT_EQ(view->DataSource().series(), delivered);
  EXPECT_FALSE(view->DataSource().hasDerived());

  Gpp_ChartTypeSettings renko;
  renko.brickSize = 20;
  view->setChartType(4, &renko);
  ASSERT_TRUE(view->DataSource().hasDerived());
  EXPECT_NE(view->DataSource().series(), delivered);
  EXPECT_GT(view->DataSource().series()->count(), 0);
  EXPECT_EQ(view->ChartScope().BarCount(), view->DataSource().series()->count());  // scripts read the boxes

  view->setChartType(1, nullptr);
  EXPECT_EQ(view->DataSource().series(), delivered);
  EXPECT_EQ(view->ChartScope().BarCount(), 60);
}

TEST_F(ChartViewTest, ATickChartStartsWithBars) {
  sheet.m_period = 0;
  auto view = NewChart();
  EXPECT_EQ(view->Graph().priceChart().type(), 1);
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  ТИК");
}

TEST_F(ChartViewTest, AFailedDeliveryAsksRetryOrCancelAndCancelLeavesTheTaskUntilTheParametersChange) {
  auto view = NewChart();
  requests.clear();
  dialogs->QueueAnswers({platform::ui::FaultAnswer::Retry, platform::ui::FaultAnswer::Cancel});
  Deliver(*view, std::make_shared<BrokenSeries>());
  ASSERT_EQ(dialogs->FaultCount(), 1u);
  EXPECT_EQ(dialogs->Records()[0].text, "Chart View Update Failure");
  EXPECT_EQ(dialogs->Records()[0].caption, "Corvant Pro Error");
  EXPECT_FALSE(view->DetachedByFailure());
  EXPECT_TRUE(requests.empty());

  Deliver(*view, std::make_shared<BrokenSeries>());
  EXPECT_TRUE(view->DetachedByFailure());
  EXPECT_EQ(requests, (std::vector<std::string>{"detach 1"}));
  Deliver(*view, DailyBars(5));  // was under way: ignored
  EXPECT_STREQ(view->CurrentPainter().name(), "loading");

  Npp_ChartParams hour = view->Params();
  hour.m_period = 60;
  view->ChangeParams(hour);
  EXPECT_EQ(requests.back(), "attach 1");
  EXPECT_FALSE(view->DetachedByFailure());
  Deliver(*view, DailyBars(5, 0, 60));
  EXPECT_STREQ(view->CurrentPainter().name(), "graph");
}

TEST_F(ChartViewTest, ClosingLeavesEachLineKeyOnce) {
  auto view = NewChart();
  requests.clear();
  view.reset();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "detach 10"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "detach 4"), 1);
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "detach 5"), 1);
  EXPECT_EQ(rates.back(), (std::pair<int, int>{1, 0}));  // the rates are let go
}

TEST_F(ChartViewTest, TheScreenFileHoldsRefidGraphAndParametersInThisOrder) {
  auto view = LoadChart(ChartXml(3));
  EXPECT_EQ(requests, (std::vector<std::string>{"attach 1"}));
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  ДЕНЬ");
  XML_Parser::Writer writer;
  const std::string path = ::testing::TempDir() + "chart_view.xml";
  ASSERT_TRUE(writer.Open(path));
  view->SaveViewXml(writer);
  writer.Close();
  std::unique_ptr<XML_Parser::Tag> saved(XML_Parser::Parser().ParseFile(path));
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->GetChildCount(), 3);
  EXPECT_STREQ(saved->GetChild(0)->GetName(), "REFID");
  EXPECT_STREQ(saved->GetChild(1)->GetName(), "Graph");
  EXPECT_STREQ(saved->GetChild(2)->GetName(), "ChartParams");
  EXPECT_EQ(saved->GetInt("REFID", 0), 3);
  EXPECT_EQ(saved->GetChild(2)->GetInt("Period", 0), 1440);
}

TEST_F(ChartViewTest, TheGraphElementBuildsTheGraphAndIsWrittenFromIt) {
  const std::string graph =
      "<Graph version=\"2\"><CurPriceLine>false</CurPriceLine><HRulers/><VRulers><PriceRuler id=\"7\"/></VRulers>"
      "<Objects><PriceChart class=\"1\" pane=\"7\"/><HorizontalLine class=\"4\" pane=\"7\"/></Objects></Graph>";
  std::string xml = ChartXml(3);
  xml.replace(xml.find("<Graph"), xml.find("</Graph>") + 8 - xml.find("<Graph"), graph);
  auto loaded = LoadChart(xml);
  EXPECT_FALSE(loaded->Graph().currentPriceLineShown());
  EXPECT_EQ(loaded->Graph().objects().size(), 2u);
  auto fresh = NewChart();

  for (Gpp_ChartView* view : {loaded.get(), fresh.get()}) {
    XML_Parser::Writer writer;
    const std::string path = ::testing::TempDir() + "chart_view_graph.xml";
    ASSERT_TRUE(writer.Open(path));
    view->SaveViewXml(writer);
    writer.Close();
    std::unique_ptr<XML_Parser::Tag> saved(XML_Parser::Parser().ParseFile(path));
    ASSERT_TRUE(saved);
    const XML_Parser::Tag* written = saved->FindChild("Graph");
    ASSERT_TRUE(written);
    EXPECT_STREQ(written->GetAttribute("version"), "2");
    const bool isLoaded = view == loaded.get();
    EXPECT_EQ(written->GetChildBool("CurPriceLine", true), !isLoaded);
    const XML_Parser::Tag* objects = written->FindChild("Objects");
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->GetChildCount(), isLoaded ? 2 : 1);
    EXPECT_STREQ(objects->GetChild(0)->GetName(), "PriceChart");
    if (isLoaded) {
      EXPECT_EQ(objects->GetChild(1)->GetIntAttribute("pane"), 1);  // pane identities renumbered
    }
  }
}

TEST_F(ChartViewTest, PrintOutputGathersLinesFromAnyThreadAndTellsTheListener) {
  auto view = NewChart();
  std::atomic<int> told{0};
  view->SetOutputListener([&] { ++told; });
  std::thread worker([&] { view->AppendScriptOutput("from a worker"); });
  worker.join();
  view->AppendScriptOutput("second");
  EXPECT_EQ(view->GetScriptOutput(), "\r\nfrom a worker\r\nsecond");
  EXPECT_EQ(told.load(), 2);
  view->ClearScriptOutput();
  EXPECT_EQ(view->GetScriptOutput(), "");
}

TEST_F(ChartViewTest, PeriodAndTypeKeysReachTheChartOnceItHasBars) {
  auto view = NewChart();
  QTest::keyClick(view.get(), Qt::Key_3);  // loading: keys wait
  EXPECT_EQ(view->GetPeriod(), 1440);
  Deliver(*view, DailyBars(30));
  requests.clear();
  QTest::keyClick(view.get(), Qt::Key_3);
  EXPECT_EQ(view->GetPeriod(), 30);
  EXPECT_EQ(requests, (std::vector<std::string>{"reattach 1"}));
  EXPECT_EQ(view->CaptionText(), "График EUR/USD  30 МИН");
  Deliver(*view, DailyBars(30, 0, 30));
  for (const Qt::Key key : {Qt::Key_0, Qt::Key_F, Qt::Key_Q}) QTest::keyClick(view.get(), key);
  EXPECT_EQ(view->GetPeriod(), 30);  // no key for 15 minutes or ticks
  for (const auto& [key, type] : {std::pair{Qt::Key_L, 0}, std::pair{Qt::Key_B, 1}, std::pair{Qt::Key_C, 2}}) {
    QTest::keyClick(view.get(), key);
    EXPECT_EQ(view->Graph().priceChart().type(), type);
  }
}

TEST_F(ChartViewTest, SpaceOpensTheDataPageFirstThenThePageLastLeft) {
  auto view = NewChart();
  Deliver(*view, DailyBars(10));
  std::vector<int> opened;
  SetChartSheetRunner([&](Gpp_ChartPropertiesSheet& sheet) {
    opened.push_back(sheet.activePage());
    return static_cast<int>(QDialog::Rejected);
  });
  QTest::keyClick(view.get(), Qt::Key_Space);
  SetChartSheetRunner({});
  EXPECT_EQ(opened, (std::vector<int>{0}));
}

TEST_F(ChartViewTest, TheLoadingDisplayShowsTheDownloadAndImportStates) {
  auto live = NewChart();
  EXPECT_EQ(live->LoadingPainter().text(), "Загрузка...");
  sheet.m_isHistorical = 1;
  auto history = NewChart();
  EXPECT_EQ(history->LoadingPainter().text(), "Загрузка...0 kB\n");
  history->WindowProc(view_msg::kDownloadBytes, 0, 3000);
  history->WindowProc(view_msg::kDownloadFinished, 3, 0);
  EXPECT_EQ(history->LoadingPainter().text(), "Загрузка...2 kB\nИмпортирование данных в локальную базу 3");
  history->WindowProc(view_msg::kDownloadsDone, 0, 0);
  EXPECT_EQ(history->LoadingPainter().text(), "Загрузка...2 kB\nЗагрузка данных из локальной базы...");
}

TEST_F(ChartViewTest, AStoppedOptimisationStaysStoppedUntilItEnds) {
  auto view = NewChart();
  Deliver(*view, DailyBars(10));
  int stops = 0;
  view->SetOptimisationStopper([&] { ++stops; });
  view->WindowProc(Gpp_ChartView::kOptimisationStarted, 20, 0);
  EXPECT_STREQ(view->CurrentPainter().name(), "optimization");
  view->WindowProc(Gpp_ChartView::kOptimisationProgress, 5, platform::ui::msg::ProfitParam(123.456));
  EXPECT_NE(view->OptimizationPainter().text().find("Выполнено 5 из 20. Максимальная текущая прибыль = 123.46 USD"),
            std::string::npos);
  Deliver(*view, DailyBars(11));  // deliveries do not end it
  EXPECT_STREQ(view->CurrentPainter().name(), "optimization");
  dialogs->QueueQuestionAnswers({platform::ui::BoxAnswer::Yes});
  EXPECT_TRUE(view->CurrentPainter().onDoubleClick(10, 40));
  EXPECT_TRUE(view->CurrentPainter().onDoubleClick(10, 40));  // asks nothing more
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(view->OptimizationPainter().text(), "Идет оптимизация стратегии...Остановлена");
  view->WindowProc(Gpp_ChartView::kOptimisationEnded, 0, 0);
  EXPECT_STREQ(view->CurrentPainter().name(), "graph");
}

// F8: the output window through the script hosts' interface, over the
// view's output: it reads and clears it and is told of new lines while open.
TEST_F(ChartViewTest, F8OpensTheOutputWindowOverTheViewsOutput) {
  struct OutputUi : ScriptHostUi {
    void ShowScriptOutput(ScriptOutputSource& chart) override {
      shown = chart.OutputText();
      chart.SetOutputListener([this] { ++told; });
      source = &chart;
    }
    std::string shown;
    int told = 0;
    ScriptOutputSource* source = nullptr;
  } ui;
  ScriptHostUi* previous = Gpp_SetScriptHostUi(&ui);
  auto view = NewChart();
  Deliver(*view, DailyBars(30));
  view->AppendScriptOutput("a");
  QTest::keyClick(view.get(), Qt::Key_F8);
  EXPECT_EQ(ui.shown, "\r\na");
  view->AppendScriptOutput("b");
  EXPECT_EQ(ui.told, 1);
  Gpp_SetScriptHostUi(previous);
}

// F4 and the View menu's command show the performance report of the
// chart's strategy through the script hosts' interface; without a strategy
// nothing opens.
TEST_F(ChartViewTest, F4ShowsTheStrategysPerformanceReport) {
  struct ReportUi : ScriptHostUi {
    void ShowPerformanceReport(const std::string& strategy, const StrategyReportTable& report) override {
      shown.push_back(strategy + " " + std::to_string(report.RowCount()));
    }
    std::vector<std::string> shown;
  } ui;
  ScriptHostUi* previous = Gpp_SetScriptHostUi(&ui);
  auto view = NewChart();
  Deliver(*view, DailyBars(30));
  QTest::keyClick(view.get(), Qt::Key_F4);
  auto strategy = std::make_unique<TradingStrategy>("TREND", &view->Graph());
  TradingStrategy* placed = strategy.get();
  view->Graph().setStrategy(std::move(strategy));
  placed->GuardedFullRun(view->RunState());  // a run without signals: an empty book
  QTest::keyClick(view.get(), Qt::Key_F4);
  view->OnCommand(Gpp_ChartView::kCmdPerformanceReport);
  Gpp_SetScriptHostUi(previous);
  EXPECT_EQ(ui.shown, (std::vector<std::string>{"TREND 0", "TREND 0"}));
}

// The mouse resting on a chart object shows its tooltip text in the chart's
// tooltip window: the tooltip's colours, below the pointer, at most 640
// pixels wide however long the text (it wraps).
TEST_F(ChartViewTest, ATipOverAChartObjectShowsInTheChartsTooltipUpTo640PixelsWide) {
  auto view = NewChart();
  view->resize(900, 500);
  Deliver(*view, DailyBars(120));
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  Gpp_PriceGraph& graph = view->Graph();
  const std::string text = "Стоп под 1.4000, " + std::string(60, 'x') + " и ещё " + std::string(60, 'y');
  graph.attachObject(graph.panes().front().get(),
                     std::make_unique<TextLabel>(&graph, 60.0, 1.40, &view->DataSource(), 1, 14.0, text));
  auto& label = dynamic_cast<TextLabel&>(*graph.objects().back());
  label.endDrag(nullptr, {});
  view->InvalidateChart();
  view->grab();  // drawn: the label's box is known
  const QPoint at(graph.strip().left + static_cast<int>(graph.timeRulers().front()->map(60.0)) + 4,
                  graph.strip().top + static_cast<int>(graph.panes().front()->map(1.40)) + 4);
  QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view.get(), &move);

  ToolTipCtrlEx& tip = view->ToolTip();
  EXPECT_EQ(tip.Text().toStdString(), label.tooltipText());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip.TipWindow() != nullptr; }, 5000));
  QWidget* window = tip.TipWindow();
  EXPECT_LE(window->width(), 640);
  EXPECT_GT(window->height(), 2 * QFontMetrics(window->font()).height());
  EXPECT_GE(window->y(), view->mapToGlobal(at).y());
  EXPECT_EQ(window->grab().toImage().pixelColor(window->width() / 2, window->height() - 3), QColor(255, 255, 225));
}

}  // namespace
