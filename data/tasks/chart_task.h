#pragma once
// The chart tasks: a chart window's bars. ChartTask is their base, a task
// over the server's BAR records whose query is the chart request
// (instrument, period, bar count, from, to); it keeps the last tick of the
// chart's instrument and watches the rates for the start of a new bar
// period, at which it asks the server again from its last bar. ChartTask_A
// serves live charts from a Gpp_LiveBarSeries; ChartTask_H (history chart
// task) serves historical ones from the bar cache (history_chart_task.h).
//
// Both send the chart windows WM_USER+100 with their series: lparam points
// to a shared pointer to it, which a window copies when it keeps the
// series, so the series outlives the task for as long as a window or a
// script still reads it; rates and replies change the series under its own
// lock while a window reads it.
#include <functional>
#include <memory>
#include <string>

#include "chart/bars/live_bar_series.h"
#include "data/tasks/npp_scheduler_task_impl.h"
#include "data/tasks/task_params.h"

class ChartTask : public Npp_SchedulerTaskImpl<QueryResponse::BAR> {
 public:
  using Table = Npp_Table<QueryResponse::BAR>;

  explicit ChartTask(const Npp_ChartParams& params);

  // Kind 1 and equal chart parameters.
  bool matches(const ViewTaskKey& key) const override;
  std::string name() const override { return "Npp_ChartParams"; }

  // Folds the last tick into the series (inside the fault box of
  // runFreshRates).
  virtual void onFreshRates() = 0;
  // The series the windows get (null before there is one).
  virtual const Gpp_BarSeries* series() const = 0;
  virtual std::shared_ptr<const Gpp_BarSeries> sharedSeries() const = 0;

  // With paced windows (DataManager::SetWindowsEveryMs) the series goes
  // to the windows here, once for the ticks of every message since the
  // last telling.
  void notifyRatesPassEnd() override;

  const Npp_ChartParams& params() const { return m_params; }
  const OleDateTime& lastBarTime() const { return m_lastBarTime; }
  const QueryResponse::TICK& lastTick() const { return m_lastTick; }
  bool pendingRefresh() const { return m_pendingRefresh; }
  // The chart request as the next (or last) send carries it.
  ChartRequestRecord sentRequest() const { return const_cast<ChartTask*>(this)->query().chart(); }

 protected:
  // The text of the Retry/Cancel box around onFreshRates.
  virtual const char* freshRatesFault() const = 0;

  ChartRequestRecord& request() { return query().chart(); }
  // onFreshRates inside its fault box: Retry goes on, Cancel passes the
  // fault on.
  void runFreshRates();
  // When the new ticks hold a tick of the chart's instrument: it becomes
  // the last tick, is folded into the series, and the series goes to every
  // window (at the rates pass's end when the windows are paced).
  void tickUpdate(const TickTable* newTicks);
  // A tick time one bar period or more away from the current period's
  // start asks the server again and moves the period start to the tick's
  // period; a refresh left pending asks again too, but only a few times in
  // one period and each time after a longer wait (a server whose clock is
  // behind, or a market that is closed, has no bar for it yet).
  void periodCheck(const TickTable* newTicks);
  // After a reply that was merged: a refresh is left pending when the reply
  // holds no bar of the period the rates are in (nor a later one).
  void notePendingRefresh(const Table& table);
  // After a reply: the last tick (from the data manager when none came
  // yet) is folded in when it is not older than the last bar.
  void applyLastTick();
  // The last bar received is the table's newest record; the first one also
  // fixes the period the rates are measured against.
  void takeLastBarTime(const Table& table);
  // The newest bar the chart has (the one being built) fixes the period the
  // rates are measured against, so the rates of that same period ask the
  // server for nothing.
  void startPeriodAt(const OleDateTime& barTime);
  // WM_USER+100 with the series (wparam 0) to every window that exists.
  void sendSeriesToViews();
  // Every attached window that still exists gets the message.
  void sendToAllViews(platform::ui::UINT message);

  bool m_pendingRefresh = false;
  bool m_freshForViews = false;  // ticks the windows have not been told of (paced windows)
  // The start of the current bar period in minutes (absolute, so that a new
  // day starts a new daily bar); below 0 before the first bar or tick.
  double m_periodStart = -1;
  int m_periodRequests = 0;  // the rates asked the server for bars in the current period
  double m_askedAt = 0;      // the rates' time (minutes) when they last did
  OleDateTime m_lastBarTime{0.0};  // the first request asks from 0
  QueryResponse::TICK m_lastTick;  // instrument 0 until one came
  Npp_ChartParams m_params;
};

// WM_USER+100 to one window with the series (null: lparam 0), and what a
// window reads from its lparam (null for lparam 0).
using ChartBarsPtr = std::shared_ptr<const Gpp_BarSeries>;
platform::ui::LRESULT SendChartBars(platform::ui::WindowHandle view, platform::ui::WPARAM wparam,
                                    const ChartBarsPtr& series);
const ChartBarsPtr* ChartBarsOf(platform::ui::LPARAM lparam);

// Runs `step` inside the data layer's Retry/Cancel fault box with that text
// (caption: the application title + " Error"); Cancel rethrows the fault.
void RunInFaultBox(const char* text, const std::function<void()>& step);

// The live chart task: the latest bars from the server, then kept current
// from the rates.
class ChartTask_A : public ChartTask {
 public:
  explicit ChartTask_A(const Npp_ChartParams& params);

  bool isDue() const override { return executionCount() == 0 || isForced(); }
  void beforeExecute() override;
  void about2dispatch(Table* table) override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  bool hasData() const override { return dispatchCount() > 0; }
  void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  void onFreshRates() override;
  void onReconnected() override { refresh(); }

  const Gpp_BarSeries* series() const override { return m_series.get(); }
  std::shared_ptr<const Gpp_BarSeries> sharedSeries() const override { return m_series; }
  const Gpp_LiveBarSeries& liveSeries() const { return *m_series; }

 protected:
  const char* freshRatesFault() const override { return "ChartTask_A::onFreshRates"; }

 private:
  // The series a chart window reads: its shift mark is the series' mark.
  class Series : public Gpp_LiveBarSeries {
   public:
    ~Series() override = default;
    int shiftMark() const override { return mark(); }
  };

  void liveMerge(const Table& table);

  std::shared_ptr<Series> m_series = std::make_shared<Series>();
  bool m_assigned = false;  // the first table was assigned
};
