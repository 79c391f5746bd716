#include "data/tasks/chart_task.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/bars_repository.h"
#include "data/data_manager.h"
#include "foundation/log.h"
#include "platform/ui/dialogs.h"

namespace {

// Minutes since 1899-12-30 of a local date-time.
double Minutes(const OleDateTime& time) { return time.GetDays() * 1440.0; }

// A live chart of the default 560 bars asks for the server's default count
// (0).
constexpr int kDefaultBarsCount = 560;

// The most requests the rates make for one bar period: the one at its start
// and the retries of a refresh left pending. Each retry waits four times
// longer than the one before, from a second on (in the rates' time).
constexpr int kMostRequestsPerPeriod = 4;
constexpr double kFirstRetryMinutes = 1.0 / 60;

// How long a pending refresh waits after the period's `asked`-th request.
double RetryWaitMinutes(int asked) { return asked == 0 ? 0 : kFirstRetryMinutes * std::pow(4.0, asked - 1); }

// Times this close (minutes) are the same: the rates' period start and a
// bar's time, a retry's wait and the time waited.
constexpr double kSameMinute = 1e-3;

}  // namespace

void RunInFaultBox(const char* text, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const std::exception_ptr fault = std::current_exception();
    try {
      std::rethrow_exception(fault);
    } catch (const std::exception& e) {
      Log(std::string(text) + ": " + e.what());
    } catch (...) {
      Log(std::string(text) + ": unknown exception");
    }
    if (platform::ui::AskFault(ErrorCaption(), text) == platform::ui::FaultAnswer::Retry) return;
    std::rethrow_exception(fault);
  }
}

// --- the base ---

ChartTask::ChartTask(const Npp_ChartParams& params) : Npp_SchedulerTaskImpl(0, true), m_params(params) {
  ChartRequestRecord& r = request();
  r.instrumentId = params.m_instrument;
  r.periodMinutes = params.m_period;
  r.barCount = 0;
  r.rangeStart = 0;
  r.rangeEnd = 0;
}

bool ChartTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_ChartParams>(task_kind::kChart);
  return other && m_params.isEqual(*other);
}

void ChartTask::runFreshRates() {
  RunInFaultBox(freshRatesFault(), [this] { onFreshRates(); });
}

void ChartTask::tickUpdate(const TickTable* newTicks) {
  if (!newTicks) return;
  bool found = false;
  for (const QueryResponse::TICK& tick : *newTicks) {
    if (tick.InstrumentId != m_params.m_instrument) continue;
    m_lastTick = tick;  // the message's latest tick of the instrument
    found = true;
  }
  if (!found) return;
  runFreshRates();
  if (owner() && owner()->WindowsEveryMs() > 0)
    m_freshForViews = true;
  else
    sendSeriesToViews();
}

void ChartTask::notifyRatesPassEnd() {
  if (!m_freshForViews) return;
  m_freshForViews = false;
  sendSeriesToViews();
}

void ChartTask::periodCheck(const TickTable* newTicks) {
  if (!newTicks || newTicks->empty() || m_params.m_period <= 0) return;
  double latest = newTicks->at(0).Time.GetDays();
  for (const QueryResponse::TICK& tick : *newTicks) latest = std::max(latest, tick.Time.GetDays());
  const double m = latest * 1440.0;
  const double period = m_params.m_period;
  if (std::fabs(m_periodStart - m) >= period) {
    m_periodStart = m - std::fmod(m, period);
    m_periodRequests = 0;
  } else if (!m_pendingRefresh || m_periodRequests >= kMostRequestsPerPeriod ||
             m - m_askedAt < RetryWaitMinutes(m_periodRequests) - kSameMinute) {
    return;
  }
  forceRefresh();
  m_pendingRefresh = false;
  m_askedAt = m;
  ++m_periodRequests;
}

void ChartTask::notePendingRefresh(const Table& table) {
  if (m_periodStart < 0 || m_params.m_period <= 0) return;
  double newest = 0;
  for (const QueryResponse::BAR& bar : table) newest = std::max(newest, Minutes(bar.Time));
  // A bar of the rates' period, added or updated, or a later one: the
  // chart is as new as the rates.
  m_pendingRefresh = newest < m_periodStart - kSameMinute;
}

void ChartTask::applyLastTick() {
  if (m_lastTick.InstrumentId == 0 && owner()) {
    QueryResponse::TICK tick;
    if (owner()->GetLastTick(m_params.m_instrument, tick)) m_lastTick = tick;
  }
  if (m_lastTick.InstrumentId != 0 && m_lastBarTime.GetDays() <= m_lastTick.Time.GetDays()) runFreshRates();
}

void ChartTask::takeLastBarTime(const Table& table) {
  if (table.empty()) return;
  m_lastBarTime = table.front().Time;
  if (m_periodStart < 0) startPeriodAt(m_lastBarTime);
}

void ChartTask::startPeriodAt(const OleDateTime& barTime) {
  if (m_params.m_period <= 0) return;
  const double m = Minutes(barTime);
  m_periodStart = m - std::fmod(m, m_params.m_period);
}

platform::ui::LRESULT SendChartBars(platform::ui::WindowHandle view, platform::ui::WPARAM wparam,
                                    const ChartBarsPtr& series) {
  return view_msg::Send(view, view_msg::kChartBars, wparam, series ? &series : nullptr);
}

const ChartBarsPtr* ChartBarsOf(platform::ui::LPARAM lparam) { return view_msg::PayloadOf<ChartBarsPtr>(lparam); }

void ChartTask::sendToAllViews(platform::ui::UINT message) {
  const std::vector<WindowHandle> views = attachedViews();
  for (WindowHandle view : views)
    if (platform::ui::IsWindow(view)) platform::ui::SendMessage(view, message, 0, 0);
}

void ChartTask::sendSeriesToViews() {
  const std::vector<WindowHandle> views = attachedViews();
  for (WindowHandle view : views)
    if (platform::ui::IsWindow(view))
      SendChartBars(view, 0, sharedSeries());
}

// --- the live chart ---

ChartTask_A::ChartTask_A(const Npp_ChartParams& params) : ChartTask(params) {
  request().barCount = params.m_barsCount == kDefaultBarsCount ? 0 : params.m_barsCount;
}

void ChartTask_A::beforeExecute() { request().rangeStart = m_lastBarTime.GetDays(); }

void ChartTask_A::about2dispatch(Table* table) {
  RunInFaultBox("ChartTask_A::about2dispatch", [this, table] { liveMerge(*table); });
}

void ChartTask_A::liveMerge(const Table& table) {
  const int period = m_params.m_period;
  if (!m_assigned) {
    m_series->assign(table, period);
    m_assigned = true;
  } else if (period != 0) {
    // The server's bars replace those the rates built, also without a new
    // one (a reconnect's reply has what the rates missed meanwhile).
    m_series->merge(table, false);
    notePendingRefresh(table);
  }
  takeLastBarTime(table);
  if (period != 0) applyLastTick();
}

void ChartTask_A::sendToView(WindowHandle view, const Table*, bool first) {
  SendChartBars(view, first ? 1 : 0, sharedSeries());
}

void ChartTask_A::notifyFreshRates(const TickTable* newTicks, const TickTable*) {
  if (dispatchCount() == 0) return;
  tickUpdate(newTicks);
  if (m_params.m_period != 0) periodCheck(newTicks);
}

void ChartTask_A::onFreshRates() {
  if (m_params.m_period == 0)
    m_series->appendRate(m_lastTick.Bid, m_lastTick.Ask, m_lastTick.Time);
  else
    m_series->updateLastBar(m_lastTick.Bid, m_lastTick.Ask, m_lastTick.Time);
}
