#include "data/tasks/history_chart_task.h"

#include "data/bars_repository.h"
#include "data/data_manager.h"
#include "foundation/log.h"
#include "platform/ui/dialogs.h"
#include "protocol/session_manager.h"

namespace {

void ErrorBox(const char* text) { platform::ui::ShowNotice(ErrorCaption(), text, platform::ui::NoticeKind::Error); }

}  // namespace

ChartTask_H::ChartTask_H(const Npp_ChartParams& params, WindowHandle window, Npp_BarsRepository& repository)
    : ChartTask(params), m_window(window), m_repository(repository) {}

ChartTask_H::ChartTask_H(const Npp_ChartParams& params, WindowHandle window)
    : ChartTask_H(params, window, BARS_REPOSITORY) {}

ChartTask_H::~ChartTask_H() {
  if (m_store) {
    const std::vector<Gpp_Bar> fresh = m_store->freshBars();
    try {
      m_repository.commitFresh(m_params.m_instrument, m_params.m_period, fresh);
    } catch (const std::exception& e) {
      Log(std::string("ChartTask_H: the fresh bars were not stored: ") + e.what());
    }
  }
  // The download tasks still running end without downloading; they share
  // the gate and their events, and nothing of this task.
  m_gate->cancel();
}

Npp_BarsRange ChartTask_H::range() const {
  Npp_BarsRange r;
  r.Instrument = m_params.m_instrument;
  r.Period = m_params.m_period;
  r.From = m_params.m_from;
  r.To = m_params.m_to;
  r.IsUpTillNow = m_params.m_isUpTillNow != 0;
  return r;
}

std::unique_ptr<Gpp_BarStore> ChartTask_H::gapStore() const {
  auto store = std::make_unique<Gpp_BarStore>(m_params.m_period);
  const Npp_BarsRange r = range();
  store->addBlock(std::make_unique<Gpp_BarBlock>(Gpp_DateToTime(r.From), r.IsUpTillNow ? 0 : Gpp_DateToTime(r.To)));
  return store;
}

void ChartTask_H::plan() {
  m_planned = true;
  std::unique_ptr<Gpp_BarStore> cached;
  try {
    cached = m_repository.retrieve(range(), false);
  } catch (...) {
    ErrorBox("ChartTask_H::BARS_REPOSITORY.retrieve");
  }
  if (!cached) return;
  HistoryDownloadContext context;
  context.session = &session();
  context.repository = &m_repository;
  context.clock = &clock();
  m_downloads = HistoryDownloadPlanner::instance().plan(*cached, m_params.m_instrument, m_params.m_period, m_window,
                                                        m_gate, context);
  m_downloadCount = static_cast<int>(m_downloads.size());
}

bool ChartTask_H::ready() {
  if (m_retrieveStarted) {
    if (!m_retrieve->isDone()) return false;
    if (!m_store) {
      m_store = m_retrieve->take();
      // A cache that cannot be read leaves the chart to the server.
      if (!m_store) m_store = gapStore();
      m_store->resetCursor();
    }
    return true;
  }
  if (m_gate->completed() < m_downloadCount) return false;
  m_retrieveStarted = true;
  m_store.reset();
  m_downloads.clear();
  sendToAllViews(view_msg::kDownloadsDone);
  m_retrieve = std::make_shared<BarsRetrieveResult>();
  BarsRetrieveThread::Launch(m_retrieve, range(), m_repository);
  return false;
}

bool ChartTask_H::isDue() const {
  if (m_complete) return isForced();
  // The due check is where the preparation advances: the data manager
  // asks it once per pass, on its own thread.
  return const_cast<ChartTask_H*>(this)->prepare();
}

bool ChartTask_H::prepare() {
  if (!m_planned) plan();
  if (!ready() || m_blockRequestOutstanding) return false;
  if (!m_store->nextMissingBlock()) {
    complete();
    return false;
  }
  if (!session().IsConnected()) {
    // Offline: the chart shows what it has; a later refresh asks from the
    // first missing time.
    m_lastBarTime = Gpp_TimeToDate(m_store->currentBlock()->m_from);
    complete();
    return false;
  }
  sendToAllViews(view_msg::kBlockRequested);
  m_blockRequestOutstanding = true;
  return true;
}

void ChartTask_H::complete() {
  m_complete = true;
  sendToAllViews(view_msg::kHistoryComplete);
  m_store->rebuild();
  // The rates are measured against the store's newest bar when the server
  // sent it in this run, not against the first block it sent (which may be
  // long past); a newest bar from the cache may be stale, so the first rates
  // ask for what came since.
  const bool newestFromServer = m_lastBarTime.GetDays() != 0 && m_store->count() > 0 &&
                                m_lastBarTime.GetDays() >= m_store->dateTime(-1).GetDays();
  m_periodStart = -1;
  if (newestFromServer) startPeriodAt(m_store->dateTime(-1));
  // With no reply yet the last bar is the cache's, so a refresh asks only
  // for what came after it.
  if (m_lastBarTime.GetDays() == 0 && m_store->count() > 0) m_lastBarTime = m_store->dateTime(-1);
  sendSeriesToViews();
}

void ChartTask_H::beforeExecute() {
  ChartRequestRecord& r = request();
  if (!m_complete) {
    const Gpp_BarBlock* block = m_store->currentBlock();
    r.rangeStart = Gpp_TimeToDate(block->m_from).GetDays();
    r.rangeEnd = block->m_to == 0 ? 0 : Gpp_TimeToDate(block->m_to).GetDays();
  } else {
    r.rangeStart = m_lastBarTime.GetDays();
    r.rangeEnd = 0;
  }
}

bool ChartTask_H::dispatch() {
  // A reply, a refused one, or a request the connection lost: in every case
  // the block request is over.
  const bool dispatched = ChartTask::dispatch();
  m_blockRequestOutstanding = false;
  return dispatched;
}

void ChartTask_H::about2dispatch(Table* table) {
  if (table && !table->empty()) historyMerge(*table);
}

void ChartTask_H::historyMerge(const Table& table) {
  if (!m_complete) {
    try {
      m_repository.commit(m_params.m_instrument, m_params.m_period, table);
    } catch (...) {
      ErrorBox("Npp_ChartTask_H::BARS_REPOSITORY.commit");
    }
    if (Gpp_BarBlock* block = m_store->currentBlock()) block->assignFromTable(table);
  } else {
    m_store->mergeFresh(table, false);
    notePendingRefresh(table);
  }
  takeLastBarTime(table);
  if (m_complete && !m_pendingRefresh) applyLastTick();
}

void ChartTask_H::sendToView(WindowHandle view, const Table*, bool) {
  if (m_complete) SendChartBars(view, 0, sharedSeries());
}

void ChartTask_H::notifyFreshRates(const TickTable* newTicks, const TickTable*) {
  if (!m_complete || !m_params.m_isUpTillNow) return;
  tickUpdate(newTicks);
  periodCheck(newTicks);
}

void ChartTask_H::onFreshRates() { m_store->updateFromRate(m_lastTick.Bid, m_lastTick.Ask, m_lastTick.Time); }

void ChartTask_H::onDetach(WindowHandle view) {
  if (platform::ui::IsWindow(view)) platform::ui::PostMessage(view, view_msg::kHistoryDetached, 0, 0);
}
