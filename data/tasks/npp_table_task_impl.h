#pragma once
// Npp_TableTaskImpl<T>: the tasks that fetch their table once and then only
// when told to (a server event, a reconnect, a refresh command). Rates
// messages reach them through onFreshRates while they hold a table, where
// the rate-dependent columns are recomputed; trailLevel and positionProfit
// are the two calculations those recomputations share.
#include "data/tasks/npp_scheduler_task_impl.h"

namespace npp_trading {

// The trailing level of a stop (or entry) after a new rate: a buy's level
// only rises to rate - trail x pips, a sell's only falls to
// rate + trail x pips (pips: the instrument's pip size). Comparisons with a
// NaN leave the level unchanged.
double TrailLevel(int instrumentId, int side, double trail, double rate, double level);

// lots x the instrument's units x (close - open), signed by the side,
// converted through the ask of the instrument's profit-conversion
// instrument when it has one (divided when its profit is inverted). When
// that instrument has no tick in `rates`, `profit` keeps its old value.
// The result is stored in `profit` and returned.
double PositionProfit(double& profit, int instrumentId, int side, int lots, double openRate, double closeRate,
                      const Npp_Table<QueryResponse::TICK>& rates);

}  // namespace npp_trading

template <class T, class Query = typename Npp_TaskQueryOf<T>::type>
class Npp_TableTaskImpl : public Npp_SchedulerTaskImpl<T, Query> {
  using Base = Npp_SchedulerTaskImpl<T, Query>;

 public:
  using typename Base::Table;
  using TickTable = SchedulerTask::TickTable;

  Npp_TableTaskImpl() : Base(0, true) {}

  // Run once, then only when forced.
  bool isDue() const override { return this->executionCount() == 0 || this->isForced(); }
  void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) override {
    if (this->currentTable()) onFreshRates(newTicks, allRates);
  }
  // Each rates message recomputes the table; the windows get it once per
  // pass, so that a fast stream is not held up by a window repainting after
  // every message of a pass.
  void notifyRatesPassEnd() override {
    if (!m_freshForViews) return;
    m_freshForViews = false;
    if (const auto* table = this->currentTable()) this->sendToViews(table);
  }
  void onReconnected() override { this->refresh(); }

  // The ticks of a rates message and the cumulative rates of every
  // instrument; called only while the task holds a table.
  virtual void onFreshRates(const TickTable* newTicks, const TickTable* allRates) {}

 protected:
  // The table changed with the rates: the windows get it at the pass's end.
  void markFreshForViews() { m_freshForViews = true; }
  static double trailLevel(int instrumentId, int side, double trail, double rate, double level) {
    return npp_trading::TrailLevel(instrumentId, side, trail, rate, level);
  }
  static double positionProfit(double& profit, int instrumentId, int side, int lots, double openRate,
                               double closeRate, const TickTable& rates) {
    return npp_trading::PositionProfit(profit, instrumentId, side, lots, openRate, closeRate, rates);
  }

 private:
  bool m_freshForViews = false;
};
