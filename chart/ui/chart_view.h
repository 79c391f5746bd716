#pragma once
// Gpp_ChartView: the window of window type 2 ("Chart"). It owns one price
// graph and feeds it the bars of one instrument and period from the data
// manager's chart task; shows "Loading..." until the first bars; hosts the
// scripts run on the chart (their name scope, run state and PRINT output);
// and offers its bars to the scripts of the screen's other charts as data
// stream REFID (2 to 50; 1: not shared).
//
// Locks: the view lock (bar delivery, painting, chart-type switches,
// parameter changes) is taken before the graph's object lock. Deliveries
// come by a blocking send from the data manager's thread and run here on
// the GUI thread; the series delivered is shared with its task, so nothing
// the view or a script reads is freed under it.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "chart/chart_data_source.h"
#include "chart/chart_host.h"
#include "chart/data_stream_switch.h"
#include "chart/price_graph.h"
#include "chart/ui/chart_painters.h"
#include "data/tasks/task_params.h"
#include "foundation/dealing_centre_site.h"
#include "platform/gdi/qt/qt_dc.h"
#include "platform/sync/event.h"
#include "platform/ui/program_messages.h"
#include "script/builtins_text.h"
#include "shell/ui/tooltip_ctrl_ex.h"
#include "shell/ui/velmora_view.h"
#include "strategy/gpp_chart_scope.h"

class StreamSlotTable;
class NewsStore;
namespace QueryResponse {
struct TRADES;
struct GTC;
}  // namespace QueryResponse
template <class T>
class Npp_Table;

// What the chart view asks of the program around it. Tests and the harness
// install their own; an empty function keeps the program's behaviour.
struct Gpp_ChartViewServices {
  // One rate subscription released and one added (0: none); the program's
  // own changes the counts without waiting, then publishes in the background.
  std::function<void(int release, int add)> rates;
  // Told of every request to the data manager: "attach", "reattach" or
  // "detach" and the key's kind.
  std::function<void(const char* what, int kind)> dataRequest;
  // The chart initialisation sheet of a new chart: edits the parameters
  // and the stream number in place; false when cancelled. Without one the
  // program's sheet (the data page) is run.
  std::function<bool(QWidget* parent, Npp_ChartParams& params, int& refid)> initSheet;
  // Told when the chart wants a frame drawn (once until it is drawn); it
  // calls the view's RunFrame when it chooses. Without one the frame comes
  // at the screen's next refresh.
  std::function<void(Gpp_ChartView& view)> frameWanted;
};
// Null restores the program's own.
void SetChartViewServices(const Gpp_ChartViewServices* services);

class Gpp_ChartView : public CVelmoraView, public Gpp_ChartHost, public Gpp_DataStreamHost {
  Q_OBJECT
 public:
  static constexpr int kType = 2;
  static constexpr Gpp_Cursor kCursorWait = 32514;
  // The chart's commands (window menu, keys).
  enum Command {
    kCmdZoomIn = 226,
    kCmdZoomOut = 227,
    kCmdZoomReset = 32970,
    kCmdPeriodFirst = 32859,  // ticks, 1, 5, 15, 30, 60, 240, 1440 minutes
    kCmdData = 32901,
    kCmdColorScheme = 32914,
    kCmdChartStyle = 32915,
    kCmdObjectsList = 32926,
    kCmdEditSelected = 32916,
    kCmdDeleteSelected = 32917,
    kCmdDeleteSelectedKey = 32886,
    kCmdDeleteLines = 32918,
    kCmdDeleteIndicators = 32919,
    kCmdDeleteTexts = 32925,
    kCmdDeleteAll = 32920,
    kCmdDeleteAllKey = 32881,
    kCmdHorizontalLine = 32904,
    kCmdVerticalLine = 32905,
    kCmdCustomLine = 32906,
    kCmdText = 32923,
    kCmdFiboRetracement = 32924,
    kCmdFiboArcs = 32927,
    kCmdFiboFan = 32928,
    kCmdTickPicker = 32922,
    kCmdGrid = 32921,
    kCmdPriceLine = 32909,
    kCmdRefresh = 32882,
    kCmdInsertIndicator = 32875,
    kCmdInsertStrategy = 32961,
    kCmdInsertStrategyKey = 57634,  // Ctrl+Insert and Ctrl+C
    kCmdIndicatorList = 32892,
    kCmdOptimizationReport = 32963,
    kCmdPerformanceReport = 32962,
    kCmdCrossHairs = 32891,
    kCmdNewsLine = 32941,
    kCmdTradeLines = 32984,
    kCmdPendingOrderLines = 32985,
    kCmdExportOmega = 32937,
    kCmdExportMetastock = 32938,
    kCmdSavePicture = 32992,
    kCmdPrint = 57607,
  };
  // The strategy optimiser's messages and a strategy order that changed the
  // chart (their parameters: platform/ui/program_messages.h).
  static constexpr platform::ui::UINT kOptimisationStarted = platform::ui::msg::kOptimisationStarted;
  static constexpr platform::ui::UINT kOptimisationEnded = platform::ui::msg::kOptimisationEnded;
  static constexpr platform::ui::UINT kOptimisationProgress = platform::ui::msg::kOptimisationProgress;
  static constexpr platform::ui::UINT kStrategyOrderDone = platform::ui::msg::kStrategyOrderDone;
  static constexpr platform::ui::UINT kStrategyHeldChanged = platform::ui::msg::kStrategyHeldChanged;
  // A script waits this long for another chart's first bars.
  static constexpr int kStreamWaitMs = 120000;

  Gpp_ChartView();
  ~Gpp_ChartView() override;

  // --- the view base ---
  int GetViewType() const override { return kType; }
  std::string GetViewName() const override { return "Chart"; }
  std::string GetTitle() const override;
  ViewTaskKey GetTaskKey() const override;
  void SaveXml(XML_Parser::Writer& writer) override;
  void LoadXml(const XML_Parser::Tag& view) override;
  void SetScreen(CScreen* screen) override;
  // The base toggle; the tip's window is made again for the window's new
  // place (same tool, same text).
  void ToggleFullScreen() override;
  void OnFrameDelete() override;
  void OnInitialUpdate() override;
  // A chart read before any list came opens now on the list's first
  // instrument, as LoadXml opens it with the list.
  void OnInstrumentsArrived() override;
  // The "Создание графика" sheet was cancelled: the pane keeps its view.
  bool InitialUpdateDeclined() const override { return m_declined; }
  platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wparam,
                                   platform::ui::LPARAM lparam) override;

  // --- the chart host ---
  std::int32_t instrument() const override { return m_params.m_instrument; }
  std::string instrumentName(std::int32_t instrument) const override;
  int precision() const override;
  double pipSize() const override;
  std::string title() const override { return CaptionText(); }
  void setChartType(int type, const Gpp_ChartTypeSettings* settings) override;
  // False, after a box saying why, for a box type while a strategy runs on
  // the chart.
  bool canSwitchChartType(int type) override;
  bool editProperties(int page) override { return ShowProperties(page); }
  void invalidate() override { InvalidateChart(); }
  void strategyChanged() override { UpdateCaption(); }
  platform::ui::WindowHandle window() const override { return Handle(); }
  // "экран «NAME»", with ", график K" when the screen holds several charts
  // (K counts them row by row, as the screen file keeps them).
  std::string placeText() const override;
  void OnScreenBuilt() override { NotePlace(); }
  void setCursor(Gpp_Cursor cursor) override;
  bool askYesNo(const std::string& caption, const std::string& text) override;
  std::string applicationTitle() const override;
  // Exported pictures carry the dealing centre's web address.
  std::string watermarkText() const override { return kDealingCentreSite; }

  // --- data streams ---
  script::EL_RunState& AttachDataStream(script::EL_RunState& state, int n) override;

  // --- what other parts call ---
  int GetInstrument() const { return m_params.m_instrument; }
  int GetPeriod() const { return m_params.m_period; }
  const Npp_ChartParams& Params() const { return m_params; }
  // Names no instrument and waits for an instrument list to open on.
  bool AwaitsInstrumentList() const { return m_awaitsList && m_params.m_instrument == 0; }
  int RefId() const { return m_refid; }
  // The picture below the caption changed: a frame is asked for, at most
  // one per refresh of the screen however many changes come before it
  // (from any thread). True.
  bool InvalidateChart();
  // The frame: the graph renders what changed since the last one and the
  // window repaints that area alone. A chart not shown waits until it is.
  void RunFrame();
  // "\r\n" and the text after the output so far (any thread).
  void AppendScriptOutput(const std::string& text);
  std::string GetScriptOutput() const;
  void ClearScriptOutput();
  // Told after each PRINT line (on the thread that printed), without the
  // output lock held; the output window installs it.
  void SetOutputListener(std::function<void()> listener);
  // Caption: title, instrument, two blanks and the period text, and the
  // strategy's name in brackets when the graph has one.
  void UpdateCaption();
  // New chart parameters: the old task is left, one for the new ones
  // joined; identical parameters change nothing.
  void ChangeParams(const Npp_ChartParams& params);
  // A new stream number; false when it is the current one. A number that
  // is taken or outside 2..50 leaves the chart unshared under it.
  bool SetStreamIndex(int index);
  // "Chart Properties" opened on `page` (-1: the page last left active):
  // the data page, and once there are bars the pages other parts add. OK
  // applies the stream number and the parameters; true after OK.
  bool ShowProperties(int page);
  int LastPropertiesPage() const { return m_lastPage; }
  // The bar delivery of the chart task (WM_USER+100).
  void OnBarsUpdate(std::shared_ptr<const Gpp_BarSeries> series);
  // The headlines, open trades and pending orders, while the graph shows
  // their lines (WM_USER+204, +210, +226).
  void OnNewsUpdate(const NewsStore& store);
  void OnTradesUpdate(const Npp_Table<QueryResponse::TRADES>& table);
  void OnGTCUpdate(const Npp_Table<QueryResponse::GTC>& table);

  Gpp_PriceGraph& Graph() { return *m_graph; }
  // The price chart's type (0 line, 1 bars, 2 candles, 3..6 box types).
  int ChartType() const;
  Gpp_ChartDataSource& DataSource() { return m_source; }
  const Gpp_ChartDataSource& DataSource() const { return m_source; }
  Gpp_ChartScope& ChartScope() { return m_chartScope; }
  script::EL_RunState& RunState() { return m_runState; }
  Gpp_ChartPainter& CurrentPainter() const { return *m_painter; }
  // The chart's tooltip: one tool around the mouse with the text of what
  // lies under it, tips of up to 640 pixels wide.
  ToolTipCtrlEx& ToolTip() { return m_tip; }
  Gpp_LoadingPainter& LoadingPainter() { return m_loadingPainter; }
  Gpp_OptimizationPainter& OptimizationPainter() { return m_optimizationPainter; }
  // Tells the chart's strategy to stop optimising (the strategy installs it).
  void SetOptimisationStopper(std::function<void()> stopper) { m_stopOptimisation = std::move(stopper); }
  // Shows the strategy's optimisation report (the strategy installs it).
  void SetOptimisationReport(std::function<void()> report) { m_showOptimisationReport = std::move(report); }
  void StopOptimisation() {
    if (m_stopOptimisation) m_stopOptimisation();
  }
  // Whether the first bars have come (other charts' scripts wait for it).
  bool HasData() const { return m_stream->firstBars.IsSet(); }
  // True while a failure box's Cancel keeps the view away from its task.
  bool DetachedByFailure() const { return m_failureDetached; }

  // The instrument's name and the short period text, without '/' and
  // blanks (EURUSD_1M): the base of the proposed file names.
  std::string GetFileBaseName() const;
  // The bars as an Omega or Metastock text file, and the picture, each
  // under a name the user chooses; a failure is shown.
  void ExportOmega() { ExportText(true); }
  void ExportMetastock() { ExportText(false); }
  void SavePicture();
  // The chart on one page of the printer the user chooses (black and white,
  // with the chart's title above it).
  void Print();

  // A user indicator or a trading strategy chosen, confirmed by its sheet
  // and placed on the chart; a script that does not load is shown. No
  // strategy goes on a box chart: the box of a refused type switch says so.
  void InsertIndicator();
  void InsertStrategy();
  // Whether the chart's strategy has an optimisation report to show.
  bool HasOptimisationReport();

  bool OnCommand(int id) override;
  // The chart's commands are live while it is the active view; the
  // timeframe button of its period and the cross-hair button (while it has
  // cross-hairs) are checked.
  bool OnUpdateCommand(int id, platform::qt::CommandState& state) override;
  // A wheel turn (positive: away from the user); with Shift it zooms.
  void Wheel(int delta, bool shift);

  // For the painters: the graph's picture over the area being painted.
  void PaintGraph(QPainter& painter);
  // What the chart's strategy holds in the account changed since its screen
  // was last saved: the screen is written again (as at a normal close), so
  // that a terminal killed keeps it. A burst of changes is written once.
  void SaveHeldChange();
  // Where the chart stands, noted on this thread for placeText.
  void NotePlace();
  bool GraphDoubleClick(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  // PRINT of the chart's scripts lands in the view's output.
  struct PrintSink : script::EL_PrintOutput {
    explicit PrintSink(Gpp_ChartView& view) : view(view) {}
    void AppendOutput(const std::string& line) override { view.AppendScriptOutput(line); }
    Gpp_ChartView& view;
  };

  StreamSlotTable* Slots() const;
  // Joins the chart task and the instrument's rates when the parameters
  // are valid.
  void JoinData();
  // The list's first instrument at one hour, for a chart whose screen named
  // none; false (the chart then awaits the list) when there is no list.
  bool OpenOnFirstInstrument();
  void NoteRequest(const char* what, int kind) const;
  void DetachLineKey(ViewTaskKey key);
  // Attaches the keys of the lines the graph has and, when asked, detaches
  // the others.
  void SyncLineKeys(bool news, bool trades, bool pending, bool detachAbsent);
  // A line toggled: its key follows.
  void ToggleLine(int command);
  void ChangeRates(int release, int add) const;
  // Runs `step` inside the Retry/Cancel failure box; Cancel leaves the
  // chart task until the parameters change. No exception leaves it.
  // The lines' updates (leavesChart false) only log Cancel: the chart's
  // data stay.
  void Guarded(const char* failure, const std::function<void()>& step, bool leavesChart = true);
  void SetPainter(Gpp_ChartPainter* painter);
  // The graph renders what changed into its canvas; the window is asked to
  // repaint that area. False when the canvas could not be had.
  bool RenderChanges();
  const platform::gdi::QImageDc* GraphCanvas();
  // The chart's items after the window menu's own (once).
  void BuildChartMenu();
  void SetPeriod(int period);
  // Line, bars or candles, when the view agrees.
  void SwitchType(int type);
  // The loading display's status line, shown at once.
  void ShowLoadingStatus(const std::string& text);
  void PrepareScope();
  // A worker thread's copy of this chart's scope for stream n, taken under
  // the view lock (the GUI thread replaces the scope's bars at every
  // delivery).
  Gpp_ChartScope& WorkerScopeCopy(int n);
  void ExportText(bool omega);
  // The chart's strategy, when one runs (is not kept dormant) on it.
  bool HasRunningStrategy();
  // The box of a strategy refused a box chart.
  void RefuseStrategyOnBoxChart();
  // After the Graph element was read: an indicator or a strategy whose
  // files did not load, or a strategy read onto a box chart (then kept from
  // running), is told of in the screen's start-up box.
  void CheckLoadedStrategy();
  // The chart left the box types: a strategy kept from the boxes may run.
  void WakeStrategyOffBoxes();

  Gpp_OptimizationPainter m_optimizationPainter{*this};
  Gpp_LoadingPainter m_loadingPainter{*this};
  Gpp_GraphPainter m_graphPainter{*this};
  Gpp_ChartPainter* m_painter = &m_loadingPainter;
  Npp_ChartParams m_params;
  int m_refid = 1;
  std::atomic<bool> m_busy{false};
  mutable std::mutex m_outputLock;
  std::string m_output;
  std::string m_place;  // under m_outputLock
  bool m_heldSaveDue = false;
  std::function<void()> m_outputListener;
  std::function<void()> m_stopOptimisation;
  std::function<void()> m_showOptimisationReport;
  // What a worker waiting for this chart's first bars holds: it outlives
  // the view, so closing the chart wakes the worker instead of leaving it
  // waiting on (and then reading) a view that is gone.
  struct StreamState {
    platform::sync::Event firstBars{true, false};
    std::mutex lock;   // held while a worker copies the chart's scope
    bool open = true;  // false once the view is going (under `lock`)
  };
  const std::shared_ptr<StreamState> m_stream = std::make_shared<StreamState>();
  Gpp_ChartDataSource m_source;
  Gpp_ChartScope m_chartScope;
  // Changes (under the view lock) whenever the scope's bars or reload mark
  // may have; m_serial tells views apart for the workers' copies.
  std::uint64_t m_scopeGeneration = 0;
  const std::uint64_t m_serial;
  PrintSink m_printSink{*this};
  Gpp_DataStreamSwitch m_streamSwitch{*this};
  script::EL_RunState m_runState;
  std::recursive_mutex m_viewLock;
  // False while the graph is being built (its type comes with it); from
  // then on a switch to or from a box type reloads the chart's scripts.
  bool m_chartTypeSet = false;
  bool m_declined = false;  // the new chart's parameters were never chosen
  bool m_awaitsList = false;  // read naming no instrument while no list was known
  int m_lastPage = 0;  // the sheet's page last left active
  bool m_chartMenuBuilt = false;
  bool m_failureDetached = false;
  bool m_subscribed = false;  // the instrument's rates are held
  std::int32_t m_subscribedInstrument = 0;
  std::unique_ptr<Gpp_PriceGraph> m_graph;
  // Frames: due once the picture changed, drawn at the next refresh of the
  // screen (m_frameTimer) or by the services' frame clock.
  QTimer m_frameTimer;
  QElapsedTimer m_sinceFrame;
  bool m_frameDue = true;
  bool m_frameAsked = false;
  QRect m_paintArea;  // the area of the paint under way
  // The device the graph renders for: the canvas is made to match it.
  std::unique_ptr<platform::gdi::QImageDc> m_device;
  ToolTipCtrlEx m_tip{this};
};

// How long a worker's script waits for another chart's first bars (tests;
// 0 restores the 120000 ms).
void Gpp_ChartViewSetStreamWait(int ms);

// Registers window type 2.
void RegisterChartView();
