// The trading strategy as a chart object and recalculation host: its chart
// constructors, the runs on the chart (recalculation, optimisation, live
// runs), the progress text and trade markers, the hit test and tooltip, and
// the property sheet.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "chart/chart_host.h"
#include "chart/drawing_context.h"
#include "chart/object_helpers.h"
#include "chart/price_graph.h"
#include "data/strategy_order_registry.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "foundation/xml/tag.h"
#include "platform/files/folder_case.h"
#include "platform/text/text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/program_messages.h"
#include "platform/ui/window_messages.h"
#include "script/el_library_file.h"
#include "script/el_parser.h"
#include "script/el_script.h"
#include "script/el_script_library.h"
#include "strategy/plot_drawer.h"
#include "strategy/script_host_ui.h"
#include "strategy/strategy_definition.h"
#include "strategy/strategy_report.h"
#include "strategy/trade_markers.h"
#include "strategy/trading_strategy.h"

using namespace script;
using platform::text::FormatC;

namespace {

std::atomic<StrategyOrderSink*> g_sink{nullptr};

// The optimiser's messages to the chart window.
using platform::ui::msg::kOptimisationEnded;
using platform::ui::msg::kOptimisationProgress;
using platform::ui::msg::kOptimisationStarted;

}  // namespace

StrategyOrderSink* Gpp_SetStrategyOrderSink(StrategyOrderSink* sink) { return g_sink.exchange(sink); }
StrategyOrderSink* Gpp_StrategyOrderSinkInstalled() { return g_sink.load(); }

// The strategy as the optimisation grid sees it: inputs bound on the
// strategy's signals, each pass a full run on the optimisation worker.
class TradingStrategy::Optimisation : public OptimisationTarget {
 public:
  Optimisation(TradingStrategy& strategy, const EL_RunState& state) : m_strategy(strategy), m_state(state) {}

  bool BindInput(const std::string& signal, const std::string& name, double value, bool write) override {
    StrategySignal* s = m_strategy.FindSignal(signal);
    if (!s || !s->Script() || !s->Script()->IsInput(name)) return false;
    s->Script()->Input(name)->SetExpression(std::make_unique<ELang_NumericLiteral>(value));
    s->Script()->SetCallsNeedBinding();
    if (write) s->InputTexts()[name] = FormatInputValue(value);
    return true;
  }
  bool BindInputText(const std::string& signal, const std::string& name, const std::string& text) override {
    StrategySignal* s = m_strategy.FindSignal(signal);
    if (!s || !s->Script()) return false;
    try {
      return EL_SetInputValue(text, name, *s->Script());
    } catch (...) {
      return false;  // a text that is no expression keeps the input as it is
    }
  }
  bool RunPass(ProfitSummary& summary) override {
    if (m_abandoned.load()) return false;
    m_strategy.RunFull(m_state);
    if (m_strategy.Failed() || m_abandoned.load() || !m_strategy.Book()) return false;
    const ProfitPair total = m_strategy.Book()->Summary();
    summary.money = total.money;
    summary.points = total.points;
    summary.events = static_cast<std::int32_t>(m_strategy.Book()->Events().size());
    return true;
  }
  void BeginPasses() override { m_strategy.m_drawing.suspendCreation(); }
  void EndPasses() override { m_strategy.m_drawing.resumeCreation(); }
  void SetOptimising(bool on) override { m_strategy.SetOptimising(on); }

  // The chart's data went away: no further pass and no final run.
  void Abandon() {
    m_abandoned = true;
    m_strategy.EL_ExecutionContext::RequestStop();
  }

 private:
  TradingStrategy& m_strategy;
  EL_RunState m_state;
  std::atomic<bool> m_abandoned{false};
};

TradingStrategy::TradingStrategy(std::string name)
    : Gpp_SystemObject(nullptr), m_name(platform::text::UpperCase(name)), m_loader(LoadCompiledSignal) {
  SetDebugAllowed(false);
  RegisterStrategyWords(*this);
}

TradingStrategy::~TradingStrategy() {
  // The workers call into this object until they have ended.
  stopOptimization();
  waitForOptimization();
  StopWorker();
  m_drawing.clear();
}

TradingStrategy::TradingStrategy(std::string name, Gpp_Graph* graph) : TradingStrategy(std::move(name)) {
  m_graph = graph;
  initialise();
  SetDebugAllowed(true);
}

TradingStrategy::TradingStrategy(Gpp_Graph* graph, const XML_Parser::Tag* element) : TradingStrategy(std::string()) {
  m_graph = graph;
  initialise();
  if (!element) throw EL_DeserializationError();
  ReadSettings(*element);
  if (m_name.empty()) throw EL_DeserializationError();
  bool loaded = false;
  try {
    loaded = LoadSignals();
  } catch (const EL_DeserializationError&) {
    // A signal loader that throws: as a file that does not load.
  }
  if (!loaded) {
    // The trader's settings are not dropped with the files: kept as read,
    // they come back whole once the files are there again.
    if (m_unloadedFile.empty()) m_unloadedFile = m_name + kStrategyFileExt;
    m_dormancy = Dormancy::NotLoaded;
    keepSignalsOf(*element);
    return;
  }
  if (const XML_Parser::Tag* signals = element->FindChild("Signals"))
    for (const auto& signal : m_signals) signal->ReadXML(*signals);
}

void TradingStrategy::setDormancy(Dormancy dormancy) {
  if (m_dormancy == Dormancy::NotLoaded || dormancy == Dormancy::NotLoaded) return;
  m_dormancy = dormancy;
}

std::string TradingStrategy::notLoadedText() const {
  if (m_dormancy != Dormancy::NotLoaded) return {};
  // Where the trader's own file is (or would be): the scripts folder.
  std::error_code ec;
  const std::optional<std::filesystem::path> found = platform::files::FindInFolder(EL_ScriptsFolder(), m_unloadedFile);
  const bool present = found && std::filesystem::exists(*found, ec);
  const std::string path = (found ? *found : EL_ScriptsFolder() / m_unloadedFile).string();
  const std::string problem =
      present ? FormatC(LocalizedText("файл %s повреждён", "the file %s is damaged").c_str(), path.c_str())
              : FormatC(LocalizedText("нет файла %s", "the file %s is missing").c_str(), path.c_str());
  return FormatC(LocalizedText("Стратегия %s не запущена: %s. Она остаётся на графике со своими настройками и "
                               "запустится, когда файл будет на месте, при следующем запуске терминала.",
                               "Strategy %s is not run: %s. It stays on the chart with its settings and runs "
                               "once the file is back, at the next start of the terminal.")
                     .c_str(),
                 m_name.c_str(), problem.c_str());
}

void TradingStrategy::initialise() {
  SetDebugAllowed(false);
  if (auto* graph = dynamic_cast<Gpp_PriceGraph*>(m_graph)) m_chartHost = graph->host();
  m_drawing.registerWords(this, *this, *this);
  if (m_graph) m_sink = Gpp_StrategyOrderSinkInstalled();
}

std::string TradingStrategy::displayName() { return LocalizedText("Торговая стратегия", "Trading Strategy"); }

const Gpp_BarSeries* TradingStrategy::mainSeries() const {
  const auto* graph = dynamic_cast<const Gpp_PriceGraph*>(m_graph);
  return graph && graph->dataSource() ? graph->dataSource()->series() : nullptr;
}

namespace {

// "EUR/USD M1", "GBP/USD H4", "USD/JPY D1": how the trader names a chart.
std::string ChartText(const std::string& symbol, int minutes) {
  std::string period;
  if (minutes <= 0) period = LocalizedText("тики", "ticks");
  else if (minutes % 10080 == 0) period = "W" + std::to_string(minutes / 10080);
  else if (minutes % 1440 == 0) period = "D" + std::to_string(minutes / 1440);
  else if (minutes % 60 == 0) period = "H" + std::to_string(minutes / 60);
  else period = "M" + std::to_string(minutes);
  return symbol.empty() ? period : symbol + " " + period;
}

}  // namespace

StrategyOrderRequest TradingStrategy::OwnerSink::Owned(const StrategyOrderRequest& request) const {
  StrategyOrderRequest owned = request;
  if (strategy.m_chartHost) owned.owner = strategy.m_chartHost->window();
  owned.chart = ChartText(strategy.m_scope.SymbolName(), strategy.m_scope.BarInterval());
  owned.parameters = strategy.parameters();
  owned.place = strategy.m_chartHost ? strategy.m_chartHost->placeText() : std::string();
  return owned;
}

int TradingStrategy::OwnerSink::SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) {
  return strategy.m_sink ? strategy.m_sink->SubmitStrategyOrder(Owned(request), automatic, closes) : 0;
}

void TradingStrategy::OwnerSink::TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                                                 std::function<std::string(int went, int waiting)> text,
                                                 std::function<std::string(int went, int of)> rest) {
  if (strategy.m_sink)
    strategy.m_sink->TellAfterOrders(Owned(request), ids, std::move(text), std::move(rest));
  else
    StrategyOrderSink::TellAfterOrders(Owned(request), ids, std::move(text), std::move(rest));
}

std::vector<int> TradingStrategy::OwnerSink::AdoptHeldTrades(const StrategyOrderRequest& request,
                                                             const std::vector<Gpp_HeldOrder>& kept) {
  return strategy.m_sink ? strategy.m_sink->AdoptHeldTrades(Owned(request), kept)
                         : StrategyOrderSink::AdoptHeldTrades(request, kept);
}

std::optional<Gpp_TradeProof> TradingStrategy::OwnerSink::HeldTradeOf(int orderId) {
  return strategy.m_sink ? strategy.m_sink->HeldTradeOf(orderId) : std::nullopt;
}

std::vector<Gpp_HeldOrder> TradingStrategy::OwnerSink::OrdersInFlight(const StrategyOrderRequest& request) {
  return strategy.m_sink ? strategy.m_sink->OrdersInFlight(Owned(request)) : std::vector<Gpp_HeldOrder>{};
}

std::int32_t TradingStrategy::OwnerSink::AccountNumber() {
  return strategy.m_sink ? strategy.m_sink->AccountNumber() : 0;
}

void TradingStrategy::noteParameters() {
  std::string values;
  for (const auto& signal : m_signals) {
    const auto& texts = signal->InputTexts();
    std::vector<std::string> names;
    if (signal->Script())
      names = signal->Script()->InputNames();
    else
      for (const auto& [name, text] : texts) names.push_back(name);
    for (const std::string& name : names)
      if (const auto it = texts.find(name); it != texts.end()) values += (values.empty() ? "" : ", ") + it->second;
  }
  std::lock_guard<std::mutex> guard(m_parametersLock);
  m_parameters = std::move(values);
}

std::string TradingStrategy::parameters() const {
  std::lock_guard<std::mutex> guard(m_parametersLock);
  return m_parameters;
}

// ---- runs

EL_RunState TradingStrategy::runStateFor(const EL_RunState& chart) {
  EL_RunState state = chart;
  if (dynamic_cast<Gpp_ChartScope*>(chart.m_chart)) state.m_chart = &m_scope;
  state.m_context = this;
  return state;
}

int TradingStrategy::PrepareRun(EL_RunState& state) {
  auto* chart = dynamic_cast<Gpp_ChartScope*>(state.m_chart);
  if (!chart) return 0;
  m_scope.SnapshotOf(*chart);
  return m_scope.Shift();
}

void TradingStrategy::PerformFullRun(EL_RunState& state) {
  // Updates passed over before this run are in its bars.
  m_updatePassedOver = false;
  EL_RunState own = runStateFor(state);
  // What the strategy holds is saved as it stands after the run, also one
  // that ended early (its trades then wait for the next run).
  struct Noted {
    TradingStrategy& strategy;
    ~Noted() { strategy.noteHeld(); }
  } noted{*this};
  FullRun(own);
  handOverHoldings();
}

void TradingStrategy::PerformIncrementalRun(EL_RunState& state) {
  EL_RunState own = runStateFor(state);
  // One update that completes several bars of a time period brings what
  // came while no data did (a line that was down, a server that hung, the
  // bars a reconnect's reply fills in): those bars are history by now,
  // computed without orders; the orders go only for the position the
  // strategy wants after the last of them. (A tick chart's bars are ticks,
  // several of which come in one update in the normal course.)
  const bool passedOver = m_updatePassedOver.exchange(false);
  const int completing = HasFullRun() && m_currentBar >= 0 ? own.BarCount() - (m_currentBar + 1) : 0;
  const bool timeBars = own.m_chart && own.m_chart->BarInterval() > 0;
  const bool catchUp = completing > 1 && timeBars && m_book && m_props.mode >= 1 && !Optimising();
  struct Noted {
    TradingStrategy& strategy;
    ~Noted() { strategy.noteHeld(); }
  } noted{*this};
  if (!catchUp) {
    closeSpare();
    IncrementalRun(own);
    return;
  }
  m_catchingUp = true;
  m_book->MarkCatchUp();
  try {
    IncrementalRun(own);
  } catch (...) {
    m_catchingUp = false;
    throw;
  }
  m_catchingUp = false;
  tellCaughtUp(completing, m_book->SettleCatchUp(Automatic()), passedOver);
}

void TradingStrategy::tellCaughtUp(int bars, const std::vector<int>& orders, bool recalculating) {
  const std::string when = recalculating ? LocalizedText("Пока стратегия пересчитывалась, закрылось баров: %d.",
                                                         "While the strategy was recalculated, %d bars closed.")
                                         : LocalizedText("Пока данные не поступали, закрылось баров: %d.",
                                                         "While no data came, %d bars closed.");
  const std::string format =
      when + LocalizedText(
                 " Они рассчитаны задним числом, без ордеров; чтобы привести счет к позиции стратегии, "
                 "отправлено ордеров: %d.",
                 " They were computed after the fact, without orders; orders sent to bring the account to "
                 "the strategy's position: %d.");
  const std::string waiting = LocalizedText(
      " Еще ордеров: %d — они ждут исхода предыдущего ордера стратегии; когда он станет известен, об их отправке "
      "будет сообщено.",
      " %d more orders wait for the outcome of the strategy's earlier order; whether they went is told once it is "
      "known.");
  const std::string rest =
      LocalizedText("Из ордеров, которые после пропущенных баров ждали исхода предыдущего ордера стратегии, "
                    "отправлено: %d из %d.",
                    "Of the orders that waited for the outcome of the strategy's earlier order after the bars "
                    "passed over, %d of %d were sent.");
  StrategyOrderRequest who = ordersRequest();
  // Told at once, without holding the update that brought the bars; what
  // order entry does not know yet is told when it does.
  m_ownerSink.TellAfterOrders(
      who, orders,
      [format, waiting, bars](int went, int held) {
        return FormatC(format.c_str(), bars, went) + (held > 0 ? FormatC(waiting.c_str(), held) : std::string());
      },
      [rest](int went, int of) { return FormatC(rest.c_str(), went, of); });
}

void TradingStrategy::OnFullRunEnded() {
  if (m_chartHost) m_chartHost->invalidate();
}

void TradingStrategy::postToChart(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) const {
  const platform::ui::WindowHandle window = m_chartHost ? m_chartHost->window() : platform::ui::kNoWindow;
  if (window != platform::ui::kNoWindow) platform::ui::PostMessage(window, message, wparam, lparam);
}

void TradingStrategy::bindInputTexts() {
  for (const auto& signal : m_signals) {
    if (!signal->Script()) continue;
    for (const auto& [name, text] : signal->InputTexts()) {
      if (ParamRange::Create(text)) continue;
      try {
        EL_SetInputValue(text, name, *signal->Script());
      } catch (...) {
        // A text that is no expression leaves the input's default.
      }
    }
  }
}

void TradingStrategy::Run(EL_RunState& state) {
  if (dormant() || Optimising() || IsRecalculating()) return;
  noteParameters();
  std::vector<InputText> texts;
  for (const auto& signal : m_signals)
    for (const auto& [name, text] : signal->InputTexts()) texts.push_back({signal->Name(), name, text});
  // A run under the debugger is one plain recalculation on this host's
  // worker, which the debugger can stop and wait for; a range keeps its
  // input's default there.
  const bool optimise = !state.m_hook && std::any_of(texts.begin(), texts.end(), [](const InputText& t) {
    return ParamRange::Create(t.text).has_value();
  });
  if (!optimise) {
    bindInputTexts();
    StartRecalc(state);
    return;
  }
  startOptimisation(state);
}

void TradingStrategy::startOptimisation(EL_RunState& state) {
  std::vector<InputText> texts;
  for (const auto& signal : m_signals)
    for (const auto& [name, text] : signal->InputTexts()) texts.push_back({signal->Name(), name, text});
  // The previous target serves its worker until that has ended.
  m_optimisation.Wait();
  m_optimisationTarget = std::make_unique<Optimisation>(*this, state);
  // The chart learns the pass count before the priority is asked for.
  int priority = 0;
  {
    OptimizationGrid preview;
    preview.Build(texts, *m_optimisationTarget);
    if (!preview.Empty()) {
      postToChart(kOptimisationStarted, static_cast<std::uintptr_t>(preview.PassCount()), 0);
      priority = OptimisationPriority(Gpp_ScriptHostUi().ChooseOptimisationPriority(1));
    }
  }
  OptimizationWorker::Notices notices;
  notices.progress = [this](std::int32_t done, const ProfitSummary& best) {
    postToChart(kOptimisationProgress, static_cast<std::uintptr_t>(done), platform::ui::msg::ProfitParam(best.money));
  };
  notices.ended = [this](bool completed) {
    if (m_chartHost) m_chartHost->invalidate();
    postToChart(kOptimisationEnded, completed ? 1 : 0, 0);
  };
  if (m_optimisation.Start(texts, *m_optimisationTarget, std::move(notices), priority) ==
      StrategyOptimisation::Begun::Plain)
    StartRecalc(state);
}

void TradingStrategy::stopOptimization() { m_optimisation.Stop(); }

void TradingStrategy::waitForOptimization() { m_optimisation.Wait(); }

void TradingStrategy::showOptimizationReport() {
  if (Optimising()) return;
  if (const OptimizationGrid* grid = m_optimisation.Grid()) Gpp_ScriptHostUi().ShowOptimizationReport(m_name, *grid);
}

void TradingStrategy::showPerformanceReport() {
  ScriptHostUi& ui = Gpp_ScriptHostUi();
  // Asked for while there is no result, the report says why instead.
  const auto noReport = [&](const char* russian, const char* english) {
    ui.ShowMessage(PerformanceReportCaption(), FormatC(LocalizedText(russian, english).c_str(), m_name.c_str()),
                   platform::ui::NoticeKind::Information);
  };
  if (m_dormancy == Dormancy::NotLoaded) {
    ui.ShowMessage(PerformanceReportCaption(), notLoadedText(), platform::ui::NoticeKind::Information);
    return;
  }
  if (Optimising()) {
    noReport("Идет оптимизация стратегии %s: отчет будет готов, когда она закончится.",
             "Strategy %s is being optimized: the report is ready when that ends.");
    return;
  }
  if (IsRecalculating()) {
    noReport("Идет пересчет стратегии %s: отчет будет готов, когда он закончится.",
             "Strategy %s is being recalculated: the report is ready when that ends.");
    return;
  }
  StrategyReportTable report;
  bool any = false;
  UnderRunLock([&] {
    if (const PositionBook* book = Book()) {
      WriteStrategyReport(*book, report);
      any = true;
    }
  });
  if (any)
    ui.ShowPerformanceReport(m_name, report);
  else
    noReport("Стратегия %s еще не пересчитывалась: отчета нет.",
             "Strategy %s has not been calculated: there is no report.");
}

void TradingStrategy::onDataUpdate(EL_RunState* state) {
  if (!state || dormant()) return;
  if (Optimising() || IsRecalculating()) {
    m_updatePassedOver = true;
    return;
  }
  RunIncremental(*state);
}

void TradingStrategy::onDataReload(EL_RunState* state) {
  if (!state || dormant() || !isIdle()) return;
  m_drawing.clear();
  Run(*state);
}

void TradingStrategy::onDataReset() {
  StopRun();
  // An optimisation ends on its own thread: no further pass, no final run,
  // its end message with 0. It is not waited for: the graph's lock is held
  // here and a pass in progress may wait for it.
  if (Optimising() && m_optimisationTarget) {
    m_optimisationTarget->Abandon();
    m_optimisation.Stop();
  }
}

void TradingStrategy::reloadSignals(EL_RunState& state) {
  // Without its files there is nothing to read again.
  if (m_dormancy == Dormancy::NotLoaded || !isIdle()) return;
  for (const auto& signal : m_signals) signal->Reload(m_loader);
  // Queued orders point into the scripts just replaced; the next run
  // queues its own.
  m_onClose.clear();
  m_atMarket.clear();
  m_queuedAtPrice.clear();
  m_activeAtPrice.clear();
  m_script = m_signals.empty() ? nullptr : m_signals.front()->Script();
  onDataReload(&state);
}

// ---- drawing, hit test and tooltip

std::string TradingStrategy::progressText() const {
  char text[256];
  std::snprintf(text, sizeof text, "%s %s...%2.0f%% %s", LocalizedText("Пересчитывается стратегия", "Recalculating strategy").c_str(),
                m_name.c_str(), std::min(Progress() + 1, 100.0), LocalizedText("", "done").c_str());
  return text;
}

void TradingStrategy::draw(Gpp_DrawingContext& dc) {
  m_background = dc.scheme()[Gpp_ColorScheme::Background];
  if (IsRecalculating()) {
    dc.selectLabelFont();
    dc.setTextMode(0x00FFFF, platform::gdi::OPAQUE, platform::gdi::TA_LEFT);
    dc.setBkColor(0);
    Gpp_DrawObjectLabel(dc, progressText());
    return;
  }
  if (Optimising() || Failed() || !m_book || m_book->Events().empty()) return;
  const Gpp_BarSeries* series = mainSeries();
  if (!series) return;
  Gpp_SavedDC saved(dc);
  TradeMarkerPainter painter(dc, m_colors, m_props,
                             [](int serial) { return Gpp_StrategyOrderRegistry::Global().isExecuted(serial); });
  painter.paint(*m_book, *series, RunShift(), isSelected());
}

bool TradingStrategy::hitTest(const Gpp_HitPoint& point) {
  if (IsRecalculating() || !m_book) return false;
  const auto& events = m_book->Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i]->MarkerRect().contains(point.x, point.y)) {
      m_selectedMarker = static_cast<int>(i);
      return true;
    }
  }
  m_selectedMarker = -1;
  return false;
}

std::string TradingStrategy::tooltipText() {
  if (!m_book || m_selectedMarker < 0 || m_selectedMarker >= static_cast<int>(m_book->Events().size())) return {};
  return m_book->Events()[static_cast<std::size_t>(m_selectedMarker)]->Text();
}

bool TradingStrategy::endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) {
  return m_graph ? m_graph->endDrag(hit, info) : false;
}

// ---- properties

bool TradingStrategy::editProperties(EL_RunState* state) {
  ScriptHostUi& ui = Gpp_ScriptHostUi();
  const std::string caption = LocalizedText("Свойства стратегии", "Strategy properties");
  if (Optimising()) {
    ui.ShowMessage(caption, LocalizedText("Нельзя редактировать при оптимизации", "Can't edit while optimizing"),
                   platform::ui::NoticeKind::Error);
    return false;
  }
  if (IsRecalculating()) {
    ui.ShowMessage(caption, LocalizedText("Нельзя редактировать при пересчете", "Can't edit while recalculting"),
                   platform::ui::NoticeKind::Error);
    return false;
  }
  if (m_dormancy == Dormancy::NotLoaded) {
    ui.ShowMessage(caption, notLoadedText(), platform::ui::NoticeKind::Error);
    return false;
  }
  const bool placing = DebugAllowed();
  StrategySheetRequest sheet;
  sheet.caption = m_name;
  sheet.props = m_props;
  sheet.colors = m_colors;
  sheet.background = m_background;
  sheet.isNew = DebugAllowed();
  for (const auto& signal : m_signals) sheet.strategySignals.push_back(signal.get());
  if (!ui.EditStrategy(sheet)) return false;
  m_props = sheet.props;
  m_colors = sheet.colors;
  if (DebugAllowed()) {
    if (sheet.debug) {
      if (state) {
        EL_RunState copy = *state;
        ui.RunDebugger(copy, *this);
      }
      return false;
    }
    SetDebugAllowed(false);
  }
  // A strategy being placed runs once its sheet is confirmed, changed or
  // not, and so does one a failed run switched off; a placed one runs again
  // when a run setting or an input changed.
  const bool changed = sheet.changed || sheet.inputsChanged;
  const bool wasOff = Failed();
  ClearFailed();
  if ((changed || placing || wasOff) && state) onDataReload(state);
  return !Failed();
}
