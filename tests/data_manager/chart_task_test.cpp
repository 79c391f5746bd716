// The chart tasks on the data manager against the local dealing server and
// its charts folder: a live chart's request, its bars kept current by the
// rates and asked again at each new bar period (a new day too), and under
// the dealer's paced stream once per period and reconnect only; a history
// chart filled from downloaded archives, from the server block by block and
// from its own cache, offline, and closed while its downloads run.
#include "data/tasks/chart_task.h"

#include <algorithm>
#include <thread>

#include "data/tasks/history_chart_task.h"
#include "data/tasks/rates_task.h"
#include "tests/data/bar_cache_support.h"
#include "tests/data_manager/history_fixture.h"
#include "tests/data_manager/road_fixture.h"

using namespace historytest;
using namespace std::chrono_literals;
using testsupport::RecordingView;
using Ids = std::vector<platform::ui::UINT>;

namespace {

OleDateTime At(int y, int mo, int d, int h, int mi, int s = 0) { return OleDateTime(y, mo, d, h, mi, s); }
// 2009-03-04, the day of the data manager's clock.
OleDateTime Today(int h, int mi, int s = 0) { return At(2009, 3, 4, h, mi, s); }

// The bars a chart message carries; the bytes of a download's message.
int ChartRows(platform::ui::UINT message, platform::ui::LPARAM lparam) {
  if (message == view_msg::kChartBars) return (*ChartBarsOf(lparam))->count();
  return DownloadBytes(message, lparam);
}

Npp_ChartParams LiveParams(int period, int bars = 560) {
  Npp_ChartParams p;
  p.m_instrument = 1;
  p.m_period = period;
  p.m_barsCount = bars;
  return p;
}

Npp_ChartParams HistoryParams(int period, const OleDateTime& from, const OleDateTime& to, bool upTillNow) {
  Npp_ChartParams p;
  p.m_instrument = 1;
  p.m_period = period;
  p.m_isHistorical = 1;
  p.m_from = from;
  p.m_to = to;
  p.m_isUpTillNow = upTillNow ? 1 : 0;
  return p;
}

class ChartTasks : public roadtest::Road, protected ChartsWeb {
 protected:
  ChartTasks() : Road(R"(row 3002 Time="2008-08-01 12:00:00")") {}
  void SetUp() override {
    Road::SetUp();
    StartWeb();
  }
  void TearDown() override {
    Road::TearDown();  // the data manager's tasks go first
    StopWeb();
  }

  std::unique_ptr<RecordingView> ChartView() { return std::make_unique<RecordingView>(loop, ChartRows); }
  // A rates message of one tick of the chart's instrument, as the rates
  // task passes it on (on the data manager's thread: this one).
  void Rate(const OleDateTime& time, double bid, double ask, int instrument = 1) {
    Npp_Table<QueryResponse::TICK> ticks;
    QueryResponse::TICK tick;
    tick.InstrumentId = instrument;
    tick.Time = time;
    tick.Bid = bid;
    tick.Ask = ask;
    ticks.pushBack(tick);
    manager.BroadcastFreshRates(&ticks, &ticks);
  }
  int ChartRequests() const { return Commands(cmdChart); }
  // The dealer's log line of each chart request.
  std::vector<std::string> ChartLog() const {
    std::vector<std::string> lines;
    for (const auto& line : server.LogLines())
      if (line.find(": chart instrument") != std::string::npos) lines.push_back(line.substr(line.find("chart ")));
    return lines;
  }
  static Ids IdsOf(const RecordingView& view) {
    Ids ids;
    for (const auto& m : view.Messages()) ids.push_back(m.message);
    return ids;
  }
  template <class T>
  T* Task(std::size_t index = 0) {
    return manager.TaskCount() > index ? dynamic_cast<T*>(manager.Tasks()[index]) : nullptr;
  }
  // Passes until the dispatch count reaches n.
  bool Dispatched(ChartTask* task, int n) {
    return PassUntil([&] { return task->dispatchCount() >= n; });
  }
  void RunPasses(int n) {
    for (int i = 0; i < n; ++i) manager.Run();
  }
  // A live five-minute chart of 300 bars for the window at 12:30:10 today,
  // its first bars delivered; null when they did not come.
  ChartTask_A* OpenLive(const RecordingView& view) {
    server.SetChartNow(Today(12, 30, 10).GetDays());
    manager.Attach(view.handle(), ViewTaskKey(LiveParams(5, 300), task_kind::kChart));
    return PassUntil([&] { return view.Count() == 1; }) ? Task<ChartTask_A>() : nullptr;
  }
  // A history chart task of the test's repository for the window (the
  // program's charts make theirs through the chart parameters), run until
  // complete; null when it did not complete.
  ChartTask_H* OpenHistory(const Npp_ChartParams& params, const RecordingView& view) {
    auto* task = new ChartTask_H(params, view.handle(), repository);
    manager.AddTask(task, view.handle());
    return PassUntil([&] { return task->isComplete(); }, 300) ? task : nullptr;
  }

  Npp_BarsRepository repository;  // in the DB folder of the road's home
};

// --- live charts ---

TEST_F(ChartTasks, ALiveChartFollowsRatesAcrossABarBoundaryWithOneNewRequest) {
  const auto view = ChartView();
  auto* task = OpenLive(*view);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(view->Messages()[0].message, view_msg::kChartBars);
  EXPECT_EQ(view->Messages()[0].rows, 300);
  EXPECT_EQ(ChartLog(), std::vector<std::string>{"chart instrument 1 period 5 count 300 from 0 to 0"});
  const Gpp_LiveBarSeries& series = task->liveSeries();
  EXPECT_EQ(series.dateTime(-1), Today(12, 30));

  // Rates inside the bar being built fold into it.
  Rate(Today(12, 31), 1.3, 1.3003);
  ASSERT_EQ(view->Count(), 2u);
  EXPECT_EQ(view->Messages()[1].wparam, 0u);
  EXPECT_DOUBLE_EQ(series.close(-1), 1.3003);
  Rate(Today(12, 34, 59), 1.2, 1.2003);
  EXPECT_DOUBLE_EQ(series.lowerValue(-1), std::min(1.2, series.open(-1)));
  RunPasses(3);
  EXPECT_EQ(ChartRequests(), 1) << "no new request inside the bar";

  // The first rate of the next bar asks the server again, from the last bar.
  server.SetChartNow(Today(12, 35, 3).GetDays());
  Rate(Today(12, 35, 1), 1.25, 1.2503);
  ASSERT_TRUE(Dispatched(task, 2));
  EXPECT_EQ(ChartLog().back(), "chart instrument 1 period 5 count 300 from 2009-03-04 12:30:00 to 0");
  EXPECT_EQ(series.count(), 300);
  EXPECT_EQ(series.shiftMark(), 1);
  EXPECT_EQ(series.dateTime(-1), Today(12, 35));
  EXPECT_DOUBLE_EQ(series.close(-1), 1.2503) << "the last tick is folded into the new bar";
  EXPECT_EQ(series.dateTime(series.count() - 2), Today(12, 30)) << "the finished bar is the server's";
  Rate(Today(12, 36), 1.25, 1.2503);
  RunPasses(3);
  EXPECT_EQ(ChartRequests(), 2) << "exactly one new request for the new bar";
  EXPECT_EQ(manager.TaskCount(), 1u);
}

// With the windows paced, a live chart folds every rate into its series as
// it comes and its windows get the series once at the rates pass's end;
// unpaced, after each rate.
TEST_F(ChartTasks, PacedWindowsGetALiveChartsSeriesOncePerPassEnd) {
  const auto view = ChartView();
  auto* task = OpenLive(*view);
  ASSERT_NE(task, nullptr);
  const Gpp_LiveBarSeries& series = task->liveSeries();

  manager.SetWindowsEveryMs(60000);
  Rate(Today(12, 31), 1.3, 1.3003);
  Rate(Today(12, 32), 1.2, 1.2003);
  Rate(Today(12, 33), 1.25, 1.2507);
  EXPECT_EQ(view->Count(), 1u);
  EXPECT_DOUBLE_EQ(series.close(-1), 1.2507);
  EXPECT_DOUBLE_EQ(series.lowerValue(-1), std::min(1.2, series.open(-1)));
  manager.BroadcastRatesPassEnd();
  ASSERT_EQ(view->Count(), 2u);
  EXPECT_EQ(view->Messages()[1].message, view_msg::kChartBars);
  manager.BroadcastRatesPassEnd();
  EXPECT_EQ(view->Count(), 2u) << "nothing new: nothing sent";

  manager.SetWindowsEveryMs(0);
  Rate(Today(12, 34), 1.25, 1.2508);
  EXPECT_EQ(view->Count(), 3u);
}

TEST_F(ChartTasks, EveryNewBarPeriodAsksOnceAlsoAtMidnightAndForANewDay) {
  const struct {
    const char* what;
    int period;
    OleDateTime start, inside, next;
    const char* from;  // of the new request
  } cases[] = {
      {"an hour", 60, Today(10, 20), Today(10, 59, 59), Today(11, 0, 1), "2009-03-04 10:00:00"},
      {"five minutes across midnight", 5, Today(23, 56), Today(23, 59, 59), At(2009, 3, 5, 0, 0, 30),
       "2009-03-04 23:55:00"},
      {"a new day", 1440, Today(22, 0), Today(23, 59, 59), At(2009, 3, 5, 0, 0, 30), "2009-03-04 00:00:00"},
  };
  for (const auto& c : cases) {
    const auto view = ChartView();
    server.SetChartNow(c.start.GetDays());
    const ViewTaskKey key(LiveParams(c.period), task_kind::kChart);
    manager.Attach(view->handle(), key.Clone());
    ASSERT_TRUE(PassUntil([&] { return view->Count() == 1; })) << c.what;
    auto* task = Task<ChartTask_A>();
    const int requests = ChartRequests();
    Rate(c.inside, 1.3, 1.3003);
    RunPasses(2);
    EXPECT_EQ(ChartRequests(), requests) << c.what;
    server.SetChartNow(c.next.GetDays());
    Rate(c.next, 1.3, 1.3003);
    ASSERT_TRUE(Dispatched(task, 2)) << c.what;
    EXPECT_EQ(ChartLog().back(), std::string("chart instrument 1 period ") + std::to_string(c.period) +
                                     " count 0 from " + c.from + " to 0")
        << c.what;
    EXPECT_EQ(task->liveSeries().dateTime(-1).GetDay(), c.next.GetDay()) << c.what << ": the new bar came";
    EXPECT_EQ(task->liveSeries().count(), 560) << c.what;
    manager.Detach(view->handle(), key.Clone());
    manager.Run();
    ASSERT_EQ(manager.TaskCount(), 0u);
  }
}

TEST_F(ChartTasks, AReplyWithoutTheNewBarAsksAgainAtTheNextRate) {
  server.SetChartNow(Today(12, 34, 50).GetDays());
  const auto view = ChartView();
  manager.Attach(view->handle(), ViewTaskKey(LiveParams(5), task_kind::kChart));
  ASSERT_TRUE(PassUntil([&] { return view->Count() == 1; }));
  auto* task = Task<ChartTask_A>();
  Rate(Today(12, 35, 1), 1.3, 1.3003);  // the server's clock is behind: its bar is not there yet
  ASSERT_TRUE(Dispatched(task, 2));
  EXPECT_TRUE(task->pendingRefresh());
  EXPECT_EQ(task->liveSeries().dateTime(-1), Today(12, 30));
  server.SetChartNow(Today(12, 35, 5).GetDays());
  Rate(Today(12, 35, 2), 1.3, 1.3003);
  ASSERT_TRUE(Dispatched(task, 3));
  EXPECT_FALSE(task->pendingRefresh());
  EXPECT_EQ(task->liveSeries().dateTime(-1), Today(12, 35));
  Rate(Today(12, 35, 3), 1.3, 1.3003);
  RunPasses(2);
  EXPECT_EQ(ChartRequests(), 3);

  manager.BroadcastReconnected();
  ASSERT_TRUE(Dispatched(task, 4));
  EXPECT_EQ(ChartRequests(), 4) << "a reconnect asks again";
}

// A server whose bars stay behind the rates is asked again by the rates
// that follow, but each time after four times as long, and at most four
// times in one period; the next period asks again at once.
TEST_F(ChartTasks, AServerBehindTheRatesIsAskedAFewTimesAPeriodAndLessAndLessOften) {
  server.SetChartNow(Today(12, 34, 50).GetDays());
  const auto view = ChartView();
  manager.Attach(view->handle(), ViewTaskKey(LiveParams(5), task_kind::kChart));
  ASSERT_TRUE(PassUntil([&] { return view->Count() == 1; }));
  auto* task = Task<ChartTask_A>();
  const auto answered = [&] { return !task->isForced() && task->dispatchCount() == task->executionCount(); };

  // A minute of rates, one every quarter second, from 12:35:01.
  std::vector<int> askedAt;  // the rates that asked, by number
  for (int i = 0; i < 240; ++i) {
    const int before = ChartRequests();
    Rate(OleDateTime(Today(12, 35, 1).GetDays() + i * 250.0 / 86400000), 1.3, 1.3003);
    ASSERT_TRUE(PassUntil(answered)) << i;
    if (ChartRequests() > before) askedAt.push_back(i);
  }
  EXPECT_EQ(askedAt, (std::vector<int>{0, 4, 20, 84})) << "at once, then after 1, 4 and 16 seconds";
  EXPECT_TRUE(task->pendingRefresh());

  // The next period asks at once, and the server's new bar ends the asking.
  server.SetChartNow(Today(12, 40, 5).GetDays());
  Rate(Today(12, 40, 1), 1.3, 1.3003);
  ASSERT_TRUE(PassUntil(answered));
  EXPECT_EQ(ChartRequests(), 6);
  EXPECT_FALSE(task->pendingRefresh());
  EXPECT_EQ(task->liveSeries().dateTime(-1), Today(12, 40));
}

TEST_F(ChartTasks, TheDefaultCountIsTheServersAndATickChartAppendsEveryRate) {
  server.SetChartNow(Today(12, 0).GetDays());
  const auto view = ChartView();
  manager.Attach(view->handle(), ViewTaskKey(LiveParams(0), task_kind::kChart));
  ASSERT_TRUE(PassUntil([&] { return view->Count() == 1; }));
  EXPECT_EQ(ChartLog(), std::vector<std::string>{"chart instrument 1 period 0 count 0 from 0 to 0"});
  const Gpp_LiveBarSeries& series = Task<ChartTask_A>()->liveSeries();
  ASSERT_EQ(series.count(), 560);
  Rate(Today(12, 0, 1), 1.31, 1.3103);
  Rate(Today(12, 0, 1), 1.32, 1.3203);  // the same second: no new bar
  Rate(Today(13, 30, 0), 1.33, 1.3303);
  Rate(Today(13, 30, 0), 1.4, 1.4003, 2);  // another instrument
  EXPECT_EQ(series.count(), 560);
  EXPECT_EQ(series.shiftMark(), 2);
  EXPECT_EQ(series.dateTime(-1), Today(13, 30));
  EXPECT_DOUBLE_EQ(series.open(-1), 1.33);
  EXPECT_DOUBLE_EQ(series.upperValue(-1), 1.3303) << "a tick bar's upper value is its ask";
  EXPECT_EQ(view->Count(), 4u) << "one message per rate of the instrument";
  RunPasses(3);
  EXPECT_EQ(ChartRequests(), 1) << "a tick chart never asks again for a new period";
}

// --- live charts on the paced rates stream ---

// The dealer pushes its rates as the demo does, every 250 ms and only those
// that changed, on a clock the test moves; the data manager with its
// built-in tasks runs on this thread, and its watchdog reconnects.
class ChartsOnTheStream : public roadtest::Road {
 protected:
  ChartsOnTheStream() : Road("push rates every=250\n") {}
  void SetUp() override {
    Road::SetUp();
    manager.SetReconnector([this] { return reconnector.Reconnect(session); });
    manager.AddBuiltinTasks(mainWindow->handle());
    m_rates = dynamic_cast<RatesTask*>(manager.Tasks().at(0));
    ASSERT_NE(m_rates, nullptr);
  }

  std::unique_ptr<RecordingView> ChartView() { return std::make_unique<RecordingView>(loop, ChartRows); }
  // A live chart of instrument 1 at the period, its first bars delivered.
  ChartTask_A* Open(const RecordingView& view, int period) {
    manager.Attach(view.handle(), ViewTaskKey(LiveParams(period), task_kind::kChart));
    if (!PassUntil([&] { return view.Count() >= 1 && Settled(); })) return nullptr;
    for (SchedulerTask* task : manager.Tasks())
      if (auto* chart = dynamic_cast<ChartTask_A*>(task); chart && chart->params().m_period == period) return chart;
    return nullptr;
  }
  // Every rates message the dealer sent was taken, and every chart has the
  // reply to what it asked.
  bool Settled() const {
    if (m_rates->dispatchCount() < LogCount(server, "rates stream asked for") + m_pushed) return false;
    for (SchedulerTask* task : manager.Tasks())
      if (auto* chart = dynamic_cast<ChartTask*>(task);
          chart && (chart->isForced() || chart->dispatchCount() < chart->executionCount()))
        return false;
    return true;
  }
  // `minutes` of the stream, half a minute at a time, each taken in full.
  void Stream(int minutes) {
    for (int step = 0; step < minutes * 2; ++step) {
      m_pushed += server.AdvanceClock(30000);
      ASSERT_TRUE(PassUntil([&] { return Settled(); })) << "step " << step;
    }
  }
  // The chart requests of the period the dealer received.
  int Requests(int period) const {
    return LogCount(server, ": chart instrument 1 period " + std::to_string(period) + " ");
  }
  static int LogCount(const dealer::Dealer& dealer, const std::string& text) {
    int n = 0;
    for (const std::string& line : dealer.LogLines()) n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  std::unique_ptr<RecordingView> mainWindow = std::make_unique<RecordingView>(loop);
  RatesTask* m_rates = nullptr;
  int m_pushed = 0;  // rates messages the dealer pushed
};

// A chart asks once when it opens, once at each new bar period the rates
// enter, and once when the watchdog reconnects; rates inside a period ask
// nothing, whatever the server's replies add.
TEST_F(ChartsOnTheStream, AChartAsksOncePerBarPeriodAlsoAfterAReconnect) {
  server.SetChartNow(Today(8, 55, 30).GetDays());
  const auto hourly = ChartView(), minutes = ChartView();
  ChartTask_A* h1 = Open(*hourly, 60);
  ChartTask_A* m1 = Open(*minutes, 1);
  ASSERT_TRUE(h1 && m1);
  ASSERT_EQ(Requests(60), 1);
  ASSERT_EQ(Requests(1), 1);

  Stream(10);  // to 09:05:30: one new hour, ten new minutes
  EXPECT_GT(m_pushed, 100) << "the rates moved";
  EXPECT_LT(m_pushed, 2400) << "only changed rates were pushed";
  EXPECT_EQ(Requests(60), 2);
  EXPECT_LE(Requests(1), 11);
  EXPECT_EQ(h1->liveSeries().dateTime(-1), Today(9, 0));
  EXPECT_EQ(m1->liveSeries().dateTime(-1), Today(9, 5));
  EXPECT_FALSE(h1->pendingRefresh());

  const int minuteRequests = Requests(1);
  clock->AdvanceSeconds(121);  // two minutes without a dispatch
  ASSERT_TRUE(PassUntil([&] { return manager.ReconnectCount() == 1 && Settled(); }));
  EXPECT_EQ(Requests(60), 3) << "a reconnect asks once";
  EXPECT_EQ(Requests(1), minuteRequests + 1);
  Stream(10);  // to 09:15:30
  EXPECT_EQ(Requests(60), 3) << "the hour's bar the reconnect brought ends the asking";
  EXPECT_LE(Requests(1), minuteRequests + 11);
  EXPECT_EQ(m1->liveSeries().dateTime(-1), Today(9, 15));
}

// --- history charts ---

TEST_F(ChartTasks, AHistoryChartNeedingTwoArchivesFetchesThemThenDeliversItsBars) {
  Publish("2008_1-EURUSD-1H.txt.zip", 2008, 1, 4);
  Publish("2008_2-EURUSD-1H.txt.zip", 2008, 4, 7);
  const auto view = ChartView();
  const Npp_ChartParams params = HistoryParams(60, At(2008, 2, 10, 0, 0), At(2008, 5, 20, 0, 0), false);
  auto* task = OpenHistory(params, *view);
  ASSERT_NE(task, nullptr);

  std::vector<std::string> asked = Asked();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"2008_1-EURUSD-1H.txt.zip", "2008_2-EURUSD-1H.txt.zip"}));
  EXPECT_EQ(ChartRequests(), 0) << "the archives cover the whole range";

  const Ids ids = IdsOf(*view);
  ASSERT_EQ(ids.size(), 15u);
  Ids downloads(ids.begin(), ids.begin() + 12);
  std::sort(downloads.begin(), downloads.end());
  using namespace view_msg;
  EXPECT_EQ(downloads, (Ids{kDownloadBytes, kDownloadBytes, kDownloadEnded, kDownloadEnded, kDownloadOpened,
                            kDownloadOpened, kDownloadFinished, kDownloadFinished, kImportStarted, kImportStarted,
                            kImportEnded, kImportEnded}));
  EXPECT_EQ(Ids(ids.begin() + 12, ids.end()), (Ids{kDownloadsDone, kHistoryComplete, kChartBars}));
  const auto messages = view->Messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [](const auto& m) { return m.message == kDownloadFinished && m.wparam == 0; }),
            1);
  const Gpp_BarStore& store = *task->store();
  EXPECT_EQ(messages.back().rows, store.count());
  EXPECT_EQ(store.dateTime(0), At(2008, 2, 10, 0, 0));
  EXPECT_EQ(store.dateTime(-1), At(2008, 5, 20, 0, 0));

  const std::string log = Log();
  for (const char* name : {"2008_1-EURUSD-1H.txt.zip", "2008_2-EURUSD-1H.txt.zip"}) {
    for (const std::string& line :
         {"\r\nAbout to download: " + Url(name), "\r\n-Download start: " + Url(name),
          "\r\n--File downloaded OK: " + History(name).string(), "\r\n--File saved OK: " + History(name).string()})
      EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10) << log;

  // Not up till now: rates change nothing once complete.
  Rate(At(2008, 5, 20, 0, 30), 1.3, 1.3003);
  RunPasses(2);
  EXPECT_EQ(view->Count(), 15u);
  EXPECT_EQ(ChartRequests(), 0);

  manager.Detach(view->handle(), ViewTaskKey(params, task_kind::kChart));
  manager.Run();
  EXPECT_EQ(manager.TaskCount(), 0u);
  ASSERT_TRUE(view->WaitForCount(16));
  EXPECT_EQ(view->Messages().back().message, kHistoryDetached) << "posted when the window leaves";
}

TEST_F(ChartTasks, MissingBlocksComeFromTheServerAndStayInTheCache) {
  server.SetChartNow(Today(12, 30, 10).GetDays());
  const auto view = ChartView();
  const Npp_ChartParams params = HistoryParams(60, At(2009, 3, 3, 0, 0), OleDateTime(), true);
  auto* task = OpenHistory(params, *view);
  ASSERT_NE(task, nullptr);
  EXPECT_TRUE(Asked().empty()) << "the server's part of the year is never downloaded";
  using namespace view_msg;
  EXPECT_EQ(IdsOf(*view), (Ids{kDownloadsDone, kBlockRequested, kHistoryComplete, kChartBars}));
  EXPECT_EQ(ChartLog(), std::vector<std::string>{"chart instrument 1 period 60 count 0 from 2009-03-03 00:00:00 to 0"});
  EXPECT_EQ(task->store()->count(), 37);
  EXPECT_EQ(view->Messages().back().rows, 37);

  // Up till now: rates build the last bar, a new hour asks for it.
  Rate(Today(12, 40), 2.0, 2.0003);
  EXPECT_DOUBLE_EQ(task->store()->upperValue(-1), 2.0003);
  RunPasses(2);
  EXPECT_EQ(ChartRequests(), 1);
  server.SetChartNow(Today(13, 0, 10).GetDays());
  Rate(Today(13, 0, 5), 1.3, 1.3003);
  ASSERT_TRUE(Dispatched(task, 2));
  EXPECT_EQ(ChartLog().back(), "chart instrument 1 period 60 count 0 from 2009-03-04 12:00:00 to 0");
  EXPECT_EQ(task->store()->count(), 38);
  EXPECT_EQ(task->store()->dateTime(-1), Today(13, 0));

  // Closed, its bars stay in the cache: the next chart asks only for the
  // hour still being built.
  manager.Detach(view->handle(), ViewTaskKey(params, task_kind::kChart));
  manager.Run();
  ASSERT_EQ(manager.TaskCount(), 0u);
  const auto again = ChartView();
  auto* second = OpenHistory(params, *again);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ChartLog().back(), "chart instrument 1 period 60 count 0 from 2009-03-04 13:00:00 to 0");
  EXPECT_EQ(second->store()->count(), 38);
  EXPECT_EQ(second->store()->dateTime(0), At(2009, 3, 3, 0, 0));
}

// The rates of an up-till-now history chart are measured against the
// newest bar the server sent, not against the first, older block it was
// asked for: the hour being built asks nothing more, nor after a refresh
// that brought the hour's bar again.
TEST_F(ChartTasks, AnUpTillNowHistoryChartAsksOncePerHourAfterItsBlocksAndAfterARefresh) {
  server.SetChartNow(Today(12, 30, 10).GetDays());
  // The cache holds the evening of the 3rd: the morning before it and the
  // time since are asked of the server, the morning first.
  const std::int32_t evening = Gpp_LocalToTime(2009, 3, 3, 18, 0, 0);
  testsupport::WriteFile(platform::paths::DbFolder() / "BARS_001_060.qvb",
                         bartest::FileHeader() +
                             bartest::SegmentBytes(evening, evening + 4 * 3600, 0,
                                                   bartest::Bars(evening, evening + 4 * 3600, 3600)));
  const auto view = ChartView();
  auto* task = OpenHistory(HistoryParams(60, At(2009, 3, 3, 0, 0), OleDateTime(), true), *view);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(ChartLog(), (std::vector<std::string>{
                            "chart instrument 1 period 60 count 0 from 2009-03-03 00:00:00 to 2009-03-03 18:00:00",
                            "chart instrument 1 period 60 count 0 from 2009-03-03 22:00:00 to 0"}));
  EXPECT_EQ(task->store()->dateTime(-1), Today(12, 0));

  Rate(Today(12, 40), 1.3, 1.3003);
  RunPasses(3);
  EXPECT_EQ(ChartRequests(), 2) << "the hour being built came with the last block";
  server.SetChartNow(Today(13, 0, 10).GetDays());
  Rate(Today(13, 0, 5), 1.3, 1.3003);
  ASSERT_TRUE(Dispatched(task, 3));
  EXPECT_EQ(ChartLog().back(), "chart instrument 1 period 60 count 0 from 2009-03-04 12:00:00 to 0");

  manager.RefreshAll();
  ASSERT_TRUE(Dispatched(task, 4));
  EXPECT_EQ(ChartLog().back(), "chart instrument 1 period 60 count 0 from 2009-03-04 13:00:00 to 0");
  Rate(Today(13, 10), 1.3, 1.3003);
  Rate(Today(13, 20), 1.3, 1.3003);
  RunPasses(3);
  EXPECT_EQ(ChartRequests(), 4);
  EXPECT_FALSE(task->pendingRefresh());
}

TEST_F(ChartTasks, OfflineAHistoryChartCompletesWithWhatItHasAndNoRequest) {
  Publish("2006_1-EURUSD-1D.txt.zip", 2006, 1, 13, 24);  // daily bars; 2007 is not published
  session.Disconnect();
  const auto view = ChartView();
  const Npp_ChartParams params = HistoryParams(1440, At(2006, 3, 1, 0, 0), At(2008, 1, 1, 0, 0), false);
  auto* task = OpenHistory(params, *view);
  ASSERT_NE(task, nullptr);
  std::vector<std::string> asked = Asked();
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"2006_1-EURUSD-1D.txt.zip", "2007_1-EURUSD-1D.txt.zip"}))
      << "the server's date is the clock's: 2009";
  EXPECT_EQ(ChartRequests(), 0);
  EXPECT_EQ(task->lastBarTime(), At(2007, 1, 1, 0, 0)) << "a refresh will ask from the first missing time";
  const Ids ids = IdsOf(*view);
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(Ids(ids.end() - 3, ids.end()),
            (Ids{view_msg::kDownloadsDone, view_msg::kHistoryComplete, view_msg::kChartBars}));
  EXPECT_EQ(task->store()->dateTime(0), At(2006, 3, 1, 0, 0));
  EXPECT_EQ(task->store()->dateTime(-1), At(2006, 12, 28, 0, 0));
}

// Bar files that cannot be used (overlapping segments left by another
// program) leave the chart to the server: one request over its whole range.
TEST_F(ChartTasks, AHistoryChartWhoseCacheCannotBeReadGetsItsBarsFromTheServer) {
  server.SetChartNow(Today(12, 30, 10).GetDays());
  const std::int32_t day = Gpp_LocalToTime(2009, 3, 3, 0, 0, 0);
  testsupport::WriteFile(
      platform::paths::DbFolder() / "BARS_001_060.qvb",
      bartest::FileHeader() + bartest::SegmentBytes(day, day + 7200, 0, bartest::Bars(day, day + 7200, 3600)) +
          bartest::SegmentBytes(day + 3600, day + 10800, 0, bartest::Bars(day + 3600, day + 10800, 3600)));
  const auto view = ChartView();
  auto* task = OpenHistory(HistoryParams(60, At(2009, 3, 3, 0, 0), At(2009, 3, 4, 0, 0), false), *view);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(ChartLog(), std::vector<std::string>{
                            "chart instrument 1 period 60 count 0 from 2009-03-03 00:00:00 to 2009-03-04 00:00:00"});
  EXPECT_EQ(task->store()->count(), 25);
  const auto boxes = dialogs->Records();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, "BARS_001_060 - KeyCollision") << "the user is told once";
  EXPECT_EQ(boxes.size(), 1u);
}

// The chart window closes while its downloads run, with the data manager on
// its own thread: the tasks end at once, keep no file and touch nothing of
// the chart task (checked under the sanitizers).
TEST_F(ChartTasks, ClosingAHistoryChartMidDownloadIsClean) {
  for (int part = 1; part <= 4; ++part)
    Publish("2007_" + std::to_string(part) + "-EURUSD-1H.txt.zip", 2007, 3 * part - 2, 3 * part + 1);
  web.SetReplyDelay(30000ms);
  const Npp_ChartParams params = HistoryParams(60, At(2007, 1, 1, 0, 0), At(2008, 1, 1, 0, 0), false);
  for (const bool windowFirst : {false, true}) {
    auto view = ChartView();
    manager.AddTask(new ChartTask_H(params, view->handle(), repository), view->handle());
    const std::size_t before = web.Requests().size();
    manager.Start();
    while (web.Requests().size() < before + 2) std::this_thread::sleep_for(5ms);
    if (windowFirst) view->Destroy();  // the window goes before its detach
    manager.Detach(view->handle(), ViewTaskKey(params, task_kind::kChart));
    ASSERT_TRUE(manager.WaitForPass(kWait));
    EXPECT_EQ(manager.TaskCount(), 0u);
    EXPECT_TRUE(HistoryDownloadTask::Alive().waitForNone(kWait));
    manager.Stop();
    EXPECT_EQ(web.Requests().size() - before, 2u) << "the two waiting for a slot never asked";
    EXPECT_TRUE(std::filesystem::is_empty(platform::paths::HistoryFolder()));
    if (!windowFirst) {
      ASSERT_TRUE(view->WaitForCount(7)) << "four tasks finished, two stopped downloads, the window detached";
    }
    const auto messages = view->Messages();
    for (const auto& m : messages) {
      const bool stoppedDownload = m.message == view_msg::kDownloadBytes && m.nullData;  // 0 bytes
      const bool address = m.message == view_msg::kDownloadOpened || m.message == view_msg::kDownloadEnded;
      EXPECT_TRUE(stoppedDownload || address || m.message == view_msg::kDownloadFinished ||
                  m.message == view_msg::kHistoryDetached)
          << m.message << " " << m.rows;
    }
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                            [](const auto& m) { return m.message == view_msg::kHistoryDetached; }),
              windowFirst ? 0 : 1);
  }
  EXPECT_EQ(HistoryDownloadTask::ActiveDownloads(), 0);
}

}  // namespace
