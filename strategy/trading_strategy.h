#pragma once
// A trading strategy: the execution context that runs an ordered set of
// trading signals over a chart, bar by bar, turns the orders they issue into
// fills (on close, at market, at a price, with spreads, pyramiding and the
// stop-loss / profit-target exits) and keeps the result in its position
// book. It registers the strategy words the signals call.
//
// On a chart it is also a chart object (class 12, "TradingStrategy": saved
// with the chart, drawn as trade markers, hit and selected through them) and
// the recalculation host that runs it: the back-test (or an optimisation)
// on its own worker, live runs on the thread that delivers the chart's
// updates. Only live runs send orders (through the order sink).
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "chart/graph_element.h"
#include "foundation/colorref.h"
#include "script/el_context.h"
#include "script/el_library_file.h"
#include "script/el_orders.h"
#include "script/el_script.h"
#include "script/script_run_target.h"
#include "strategy/drawing_exec_context.h"
#include "strategy/gpp_chart_scope.h"
#include "strategy/optimisation.h"
#include "strategy/position_book.h"
#include "strategy/strategy_settings.h"

// Finds a signal's compiled script by name; none when there is no such
// signal. The default reads NAME.stl from the scripts folder, else the
// system library's entry.
using StrategySignalLoader =
    std::function<std::unique_ptr<script::ELang_Script>(const std::string& name, script::EL_SignalInfo& info)>;
std::unique_ptr<script::ELang_Script> LoadCompiledSignal(const std::string& name, script::EL_SignalInfo& info);

namespace XML_Parser {
class Tag;
class Writer;
}  // namespace XML_Parser

// One signal of a strategy: its compiled script, its settings and the
// strategy's texts for its inputs (by input name).
class StrategySignal {
 public:
  explicit StrategySignal(std::string name);
  ~StrategySignal();

  // Loads the compiled script anew; with `keepSettings` the file's settings
  // replace the signal's. False when the loader finds nothing.
  bool Load(const StrategySignalLoader& loader, bool keepSettings);
  // The compiled script read again (the chart's refresh), the settings
  // kept. Each input keeps its text while the new script has it and the
  // text fits the input's type, else takes the new default; texts of
  // inputs the script lost go. False, the signal as it was, when the loader
  // finds nothing.
  bool Reload(const StrategySignalLoader& loader);
  // A script at hand (a tool that parsed the source itself).
  void SetScript(std::unique_ptr<script::ELang_Script> script);
  // Every input's text becomes the source text of its declared default.
  void TakeDefaultTexts();
  // A "Signal" element with the name and one "Param" per input text.
  void WriteXML(XML_Parser::Writer& writer) const;
  // From the "Signals" element: the texts of the signal element of this
  // name (whatever their tags); nothing changes without one. With a script
  // loaded, a text for no input of it, or one that does not fit its input
  // (a script changed since the chart was saved), leaves the default.
  void ReadXML(const XML_Parser::Tag& element);

  const std::string& Name() const { return m_name; }
  script::ELang_Script* Script() const { return m_script.get(); }
  std::map<std::string, std::string>& InputTexts() { return m_inputTexts; }
  const std::map<std::string, std::string>& InputTexts() const { return m_inputTexts; }
  script::EL_SignalInfo settings;

 private:
  std::unique_ptr<script::ELang_Script> m_script;
  std::string m_name;
  std::map<std::string, std::string> m_inputTexts;
};

// A queued order: the statement (owned by its signal's script) and the
// request it queued.
struct StrategyOrderEntry {
  script::ELang_TradeOrder* order;
  script::EL_OrderRequest request;
};

class Gpp_ChartHost;
class TradeMarkerPainter;

// What the strategy held or had in flight when its chart was saved (a
// "Trade" of the "Held" element): a trade and how much of the strategy's
// position it is, the lots a close in flight takes from it, or an opening
// order in flight.
using StrategyKeptTrade = Gpp_HeldOrder;

class TradingStrategy : public script::EL_ExecutionContext,
                        public script::EL_OrderHost,
                        public Gpp_SystemObject,
                        public script::ScriptRunTarget {
 public:
  static constexpr std::int32_t kClassId = 12;

  // The name is kept in upper case. Off any chart (back-tests, tools).
  explicit TradingStrategy(std::string name = {});
  // A new strategy placed on a chart: debugging allowed until its
  // properties are first confirmed; the caller loads its signals.
  TradingStrategy(std::string name, Gpp_Graph* graph);
  // From a saved chart's "TradingStrategy" element: settings, signals of
  // its definition and their input texts. When the definition or one of
  // its signals cannot be loaded the strategy is kept not run
  // (Dormancy::NotLoaded) with the element's settings and texts, so the
  // chart writes them back until the trader removes it.
  // EL_DeserializationError only for an element that names no strategy.
  TradingStrategy(Gpp_Graph* graph, const XML_Parser::Tag* element);
  // Stops a run in progress and an optimisation, then the bases go.
  ~TradingStrategy() override;

  std::string Name() const override { return m_name; }

  // ---- settings as the chart saves them: "name", "Props", "Colors",
  // "Signals" (each signal's input texts), and "Held" (what it holds or may
  // hold in the account, and the account, when it holds anything)
  void WriteAttributes(XML_Parser::Writer& writer) const;
  // Defaults for a missing element or value; signals keep their texts when
  // the element has none for them. Held trades that do not read whole are
  // left out, told at the next run.
  void ReadSettings(const XML_Parser::Tag& element);
  // The records read from the "Held" element for this account (or while no
  // account is known) and not yet handed to order entry (which binds them
  // at the first run).
  std::vector<StrategyKeptTrade> KeptTrades() const;
  // At most this many records of the "Held" element are read: a strategy
  // holds a few trades, and binding them again costs a read of each.
  static constexpr std::size_t kHeldMax = 10000;
  // Whether what the chart would save in "Held" now differs from what it
  // last saved (or read): a screen that holds the strategy is written again
  // then, so that a terminal killed keeps what a normal close keeps.
  bool HeldChangedSinceSaved() const;

  // ---- signals
  // The signals of the strategy's definition (NAME.qvs), each loaded with
  // its file's settings and its inputs' default texts, in order. False when
  // there is no definition or a signal does not load (those loaded before
  // it stay); UnloadedFile() then names the file.
  bool LoadSignals();
  // The file (NAME.qvs or SIGNAL.stl) the last LoadSignals could not read;
  // empty after one that loaded.
  const std::string& UnloadedFile() const { return m_unloadedFile; }
  void AddSignal(std::unique_ptr<StrategySignal> signal);
  const std::vector<std::unique_ptr<StrategySignal>>& Signals() const { return m_signals; }
  StrategySignal* FindSignal(const std::string& name) const;
  // Where signals (and CALL_SIGNAL) find compiled scripts.
  void SetSignalLoader(StrategySignalLoader loader) { m_loader = std::move(loader); }
  const StrategySignalLoader& SignalLoader() const { return m_loader; }

  // ---- settings
  StrategyProps& Props() { return m_props; }
  const StrategyProps& Props() const { return m_props; }
  StrategyColors& Colors() { return m_colors; }
  const StrategyColors& Colors() const { return m_colors; }
  // LotFactor = lot units x the profit conversion rate (1 without a rate).
  void SetLotUnits(double units) { m_lotUnits = units; }
  void SetConversionRate(double rate) { m_rate = rate; }
  double LotFactor() const { return m_lotUnits * m_rate; }
  void SetOptimising(bool on) { m_optimising.store(on); }
  bool Optimising() const { return m_optimising.load(); }
  // Where live fills send orders (none: nothing is sent). A chart's
  // strategy takes the installed one (Gpp_SetStrategyOrderSink).
  void SetOrderSink(StrategyOrderSink* sink) { m_sink = sink; }
  StrategyOrderSink* OrderSink() const { return m_sink; }

  // ---- stops (SETPROFITTARGET, SETSTOPLOSS, SETSTOPPOSITION, SETSTOPCONTRACT)
  void SetProfitTarget(double amount) { m_profitTarget = amount; }
  void SetStopLoss(double amount) { m_stopLoss = -amount; }
  void SetPerPositionStops(bool on) { m_perPosition = on; }
  double ProfitTarget() const { return m_profitTarget; }
  double StopLoss() const { return m_stopLoss; }  // negative when on
  bool PerPositionStops() const { return m_perPosition; }

  // ---- state of the last run
  // Null before the first run.
  PositionBook* Book() const { return m_book.get(); }
  const std::vector<StrategyOrderEntry>& OnCloseOrders() const { return m_onClose; }
  const std::vector<StrategyOrderEntry>& AtMarketOrders() const { return m_atMarket; }
  const std::vector<StrategyOrderEntry>& QueuedAtPriceOrders() const { return m_queuedAtPrice; }
  const std::vector<StrategyOrderEntry>& ActiveAtPriceOrders() const { return m_activeAtPrice; }

  // The pip size of the chart's instrument.
  static double PointSize(const script::EL_RunState& state);
  double BigPointValue(const script::EL_RunState& state) const { return PointSize(state) * m_rate; }
  double BuyPrice(const script::EL_RunState& state, double price) const;
  double SellPrice(const script::EL_RunState& state, double price) const;

  // ---- the execution context
  // Every signal once: one that fails on this bar does not keep the later
  // ones from their bar (the first failure is passed on afterwards).
  void ExecuteProgram(script::EL_RunState& state) override;
  void BeginRun(script::EL_RunState& state) override;
  void Reset(script::EL_RunState& state) override;
  void SetLiveMode(script::EL_RunState& state) override;
  void OnBarOpen(script::EL_RunState& state, bool complete) override;
  void OnBarClose(script::EL_RunState& state) override;
  void OnBarPrices(script::EL_RunState& state, bool complete) override;
  script::EL_OrderHost* OrderHost() override { return this; }
  void RequestStop() override { EL_ExecutionContext::RequestStop(); }

  // ---- the chart object
  bool hitTest(const Gpp_HitPoint& point) override;
  bool editProperties(EL_RunState* runState) override;
  std::string tooltipText() override;
  Gpp_Cursor cursor() override { return 447; }
  bool endDrag(Gpp_GraphElement* hit, const Gpp_DragInfo& info) override;
  void onDependentDestroyed(Gpp_GraphObject* object) override { m_drawing.onObjectDestroyed(object); }
  void draw(Gpp_DrawingContext& dc) override;
  // A live run on the calling thread; nothing while recalculating or
  // optimising (the update is dropped).
  void onDataUpdate(EL_RunState* runState) override;
  // Only when idle: what the scripts drew goes, then a recalculation (or
  // an optimisation when an input holds a range).
  void onDataReload(EL_RunState* runState) override;
  // Stops the recalculation and waits for it; an optimisation is asked to
  // stop and ends on its own (never waited for here, under the graph lock).
  void onDataReset() override;
  bool isDeletable() override { return isIdle(); }
  std::int32_t classId() override { return kClassId; }
  std::string displayName() override;
  std::string descriptionText() override { return m_name; }
  std::string classKey() override { return "TradingStrategy"; }
  void writeAttributes(XML_Parser::Writer& writer) override { WriteAttributes(writer); }

  // ---- not run
  // Why a strategy on a chart is kept without running: its files could not
  // be read when the chart was loaded, or the chart was loaded as a box
  // chart (its back-test would run on the boxes). Such a strategy is idle,
  // draws nothing, ignores data and refresh, and is saved with what it was
  // loaded with.
  enum class Dormancy { None, NotLoaded, BoxChart };
  Dormancy dormancy() const { return m_dormancy; }
  bool dormant() const { return m_dormancy != Dormancy::None; }
  // BoxChart for a strategy the chart keeps from running, None when it may
  // run again (the chart left the box type). A strategy whose files did not
  // load stays NotLoaded.
  void setDormancy(Dormancy dormancy);
  // For a strategy whose files did not load, the trader's words: which
  // strategy, which file (its path), missing or damaged, and that its
  // settings stay on the chart.
  std::string notLoadedText() const;

  // ---- runs on the chart
  // A recalculation, or an optimisation when some input text is a range;
  // nothing while the strategy is dormant.
  void Run(script::EL_RunState& state) override;
  // Neither recalculating nor optimising.
  bool isIdle() const { return !Optimising() && !IsRecalculating(); }
  // The chart's refresh: every signal's script loaded again
  // (StrategySignal::Reload: the input texts stay where they still fit),
  // then a data reload. Only when idle.
  void reloadSignals(script::EL_RunState& state);
  // The optimisation's passes end after the one in progress.
  void stopOptimization();
  // The report of the last optimisation, when there was one.
  void showOptimizationReport();
  // The performance report of the last run, over a copy of its trades taken
  // now; nothing while a full run or an optimisation is under way.
  void showPerformanceReport();
  // Waits until an optimisation's worker has ended.
  void waitForOptimization();
  // The grid of the last optimisation (null after a plain recalculation).
  const OptimizationGrid* optimizationGrid() const { return m_optimisation.Grid(); }
  // While recalculating: "Пересчитывается стратегия NAME...P% ".
  std::string progressText() const;
  int selectedMarker() const { return m_selectedMarker; }
  Gpp_DrawingExecContext& drawing() { return m_drawing; }
  // The chart's main series (none off a price graph or before bars came).
  const Gpp_BarSeries* mainSeries() const;

  // ---- what order statements call
  void AddOnCloseOrder(script::ELang_TradeOrder& order, script::EL_OrderRequest request) override;
  void AddAtMarketOrder(script::ELang_TradeOrder& order, script::EL_OrderRequest request) override;
  void AddAtPriceOrder(script::ELang_TradeOrder& order, script::EL_OrderRequest request) override;
  std::optional<int> FindSignalEntry(const std::string& signal, const std::string& entry) override;
  bool Buy(script::EL_RunState& state, const std::string& signal, const std::string& entry, double price,
           int quantity) override;
  bool Sell(script::EL_RunState& state, const std::string& signal, const std::string& entry, double price,
            int quantity) override;
  bool ExitLong(script::EL_RunState& state, const std::string& signal, const std::string& label,
                const std::string& fromEntry, double price, int quantity) override;
  bool ExitShort(script::EL_RunState& state, const std::string& signal, const std::string& label,
                 const std::string& fromEntry, double price, int quantity) override;

 protected:
  // ---- the recalculation host
  int PrepareRun(script::EL_RunState& state) override;
  void PerformFullRun(script::EL_RunState& state) override;
  void PerformIncrementalRun(script::EL_RunState& state) override;
  std::string HostName() const override { return m_name; }
  void OnFullRunEnded() override;

 private:
  class Optimisation;
  void initialise();
  // A strategy whose files did not load keeps the signals the element
  // names, in its order, each with every text saved for it.
  void keepSignalsOf(const XML_Parser::Tag& element);
  // The strategy's run state: this context on its own chart scope.
  script::EL_RunState runStateFor(const script::EL_RunState& chart);
  // Every input text that is a value bound to its signal's input.
  void bindInputTexts();
  void startOptimisation(script::EL_RunState& state);
  void postToChart(unsigned message, std::uintptr_t wparam, std::intptr_t lparam) const;
  bool Enter(script::EL_RunState& state, bool isLong, const std::string& signal, const std::string& entry,
             double price, int quantity);
  bool Leave(script::EL_RunState& state, bool isLong, const std::string& signal, const std::string& label,
             const std::string& fromEntry, double price, int quantity);
  void PromoteAtPriceOrders(script::EL_RunState& state);
  void TestActiveOrders(script::EL_RunState& state, double low, double high);
  void CheckStops(script::EL_RunState& state, double low, double high);
  // The range's ends ordered by open profit (a: the worse); true for a
  // single price.
  bool RangeProfit(double& a, double& b, double& pa, double& pb);
  void StopExit(script::EL_RunState& state, const char* label, double price);
  bool Live() const;
  // After an update that completed several bars: the trader told that they
  // were computed without orders, and how many orders set the position;
  // `recalculating` when they closed while the strategy was recalculated
  // rather than while no data came.
  void tellCaughtUp(int bars, const std::vector<int>& orders, bool recalculating);
  // The input values of every signal in their declared order ("5, 20"),
  // taken as each run starts: what the order notices name the strategy by
  // beside its name.
  void noteParameters();
  std::string parameters() const;
  bool Automatic() const { return m_props.mode == 2; }
  void RegisterWords();

  // ---- what the strategy holds in the account (strategy_holdings.cpp)
  // It outlives its book: a full run's new book takes over the trades the
  // one before held (and, at the first run, those kept with the chart), and
  // a live run closes what its position no longer holds. The chart saves
  // what it holds at the end of the last run.
  void readHeld(const XML_Parser::Tag& element);
  void writeHeld(XML_Parser::Writer& writer) const;
  // What "Held" holds now: the kept records not taken yet (each under the
  // account it was written for), the book's trades as order entry proves
  // them, and what order entry has in flight for the strategy: its opening
  // orders with all they may open whether or not the book still holds them
  // (no exit of them can have gone before their answer), the trades of its
  // closes until those are proven, the trades its closes left open.
  struct HeldNow {
    std::int32_t account = 0;
    std::vector<StrategyKeptTrade> mine;
    std::map<std::int32_t, std::vector<StrategyKeptTrade>> others;  // kept for other accounts
  };
  HeldNow heldNow() const;
  // Before a full run's book replaces the last one.
  void carryHoldings();
  // After a full run: the new book takes over what the strategy holds.
  void handOverHoldings();
  // A live run: the trades the position no longer holds are closed, told.
  void closeSpare();
  // What the chart saves, taken at the end of each run; the chart window
  // is told when it changed.
  void noteHeld();
  // The chart window hears that what the strategy holds may have changed.
  void tellHeldChanged() const;
  StrategyOrderRequest ordersRequest() const;

  std::string m_name;
  StrategyColors m_colors;
  StrategyProps m_props;
  std::unique_ptr<PositionBook> m_book;
  std::atomic<bool> m_optimising{false};
  std::vector<StrategyOrderEntry> m_onClose;
  std::vector<StrategyOrderEntry> m_atMarket;
  std::vector<StrategyOrderEntry> m_queuedAtPrice;
  std::vector<StrategyOrderEntry> m_activeAtPrice;
  double m_profitTarget = 0;
  double m_stopLoss = 0;
  std::vector<std::unique_ptr<StrategySignal>> m_signals;
  std::string m_unloadedFile;
  Dormancy m_dormancy = Dormancy::None;
  bool m_perPosition = true;
  double m_lotUnits = 1;
  double m_rate = 1;
  StrategySignalLoader m_loader;
  StrategyOrderSink* m_sink = nullptr;
  // An incremental run is computing bars that completed while no data came:
  // its fills send no orders.
  bool m_catchingUp = false;
  // A data update came while a recalculation or an optimisation ran and was
  // passed over: the bars it brought are caught up by the next update.
  std::atomic<bool> m_updatePassedOver{false};
  mutable std::mutex m_parametersLock;  // the runs read them, a new run writes them
  std::string m_parameters;
  // Trades held by the last book, waiting for the next one (a full run
  // between the two, or one that failed).
  std::vector<PositionBook::Held> m_carried;
  // Read with the chart, not yet bound by order entry, by the account they
  // were written for (0: none named); and what of the "Held" element did
  // not read, to be told.
  std::map<std::int32_t, std::vector<StrategyKeptTrade>> m_kept;
  std::vector<std::string> m_keptDamage;
  // The account the kept records of other accounts were told for.
  std::int32_t m_foreignToldFor = 0;
  // What the strategy holds as of its last run, for the chart to save
  // (runs write it, the user-interface thread reads it).
  mutable std::mutex m_heldLock;
  std::vector<PositionBook::Held> m_heldNoted;
  std::map<std::int32_t, std::vector<StrategyKeptTrade>> m_keptNoted;
  // What "Held" held when the chart was last saved or read.
  mutable HeldNow m_heldSaved;

  // ---- on a chart
  // Live orders carry the chart window as their owner.
  struct OwnerSink : StrategyOrderSink {
    explicit OwnerSink(TradingStrategy& s) : strategy(s) {}
    int SubmitStrategyOrder(const StrategyOrderRequest& request, bool automatic, int closes) override;
    void TellAfterOrders(const StrategyOrderRequest& request, const std::vector<int>& ids,
                         std::function<std::string(int went, int waiting)> text,
                         std::function<std::string(int went, int of)> rest) override;
    std::vector<int> AdoptHeldTrades(const StrategyOrderRequest& request,
                                     const std::vector<Gpp_HeldOrder>& kept) override;
    std::optional<Gpp_TradeProof> HeldTradeOf(int orderId) override;
    std::vector<Gpp_HeldOrder> OrdersInFlight(const StrategyOrderRequest& request) override;
    std::int32_t AccountNumber() override;
    // The request with the strategy's chart window, chart and inputs.
    StrategyOrderRequest Owned(const StrategyOrderRequest& request) const;
    TradingStrategy& strategy;
  };
  OwnerSink m_ownerSink{*this};
  Gpp_ChartHost* m_chartHost = nullptr;
  Gpp_ChartScope m_scope;
  Gpp_DrawingExecContext m_drawing;
  COLORREF m_background = 0xFFFFFF;
  int m_selectedMarker = -1;
  std::unique_ptr<Optimisation> m_optimisationTarget;
  StrategyOptimisation m_optimisation;
};

// The order sink strategies placed on charts take (order entry installs
// it; none: live fills send nothing). Returns the previous one.
StrategyOrderSink* Gpp_SetStrategyOrderSink(StrategyOrderSink* sink);
StrategyOrderSink* Gpp_StrategyOrderSinkInstalled();

// Registers the seventeen strategy words of `strategy` in its word scope.
void RegisterStrategyWords(TradingStrategy& strategy);
