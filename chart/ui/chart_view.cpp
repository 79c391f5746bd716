#include "chart/ui/chart_view.h"

#include <QApplication>
#include <QCursor>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

#include "chart/drawing_context.h"
#include "chart/period_text.h"
#include "chart/price_chart.h"
#include "chart/system_lines.h"
#include "chart/trade_lines.h"
#include "chart/ui/chart_data_page.h"
#include "chart/ui/chart_properties_sheet.h"
#include "chart/ui/tick_data_dialog.h"
#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/instrument_list.h"
#include "data/rate_subscription_manager.h"
#include "data/tasks/chart_task.h"
#include "data/tasks/news_stores.h"
#include "data/tasks/download_messages.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/xml/tag.h"
#include "foundation/xml/writer.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/qt/qt_message_loop.h"
#include "platform/ui/dialogs.h"
#include "resources/string_ids.h"
#include "shell/ui/screen.h"
#include "shell/ui/view_types.h"
#include "chart/ui/strategy_order_bridge.h"
#include "strategy/chart_script_objects.h"
#include "strategy/trading_strategy.h"

namespace {

const Gpp_ChartViewServices* g_services = nullptr;
std::atomic<std::uint64_t> g_nextViewSerial{1};
int g_streamWaitMs = Gpp_ChartView::kStreamWaitMs;

std::string AppTitle() { return RuResString(IDS_APP_TITLE).GetText(); }

bool OnGuiThread() { return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The cursors that have their own pictures: the tick picker's drag (a
// cross with a dotted frame) and the news line (a pointer with a page).
QCursor PictureCursor(Gpp_Cursor cursor) {
  QPixmap picture(32, 32);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setPen(QPen(Qt::black, 1));
  if (cursor == 193) {
    p.drawLine(0, 7, 14, 7);
    p.drawLine(7, 0, 7, 14);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(10, 10, 12, 12);
    p.end();
    return QCursor(picture, 7, 7);
  }
  QPolygon arrow({QPoint(0, 0), QPoint(0, 15), QPoint(4, 11), QPoint(7, 17), QPoint(9, 16), QPoint(6, 10), QPoint(11, 10)});
  p.setBrush(Qt::white);
  p.drawPolygon(arrow);
  p.drawRect(12, 14, 9, 9);
  p.drawLine(14, 17, 19, 17);
  p.drawLine(14, 20, 19, 20);
  p.end();
  return QCursor(picture, 0, 0);
}

Qt::CursorShape CursorShape(Gpp_Cursor cursor) {
  switch (cursor) {
    case kCursorNo: return Qt::ForbiddenCursor;
    case kCursorSizeAll: return Qt::SizeAllCursor;
    case kCursorSizeWE: return Qt::SizeHorCursor;
    case kCursorSizeNS: return Qt::SizeVerCursor;
    case 1014: return Qt::CrossCursor;       // the chart body
    case 1019: return Qt::SizeHorCursor;     // dragging the time
    case 1020: return Qt::SplitVCursor;      // the border between panes
    case Gpp_ChartView::kCursorWait: return Qt::WaitCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace

void SetChartViewServices(const Gpp_ChartViewServices* services) { g_services = services; }

void Gpp_ChartViewSetStreamWait(int ms) { g_streamWaitMs = ms > 0 ? ms : Gpp_ChartView::kStreamWaitMs; }

Gpp_ChartView::Gpp_ChartView() : m_serial(g_nextViewSerial++) {
  m_runState.m_streams = &m_streamSwitch;
  m_runState.m_chart = &m_chartScope;
  // Each script host snapshots the delivered series itself at the start of
  // its run (a worker never reads bars the GUI thread is replacing).
  m_chartScope.SetSource(&m_source);
  // The chart's strategy stops its optimisation and shows its report.
  m_stopOptimisation = [this] {
    if (auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy())) strategy->stopOptimization();
  };
  m_showOptimisationReport = [this] {
    if (auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy())) strategy->showOptimizationReport();
  };
  m_chartScope.SetPrintOutput(&m_printSink);
  m_graph = std::make_unique<Gpp_PriceGraph>(this, &m_source, 0, kCaptionHeight, 8);
  m_device = std::make_unique<platform::gdi::QImageDc>(1, 1);
  m_frameTimer.setSingleShot(true);
  m_frameTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_frameTimer, &QTimer::timeout, this, [this] { RunFrame(); });
  m_sinceFrame.start();
  setMouseTracking(true);
  SetCaptionText(GetTitle());
}

Gpp_ChartView::~Gpp_ChartView() {
  // The base leaves the chart task; the keys of the news, open-trade and
  // pending-order lines go whether they were joined or not.
  DetachLineKey(ViewTaskKey(Npp_NewsParams(), task_kind::kNews));
  DetachLineKey(ViewTaskKey(Npp_TradesParam(), task_kind::kTrades));
  DetachLineKey(ViewTaskKey(Npp_GTCOrdersParam(), task_kind::kPendingOrders));
  if (StreamSlotTable* table = Slots()) table->release(m_refid, this);
  // Workers that found this chart before it left the table: once a copy
  // under way is done, they see it closed (a waiting one wakes now).
  {
    std::lock_guard lock(m_stream->lock);
    m_stream->open = false;
  }
  m_stream->firstBars.Set();
  if (m_subscribed) ChangeRates(m_subscribedInstrument, 0);
  m_subscribed = false;
  m_chartScope.SetPrintOutput(nullptr);
  std::lock_guard lock(m_viewLock);
  m_graph->dataResetPass();
}

int Gpp_ChartView::ChartType() const { return m_graph->priceChart().type(); }

std::string Gpp_ChartView::GetTitle() const { return RuResString(IDS_TITLE_CHART).GetText(); }

ViewTaskKey Gpp_ChartView::GetTaskKey() const { return ViewTaskKey(m_params, task_kind::kChart); }

StreamSlotTable* Gpp_ChartView::Slots() const { return GetScreen() ? &GetScreen()->GetStreamSlots() : nullptr; }

void Gpp_ChartView::NoteRequest(const char* what, int kind) const {
  if (g_services && g_services->dataRequest) g_services->dataRequest(what, kind);
}

void Gpp_ChartView::DetachLineKey(ViewTaskKey key) {
  NoteRequest("detach", key.kind());
  Data().Detach(Handle(), std::move(key));
}

void Gpp_ChartView::SyncLineKeys(bool news, bool trades, bool pending, bool detachAbsent) {
  const auto sync = [this, detachAbsent](bool shown, ViewTaskKey key) {
    if (!shown) {
      if (detachAbsent) DetachLineKey(std::move(key));
      return;
    }
    NoteRequest("attach", key.kind());
    Data().Attach(Handle(), std::move(key));
  };
  if (news) sync(m_graph->newsLine() != nullptr, ViewTaskKey(Npp_NewsParams(), task_kind::kNews));
  if (trades) sync(m_graph->openTradeLines() != nullptr, ViewTaskKey(Npp_TradesParam(), task_kind::kTrades));
  if (pending)
    sync(m_graph->pendingOrderLines() != nullptr, ViewTaskKey(Npp_GTCOrdersParam(), task_kind::kPendingOrders));
}

void Gpp_ChartView::ToggleLine(int command) {
  {
    std::lock_guard lock(m_viewLock);
    if (command == kCmdNewsLine) m_graph->toggleNewsLine();
    else if (command == kCmdTradeLines) m_graph->toggleOpenTradeLines();
    else m_graph->togglePendingOrderLines();
  }
  SyncLineKeys(command == kCmdNewsLine, command == kCmdTradeLines, command == kCmdPendingOrderLines, true);
}

void Gpp_ChartView::ChangeRates(int release, int add) const {
  if (!release && !add) return;
  if (g_services && g_services->rates) return g_services->rates(release, add);
  // Subscribing with a publication would wait for the server's answer on
  // the GUI thread; the counts change now and the list goes out in the
  // background.
  RateSubscriptionManager& manager = RateSubscriptionManager::instance();
  if (release) manager.Unsubscribe(release, false);
  if (add) manager.Subscribe(add, false);
  manager.PublishSoon();
}

void Gpp_ChartView::JoinData() {
  // Parameters never chosen (a cancelled initialisation) ask for nothing.
  if (!m_params.isValid()) return;
  ChangeRates(0, m_params.m_instrument);
  m_subscribed = true;
  m_subscribedInstrument = m_params.m_instrument;
  NoteRequest("attach", task_kind::kChart);
  AttachToData();
}

void Gpp_ChartView::SetScreen(CScreen* screen) { CVelmoraView::SetScreen(screen); }

void Gpp_ChartView::OnFrameDelete() {
  if (m_subscribed) ChangeRates(m_subscribedInstrument, 0);
  m_subscribed = false;
}

void Gpp_ChartView::OnInitialUpdate() {
  CVelmoraView::OnInitialUpdate();
  BuildChartMenu();
  SetCaptionText(GetTitle());
  int refid = m_refid;
  const bool chosen = g_services && g_services->initSheet ? g_services->initSheet(this, m_params, refid)
                                                          : RunChartInitSheet(this, m_params, refid, Slots(), this);
  if (chosen) SetStreamIndex(refid);
  m_declined = !chosen;
  NotePlace();
  if (m_params.m_period == 0) m_graph->priceChart().setType(1, false);
  // The graph's own candles (bars for ticks) are the chart's type now.
  m_chartTypeSet = true;
  UpdateCaption();
  JoinData();
}

void Gpp_ChartView::LoadXml(const XML_Parser::Tag& view) {
  CVelmoraView::LoadXml(view);
  BuildChartMenu();
  m_refid = view.GetInt("REFID", 1);
  // A number another chart holds (or outside 2..50) leaves this chart
  // unshared; it keeps the number.
  if (StreamSlotTable* table = Slots()) table->registerView(m_refid, this);
  if (const XML_Parser::Tag* graph = view.FindChild("Graph")) {
    std::lock_guard lock(m_viewLock);
    m_graph->loadXML(graph);
  }
  // A screen whose graph names no type (the welcome screens, files of the
  // old layout) leaves the graph's candles: they are the chart's type now.
  m_chartTypeSet = true;
  m_params.readXml(view);
  if (m_params.m_instrument == 0) OpenOnFirstInstrument();
  UpdateCaption();
  CheckLoadedStrategy();
  // A view read from a screen has joined nothing yet: only the keys of the
  // lines its graph has are attached.
  SyncLineKeys(true, true, true, false);
  JoinData();
}

// A chart whose screen names no instrument (the welcome screens) opens on
// the first instrument of the list at one hour rather than waiting for bars
// nobody asked for.
bool Gpp_ChartView::OpenOnFirstInstrument() {
  const auto first = ClientData::instance().Instruments().GetAt(0);
  m_awaitsList = !first;
  if (!first) return false;
  m_params.m_instrument = first->m_id;
  if (m_params.m_period <= 0) m_params.m_period = 60;
  return true;
}

void Gpp_ChartView::OnInstrumentsArrived() {
  if (!m_awaitsList || m_params.m_instrument != 0 || !OpenOnFirstInstrument()) return;
  UpdateCaption();
  JoinData();
}

void Gpp_ChartView::SaveXml(XML_Parser::Writer& writer) {
  writer.WriteIntElement("REFID", m_refid);
  {
    std::lock_guard lock(m_viewLock);
    m_graph->saveXML(writer);
  }
  m_params.writeXml(writer);
}

// --- the chart host ---

std::string Gpp_ChartView::instrumentName(std::int32_t instrument) const {
  const auto found = ClientData::instance().Instruments().GetById(instrument);
  return found ? found->m_currency : std::string();
}

int Gpp_ChartView::precision() const {
  const auto found = ClientData::instance().Instruments().GetById(m_params.m_instrument);
  return found && found->pips() > 0 ? found->digits() : 4;
}

double Gpp_ChartView::pipSize() const {
  const auto found = ClientData::instance().Instruments().GetById(m_params.m_instrument);
  return found ? found->pips() : 0;
}

std::string Gpp_ChartView::applicationTitle() const { return AppTitle(); }

void Gpp_ChartView::setCursor(Gpp_Cursor cursor) {
  if (cursor == 193 || cursor == 1038) {
    static const QCursor picker = PictureCursor(193), news = PictureCursor(1038);
    return QWidget::setCursor(cursor == 193 ? picker : news);
  }
  // The drawing objects' cursors have pictures among the resources (hot
  // spot in the middle); the others are the system's.
  static std::map<Gpp_Cursor, QCursor> pictures;
  auto it = pictures.find(cursor);
  if (it == pictures.end()) {
    const QPixmap picture(QString(":/images/cursor_%1.png").arg(cursor));
    it = pictures.emplace(cursor, picture.isNull() ? QCursor(CursorShape(cursor)) : QCursor(picture, 15, 15)).first;
  }
  QWidget::setCursor(it->second);
}

bool Gpp_ChartView::askYesNo(const std::string& caption, const std::string& text) {
  return platform::ui::AskQuestion(caption, text, platform::ui::QuestionButtons::YesNo,
                                   platform::ui::BoxIcon::Question) == platform::ui::BoxAnswer::Yes;
}

bool Gpp_ChartView::canSwitchChartType(int type) {
  // While a strategy is on the chart no box type is taken (its back-test
  // would run on the boxes, not on the period's bars); leaving a box type,
  // as a chart saved so may ask, is always allowed.
  if (type >= 3 && type <= 6 && HasRunningStrategy()) {
    RefuseStrategyOnBoxChart();
    return false;
  }
  return true;
}

void Gpp_ChartView::setChartType(int type, const Gpp_ChartTypeSettings* settings) {
  std::lock_guard lock(m_viewLock);
  const bool wasBox = m_source.hasDerived();
  if (type > 6) return;
  static const Gpp_ChartTypeSettings kDefaults{};
  const Gpp_ChartTypeSettings& use = settings ? *settings : kDefaults;
  m_source.setDerived(Gpp_BoxSeries::Create(type, use, [this] { return pipSize(); }));
  if (!m_source.hasDerived()) WakeStrategyOffBoxes();
  if (m_chartTypeSet && (wasBox || m_source.hasDerived())) {
    // The scripts start again on the series now shown, numbered from its
    // first bar: a box series drops no bars, the delivered one may have.
    m_graph->dataResetPass();
    PrepareScope();
    m_chartScope.OnDataReload();
    ++m_scopeGeneration;
    m_graph->dataReloadPass(&m_runState);
    m_graph->resetRulers();
    InvalidateChart();
  }
  m_chartTypeSet = true;
}

// --- data ---

void Gpp_ChartView::PrepareScope() {
  ++m_scopeGeneration;
  if (const Gpp_BarSeries* series = m_source.series()) m_chartScope.Snapshot(*series);
  else m_chartScope.SetBars({});
  m_chartScope.SetInstrument(instrumentName(m_params.m_instrument), m_params.m_instrument, pipSize());
  const ClientData& client = ClientData::instance();
  m_chartScope.SetMoney(static_cast<double>(client.LotUnits(m_params.m_instrument)),
                        client.PLConversionRate(m_params.m_instrument));
  m_chartScope.SetPeriod(m_params.m_period);
}

void Gpp_ChartView::Guarded(const char* failure, const std::function<void()>& step, bool leavesChart) {
  std::string reason;
  try {
    step();
    return;
  } catch (const std::exception& e) {
    reason = e.what();
  } catch (...) {
    reason = "unknown exception";
  }
  if (platform::ui::AskFault(AppTitle() + " Error", failure) == platform::ui::FaultAnswer::Retry) return;
  if (!leavesChart) {
    Log(std::string(failure) + ": " + reason);
    return;
  }
  Log(std::string(failure) + ": " + reason + "; the chart leaves its data until its parameters change");
  if (AttachedToData()) {
    NoteRequest("detach", task_kind::kChart);
    DetachFromData();
  }
  m_failureDetached = true;
}

void Gpp_ChartView::OnBarsUpdate(std::shared_ptr<const Gpp_BarSeries> series) {
  if (m_failureDetached) return;  // a delivery that was under way when the view left its task
  Guarded("Chart View Update Failure", [&] {
    const bool first = m_source.isEmpty();
    // A parameter change is under way: its new task's first delivery
    // replaces this one.
    if (m_busy.load()) return;
    std::lock_guard lock(m_viewLock);
    m_source.setSeries(std::move(series));
    m_stream->firstBars.Set();
    PrepareScope();
    if (first) {
      m_chartScope.OnDataReload();
      ++m_scopeGeneration;
      m_graph->dataReloadPass(&m_runState);
      m_graph->keepTimePlaces();
    } else {
      m_graph->dataUpdatePass(&m_runState);
    }
    if (m_painter->isFinished()) SetPainter(&m_graphPainter);
    InvalidateChart();
  });
}

void Gpp_ChartView::OnNewsUpdate(const NewsStore& store) {
  Guarded("Chart View News Update Failure", [&] {
    std::lock_guard lock(m_viewLock);
    if (NewsLine* line = m_graph->newsLine()) {
      {
        std::lock_guard objects(m_graph->objectLock());
        line->setNews(store);
      }
      InvalidateChart();
    }
  }, false);
}

void Gpp_ChartView::OnTradesUpdate(const Npp_Table<QueryResponse::TRADES>& table) {
  Guarded("Chart Trades Update Failure", [&] {
    std::lock_guard lock(m_viewLock);
    OpenTradeLines* lines = m_graph->openTradeLines();
    if (!lines) return;
    bool changed = false;
    {
      std::lock_guard objects(m_graph->objectLock());
      changed = lines->update(table, m_params.m_instrument);
    }
    if (changed) InvalidateChart();
  }, false);
}

void Gpp_ChartView::OnGTCUpdate(const Npp_Table<QueryResponse::GTC>& table) {
  Guarded("Chart GTC Update Failure", [&] {
    std::lock_guard lock(m_viewLock);
    GTCLines* lines = m_graph->pendingOrderLines();
    if (!lines) return;
    bool changed = false;
    {
      std::lock_guard objects(m_graph->objectLock());
      changed = lines->update(table, m_params.m_instrument);
    }
    if (changed) InvalidateChart();
  }, false);
}

void Gpp_ChartView::ChangeParams(const Npp_ChartParams& params) {
  std::unique_lock lock(m_viewLock);
  m_busy = true;
  if (params.isEqual(m_params)) {
    m_busy = false;
    return;
  }
  const bool wasValid = m_params.isValid();
  m_loadingPainter.reset();
  SetPainter(&m_loadingPainter);
  m_params.assign(params);
  // The new task's bars come with another count or other times: the view
  // goes back to where it stood in the bars (the newest, unless the trader
  // had scrolled away) once they came.
  m_graph->noteTimePlaces();
  m_graph->dataResetPass();
  m_source.setSeries(nullptr);
  ++m_scopeGeneration;
  if (m_params.m_isHistorical) m_graph->resetRulers();
  lock.unlock();

  const int add = m_params.isValid() ? m_params.m_instrument : 0;
  ChangeRates(m_subscribed ? m_subscribedInstrument : 0, add);
  m_subscribed = add != 0;
  m_subscribedInstrument = add;
  if (!m_params.isValid()) {
    if (AttachedToData()) {
      NoteRequest("detach", task_kind::kChart);
      DetachFromData();
    }
  } else if (wasValid && AttachedToData()) {
    NoteRequest("reattach", task_kind::kChart);
    ReattachToData();
  } else {
    NoteRequest("attach", task_kind::kChart);
    ReattachToData();
  }
  m_failureDetached = false;
  UpdateCaption();
  InvalidateChart();
  update();
  m_busy = false;
}

bool Gpp_ChartView::ShowProperties(int page) {
  Npp_ChartParams params = m_params;
  int refid = m_refid;
  Gpp_ChartPropertiesSheet sheet(QString::fromStdString(LocalizedText("Свойства графика", "Chart Properties")), this);
  sheet.addPage(new Npp_ChartFilterDlg(params, refid, Slots(), this, &sheet), "Данные");
  if (!m_source.isEmpty() && ChartPagesMaker()) ChartPagesMaker()(sheet, *this);
  sheet.setActivePage(page < 0 ? m_lastPage : page);
  if (RunChartSheet(sheet) != QDialog::Accepted) return false;
  m_lastPage = sheet.activePage();
  SetStreamIndex(refid);
  ChangeParams(params);
  InvalidateChart();
  update();
  return true;
}

bool Gpp_ChartView::SetStreamIndex(int index) {
  if (index == m_refid) return false;
  if (StreamSlotTable* table = Slots()) table->release(m_refid, this);
  m_refid = index;
  if (StreamSlotTable* table = Slots()) table->registerView(m_refid, this);
  return true;
}

script::EL_RunState& Gpp_ChartView::AttachDataStream(script::EL_RunState& state, int n) {
  if (n <= 1 || n > 50) return state;
  StreamSlotTable* table = Slots();
  if (!table) throw script::EL_Exception_ExecutionError("Unable init secondary execution context");
  // The other chart's handle is taken while it cannot leave the table; a
  // worker keeps only the handle while it waits.
  std::shared_ptr<StreamState> stream;
  Gpp_ChartView* other = table->withViewAt(n, [&stream](Gpp_ChartView* view) {
    if (view) stream = view->m_stream;
    return view;
  });
  if (!other) throw script::EL_Exception_ExecutionError(Gpp_UndefinedStreamText(n));
  // Only the GUI thread delivers bars (and closes charts): waiting on it
  // would wait for itself, so it fails at once and reads the other chart's
  // own scope, which only it changes.
  if (OnGuiThread()) {
    if (!stream->firstBars.IsSet()) throw script::EL_Exception_ExecutionError(Gpp_CannotAttachStreamText(n));
    return Gpp_AlignDataStream(state, n, other->m_chartScope);
  }
  // A worker waits for the other chart and reads a copy of its own, taken
  // while the chart cannot go.
  if (!stream->firstBars.Wait(g_streamWaitMs)) throw script::EL_Exception_ExecutionError(Gpp_CannotAttachStreamText(n));
  std::lock_guard lock(stream->lock);
  if (!stream->open) throw script::EL_Exception_ExecutionError(Gpp_CannotAttachStreamText(n));
  return Gpp_AlignDataStream(state, n, other->WorkerScopeCopy(n));
}

namespace {

// A worker's copy of another chart's scope, per stream: renewed when that
// chart's bars or reload mark changed since it was taken. It lives as long
// as the thread, so a nested read of the same stream that renews it leaves
// the outer read on the same object.
struct StreamCopy {
  std::uint64_t view = 0;
  std::uint64_t generation = 0;
  std::unique_ptr<Gpp_ChartScope> scope;
};
thread_local std::map<int, StreamCopy> t_streamCopies;

}  // namespace

Gpp_ChartScope& Gpp_ChartView::WorkerScopeCopy(int n) {
  StreamCopy& copy = t_streamCopies[n];
  std::lock_guard lock(m_viewLock);
  if (!copy.scope || copy.view != m_serial || copy.generation != m_scopeGeneration) {
    if (!copy.scope) copy.scope = std::make_unique<Gpp_ChartScope>();
    copy.scope->SnapshotOf(m_chartScope);
    copy.view = m_serial;
    copy.generation = m_scopeGeneration;
  }
  return *copy.scope;
}

// --- output ---

void Gpp_ChartView::AppendScriptOutput(const std::string& text) {
  std::function<void()> listener;
  {
    std::lock_guard lock(m_outputLock);
    m_output += "\r\n";
    m_output += text;
    listener = m_outputListener;
  }
  if (listener) listener();
}

std::string Gpp_ChartView::GetScriptOutput() const {
  std::lock_guard lock(m_outputLock);
  return m_output;
}

void Gpp_ChartView::ClearScriptOutput() {
  std::lock_guard lock(m_outputLock);
  m_output.clear();
}

void Gpp_ChartView::SetOutputListener(std::function<void()> listener) {
  std::lock_guard lock(m_outputLock);
  m_outputListener = std::move(listener);
}

// --- window ---

void Gpp_ChartView::UpdateCaption() {
  std::string caption = GetTitle() + " " + instrumentName(m_params.m_instrument) + "  " + Gpp_PeriodLongText(m_params.m_period);
  // The strategy keeps its name upper-cased.
  if (Gpp_GraphObject* strategy = m_graph->strategy()) caption += " [" + strategy->descriptionText() + "]";
  SetCaptionText(std::move(caption));
}

bool Gpp_ChartView::InvalidateChart() {
  // A script's worker asks for repaints too (its run has ended): the widget
  // is only touched on its own thread.
  if (QThread::currentThread() != thread()) {
    QPointer<Gpp_ChartView> self(this);
    return platform::qt::QtMessageLoop::Gui()->Post([self] {
      if (self) self->InvalidateChart();
    });
  }
  m_frameDue = true;
  if (g_services && g_services->frameWanted) {
    if (!m_frameAsked) {
      m_frameAsked = true;
      g_services->frameWanted(*this);
    }
    return true;
  }
  if (m_frameTimer.isActive()) return true;
  // The next refresh of the screen: a stream of changes (a rates stream
  // moves the live bar hundreds of times a second) is drawn once per
  // refresh, never once per change.
  const qreal rate = screen() && screen()->refreshRate() > 0 ? screen()->refreshRate() : 60.0;
  const qint64 interval = std::max<qint64>(1, std::llround(1000.0 / rate));
  m_frameTimer.start(static_cast<int>(std::max<qint64>(0, interval - m_sinceFrame.elapsed())));
  return true;
}

void Gpp_ChartView::RunFrame() {
  m_frameAsked = false;
  m_frameTimer.stop();
  if (!m_frameDue) return;
  m_sinceFrame.restart();
  // Another painter shows the area: it is painted whole, and the graph's
  // picture stays due until the graph shows again. A chart not shown draws
  // its picture when it is (its first paint finds the frame due).
  if (m_painter != &m_graphPainter) {
    update(GetContentRect());
    return;
  }
  if (!isVisible()) return;
  std::lock_guard lock(m_viewLock);
  RenderChanges();
}

bool Gpp_ChartView::RenderChanges() {
  m_frameDue = false;
  // The canvas has the device pixels of the screen the view is on now.
  if (const double ratio = devicePixelRatioF(); ratio != m_device->DevicePixelRatio())
    m_device = std::make_unique<platform::gdi::QImageDc>(1, 1, ratio);
  const platform::gdi::RECT changed = m_graph->paintChanges(*m_device);
  if (!GraphCanvas()) return false;
  if (!changed.empty()) {
    const Gpp_Rect& strip = m_graph->strip();
    const QRect area = QRect(strip.left + changed.left, strip.top + changed.top, changed.width(), changed.height())
                           .intersected(GetContentRect());
    // Inside a paint, only what lies outside it needs another.
    if (!area.isEmpty() && !m_paintArea.contains(area)) update(area);
  }
  return true;
}

const platform::gdi::QImageDc* Gpp_ChartView::GraphCanvas() {
  Gpp_DrawingContext* context = m_graph->drawingContext();
  platform::gdi::MemoryCanvas* canvas = context ? context->canvas() : nullptr;
  return canvas ? dynamic_cast<platform::gdi::QImageDc*>(&canvas->dc()) : nullptr;
}

void Gpp_ChartView::SetPainter(Gpp_ChartPainter* painter) {
  if (painter == m_painter) return;
  // The new painter shows the whole area.
  m_painter = painter;
  m_frameDue = true;
  update(GetContentRect());
}

void Gpp_ChartView::ShowLoadingStatus(const std::string& text) {
  m_loadingPainter.setStatus(text);
  InvalidateChart();
  repaint();
}

platform::ui::LRESULT Gpp_ChartView::WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                                platform::ui::LPARAM lparam) {
  switch (message) {
    case view_msg::kChartBars:
      if (const ChartBarsPtr* series = ChartBarsOf(lparam)) OnBarsUpdate(*series);
      return 1;
    case view_msg::kNewsHeadlines:
      if (const NewsStore* store = view_msg::PayloadOf<NewsStore>(lparam)) OnNewsUpdate(*store);
      return 1;
    case view_msg::kTrades:
      if (const auto* table = view_msg::TableOf<QueryResponse::TRADES>(lparam)) OnTradesUpdate(*table);
      return 1;
    case view_msg::kPendingOrders:
      if (const auto* table = view_msg::TableOf<QueryResponse::GTC>(lparam)) OnGTCUpdate(*table);
      return 1;
    case view_msg::kDownloadBytes:
      m_loadingPainter.addBytes(static_cast<long long>(lparam));
      InvalidateChart();
      return 1;
    case view_msg::kDownloadOpened:
    case view_msg::kDownloadEnded:
      // The address being fetched; a repaint already due shows it now.
      if (const auto* request = view_msg::PayloadOf<view_msg::DownloadRequest>(lparam)) {
        m_loadingPainter.setStatus(request->url);
        QCoreApplication::sendPostedEvents(QWidget::window(), QEvent::UpdateRequest);
      }
      return 1;
    case view_msg::kDownloadFinished:
    case view_msg::kImportStarted: {
      char text[160];
      std::snprintf(text, sizeof text, "%s %d",
                    LocalizedText("Импортирование данных в локальную базу", "Data are being imported to DB").c_str(),
                    static_cast<int>(wparam));
      ShowLoadingStatus(text);
      return 1;
    }
    case view_msg::kBlockRequested:
      ShowLoadingStatus(LocalizedText("Актуализация данных...", "Data are being updated..."));
      return 1;
    case view_msg::kHistoryComplete:
      ShowLoadingStatus(LocalizedText("Закачка данных произведена!", "Data download done!"));
      return 1;
    case view_msg::kDownloadsDone:
      ShowLoadingStatus(LocalizedText("Загрузка данных из локальной базы...", "Loading data from DB..."));
      return 1;
    case kOptimisationStarted: {
      std::lock_guard lock(m_viewLock);
      m_optimizationPainter.reset(static_cast<int>(wparam));
      SetPainter(&m_optimizationPainter);
      repaint();
      return 1;
    }
    case kOptimisationEnded:
      SetPainter(&m_graphPainter);
      InvalidateChart();
      if (wparam && m_showOptimisationReport) m_showOptimisationReport();
      return 1;
    case kOptimisationProgress:
      // The best profit comes by value: the optimiser's results may be
      // gone by the time a queued message is read.
      m_optimizationPainter.progress(static_cast<int>(wparam), platform::ui::msg::ProfitOf(lparam));
      InvalidateChart();
      return 1;
    case kStrategyOrderDone:
      InvalidateChart();
      return 1;
    case kStrategyHeldChanged:
      // The changes of one moment come as several messages: the screen is
      // written once, after them.
      if (!std::exchange(m_heldSaveDue, true))
        QTimer::singleShot(0, this, [this] {
          m_heldSaveDue = false;
          SaveHeldChange();
        });
      return 1;
    case view_msg::kHistoryDetached: {
      std::lock_guard lock(m_viewLock);
      m_graph->noteTimePlaces();
      m_source.setSeries(nullptr);
      ++m_scopeGeneration;
      SetPainter(&m_loadingPainter);
      return 1;
    }
    default: return CVelmoraView::WindowProc(message, wparam, lparam);
  }
}

void Gpp_ChartView::NotePlace() {
  CScreen* screen = GetScreen();
  std::string place;
  if (screen) {
    int charts = 0, mine = 0;
    for (CVelmoraView* view : screen->ViewsInOrder())
      if (dynamic_cast<Gpp_ChartView*>(view)) {
        ++charts;
        if (view == this) mine = charts;
      }
    place = LocalizedText("экран «", "screen «") + screen->GetName() + "»";
    if (charts > 1 && mine > 0) place += LocalizedText(", график ", ", chart ") + std::to_string(mine);
  }
  std::lock_guard lock(m_outputLock);
  m_place = std::move(place);
}

std::string Gpp_ChartView::placeText() const {
  std::lock_guard lock(m_outputLock);
  return m_place;
}

void Gpp_ChartView::SaveHeldChange() {
  auto* strategy = dynamic_cast<TradingStrategy*>(m_graph->strategy());
  CScreen* screen = GetScreen();
  if (!strategy || !screen || !strategy->HeldChangedSinceSaved()) return;
  std::string why;
  if (!screen->Save(false, &why)) Log("The screen holding strategy " + strategy->Name() + " was not written: " + why);
}

void Gpp_ChartView::PaintGraph(QPainter& painter) {
  // The picture is brought up to date first when a frame is due (a paint
  // that comes before the frame shows what is there now).
  const Gpp_Rect& strip = m_graph->strip();
  const platform::gdi::QImageDc* canvas = GraphCanvas();
  if (m_frameDue || !canvas || canvas->width() != strip.width || canvas->height() != strip.height ||
      canvas->DevicePixelRatio() != devicePixelRatioF()) {
    RenderChanges();
    canvas = GraphCanvas();
  }
  if (!canvas) return;
  const QRect area = GetContentRect().intersected(m_paintArea);
  const QRect source = area.translated(-strip.left, -strip.top).intersected(QRect(0, 0, canvas->width(), canvas->height()));
  platform::gdi::DrawCanvas(painter, source.topLeft() + QPoint(strip.left, strip.top), *canvas, source);
}

bool Gpp_ChartView::GraphDoubleClick(int x, int y) { return m_graph->doubleClick(x, y, &m_runState); }

void Gpp_ChartView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  m_paintArea = event->rect();
  {
    std::lock_guard lock(m_viewLock);
    m_painter->paint(painter);
  }
  m_paintArea = QRect();
  // A frame of the chart repaints only what changed below the caption.
  if (event->rect().intersects(QRect(0, 0, width(), kCaptionHeight + 1))) DrawCaption(painter);
}

void Gpp_ChartView::resizeEvent(QResizeEvent* event) {
  CVelmoraView::resizeEvent(event);
  if (width() > 0 && height() > kCaptionHeight) {
    std::lock_guard lock(m_viewLock);
    m_graph->setSize(width(), height() - kCaptionHeight);
  }
  InvalidateChart();
}

void RegisterChartView() {
  Gpp_RegisterChartScriptObjects();
  Gpp_InstallStrategyOrderBridge();
  RegisterViewClass(Gpp_ChartView::kType, [] { return new Gpp_ChartView; });
  InstallTickDataDialog();
}
