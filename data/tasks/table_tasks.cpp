/*
 * Keeps the open trades, pending orders, account state, orders history and position review tables,
 * each loaded from a cache file when its task is made and saved when it goes. Apart from the
 * orders history, they are also recalculated here between server replies: a rates message rewrites
 * rows of the current table in place, and the table is then marked fresh for its views. Trades,
 * orders and positions look for their instrument among the message's ticks, while the account
 * state adds up the profits that the trades task has stored.
 */
#include "data/tasks/table_tasks.h"

#include "data/client_data.h"
#include "data/data_manager.h"
#include "data/tasks/table_task_dates.h"

namespace {

using QueryResponse::TICK;

// The instrument, then its profit-conversion instrument when it has one.
void WithConversion(int instrumentId, std::vector<int>& ids) {
  ids.push_back(instrumentId);
  const auto instrument = ClientData::instance().Instruments().GetById(instrumentId);
  // An m_idPL of 0 stands for no conversion instrument; an instrument missing from the list
  // contributes only its own id.
  if (instrument && instrument->m_idPL != 0) ids.push_back(instrument->m_idPL);
}

int UnitsPerLot(int instrumentId) {
  const auto instrument = ClientData::instance().Instruments().GetById(instrumentId);
  // Gives 0 for an unknown instrument, so a caller has to test the result before dividing by it.
  return instrument ? instrument->m_imm : 0;
}

double MarginOf(int instrumentId) {
  const auto instrument = ClientData::instance().Instruments().GetById(instrumentId);
  return instrument ? instrument->m_margin : 0;
}

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The search from the end must succeed, as a non-blank character was found above. For " BUY "
  // first is 1 and the last match is 3, so 3 characters are taken.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// The result points into ticks, so it is good only while that table stays alive and unchanged; it
// is null when the message has no tick for the instrument.
const TICK* LatestTickOf(const SchedulerTask::TickTable& ticks, int instrumentId) {
  const TICK* latest = nullptr;
  for (const TICK& tick : ticks)
    if (tick.InstrumentId == instrumentId) latest = &tick;  // a later tick of the message wins
  return latest;
}

// --- open trades ---

TradesTask::TradesTask(const Npp_TradesParam& params) : Npp_RateSubscriber(static_cast<const SchedulerTask&>(*this)), m_params(params) {
  loadCache(kCacheFile);
}

TradesTask::~TradesTask() { saveCache(kCacheFile); }

void TradesTask::sendToView(WindowHandle view, const Table* table, bool first) {
  view_msg::SendTable(view, view_msg::kTrades, first, table);
}

void TradesTask::ratesOf(int instrumentId, std::vector<int>& ids) const { WithConversion(instrumentId, ids); }

void TradesTask::onFreshRates(const TickTable* newTicks, const TickTable* allRates) {
  Table* trades = currentTable();
  if (!trades || !newTicks || !allRates) return;
  bool fresh = false;
  for (std::uint32_t i = 0; i < trades->size(); ++i) {
    QueryResponse::TRADES& trade = trades->at(i);
    const TICK* tick = LatestTickOf(*newTicks, trade.INSTRUMENT);
    // A trade whose instrument did not tick in this message keeps its stored values.
    if (!tick) continue;
    fresh = true;
    // A position is valued at the price that would close it: a buy (SIDE not 0) at the bid, a sell
    // at the ask. With 1.2000 bid and 1.2002 ask, a buy gets 1.2000.
    const double rate = trade.SIDE != 0 ? tick->Bid : tick->Ask;
    trade.CLOSERATE = rate;
    positionProfit(trade.PL, trade.INSTRUMENT, trade.SIDE, trade.LOTS, trade.OPENRATE, rate, *allRates);
    if (trade.STATUS == 1 && trade.TRAIL == 2)
      trade.PEAK = trailLevel(trade.INSTRUMENT, trade.SIDE, trade.STOP, rate, trade.PEAK);
  }
  if (fresh) markFreshForViews();
}

// --- pending orders ---

GTCOrdersTask::GTCOrdersTask(const Npp_GTCOrdersParam& params) : Npp_RateSubscriber(static_cast<const SchedulerTask&>(*this)), m_params(params) {
  loadCache(kCacheFile);
}

GTCOrdersTask::~GTCOrdersTask() {
  // The cache is written from the current table, so this comes before the table is released.
  saveCache(kCacheFile);
  releaseTable();
}

void GTCOrdersTask::sendToView(WindowHandle view, const Table* table, bool first) {
  view_msg::SendTable(view, view_msg::kPendingOrders, first, table);
}

void GTCOrdersTask::onFreshRates(const TickTable* newTicks, const TickTable*) {
  Table* orders = currentTable();
  if (!orders || !newTicks) return;
  bool changed = false;
  for (std::uint32_t i = 0; i < orders->size(); ++i) {
    QueryResponse::GTC& order = orders->at(i);
    // TRAIL is tested by its lowest bit: 1 and 3 pass, 0 and 2 do not.
    if (order.STATUS.empty() || order.STATUS[0] != 'A' || (order.TRAIL & 1) == 0) continue;
    const TICK* tick = LatestTickOf(*newTicks, order.INSTRUMENT);
    if (!tick) continue;
    // The reverse of an open trade: an entry order opens a position, so a buy looks at the ask and
    // a sell at the bid.
    const double rate = order.SIDE != 0 ? tick->Ask : tick->Bid;
    // An entry order trails the other way: a buy's level only falls, a
    // sell's only rises.
    const double peak = trailLevel(order.INSTRUMENT, order.SIDE != 0 ? 0 : 1, order.PRICE, rate, order.PEAK);
    // Compared before the new level is stored, so the views are marked only when some order's
    // level really moved, not on every tick.
    if (peak != order.PEAK) changed = true;
    order.PEAK = peak;
  }
  if (changed) markFreshForViews();
}

// --- account state ---

AccountStateTask::AccountStateTask(const Npp_AccountStatParam& params)
    : m_params(params), m_cacheFile(PeriodCacheFileName("ACCOUNT", params.filter().Period())) {
  AddPeriodParams(query(), m_params.filter().Period());
  loadCache(m_cacheFile);
}

AccountStateTask::~AccountStateTask() { saveCache(m_cacheFile); }

bool AccountStateTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_AccountStatParam>(task_kind::kAccount);
  return other && m_params.sameDatePeriod(*other);
}

void AccountStateTask::sendToView(WindowHandle view, const Table* table, bool first) {
  view_msg::SendTable(view, view_msg::kAccountState, first, table);
}

// The ticks themselves are not used. The totals rest on the PL values TradesTask last stored, so
// they include this message only if that task has already handled it.
void AccountStateTask::onFreshRates(const TickTable*, const TickTable*) {
  const TradesTask* tradesTask = owner() ? owner()->GetTradesTask() : nullptr;
  const auto* trades = tradesTask ? tradesTask->currentTable() : nullptr;
  Table* accounts = currentTable();
  // A missing trades table leaves the accounts as they are, whereas an empty one goes on and sets
  // profit and used margin to 0.
  if (!trades || !accounts) return;
  double totalPL = 0, usedMargin = 0;
  for (const QueryResponse::TRADES& trade : *trades) {
    totalPL += trade.PL;
    // An instrument missing from the list has margin 0, so its trade counts in the profit but not
    // in the used margin.
    usedMargin += trade.LOTS * MarginOf(trade.INSTRUMENT);
  }
  for (std::uint32_t i = 0; i < accounts->size(); ++i) {
    QueryResponse::ACCOUNT_STATE& account = accounts->at(i);
    const double equity = account.CURRBALANCE + totalPL;
    if (account.DEBT > 0) {
      // With equity 1200, DEBT 400 and PRIZE 50, rest is 350, CLUBFUNDS 537.5 and SELFFUNDS 662.5.
      // With equity 700, rest would be -150 and is held at 0, giving 450 and 250. The two parts
      // add up to the equity either way.
      double rest = equity - 2 * account.DEBT - account.PRIZE;
      if (rest < 0) rest = 0;
      account.CLUBFUNDS = account.DEBT + account.PRIZE + rest / 4;
      account.SELFFUNDS = equity - account.CLUBFUNDS;
    }
    account.EQUITY = equity;
    account.USEDMARGIN = usedMargin;
    account.USABLEMARGIN = equity - usedMargin;
    account.REVALUE = totalPL;
  }
  markFreshForViews();
}

// --- orders history ---

OrdersHistoryTask::OrdersHistoryTask(const Npp_OrdersHistoryParam& params)
    : m_params(params), m_cacheFile(PeriodCacheFileName("HISTORY", params.filter().Period())) {
  // This query has a leading 0 ahead of its dates, unlike the account and position review queries.
  query().AddParam(0);
  AddPeriodParams(query(), m_params.filter().Period());
  loadCache(m_cacheFile);
}

OrdersHistoryTask::~OrdersHistoryTask() { saveCache(m_cacheFile); }

bool OrdersHistoryTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_OrdersHistoryParam>(task_kind::kOrdersHistory);
  return other && m_params.sameDatePeriod(*other);
}

// --- position review ---

PositionReviewTask::PositionReviewTask(const Npp_PositionReviewParam& params)
    : Npp_RateSubscriber(static_cast<const SchedulerTask&>(*this)),
      m_params(params),
      m_cacheFile(PeriodCacheFileName("POSITION", params.filter().Period())) {
  AddPeriodParams(query(), m_params.filter().Period());
  loadCache(m_cacheFile);
}

PositionReviewTask::~PositionReviewTask() {
  saveCache(m_cacheFile);
  releaseTable();
}

bool PositionReviewTask::matches(const ViewTaskKey& key) const {
  const auto* other = key.paramsAs<Npp_PositionReviewParam>(task_kind::kPositionReview);
  return other && m_params.sameDatePeriod(*other);
}

void PositionReviewTask::ratesOf(int instrumentId, std::vector<int>& ids) const {
  WithConversion(instrumentId, ids);
}

void PositionReviewTask::onFreshRates(const TickTable* newTicks, const TickTable* allRates) {
  Table* positions = currentTable();
  if (!positions || !newTicks || !allRates) return;
  bool fresh = false;
  for (std::uint32_t i = 0; i < positions->size(); ++i) {
    QueryResponse::POSITION_REVIEW& position = positions->at(i);
    const TICK* tick = LatestTickOf(*newTicks, position.INSTRUMENT);
    if (!tick) continue;
    fresh = true;
    // The side comes as text that may carry blanks. Only an exact "BUY" after trimming counts as a
    // buy; anything else, empty text included, is treated as a sell.
    const int side = Trimmed(position.BUYSELL) == "BUY" ? 1 : 0;
    const double rate = side != 0 ? tick->Bid : tick->Ask;
    position.CURRENTRATE = rate;
    // An instrument without a lot size counts no lots rather than divide
    // by zero.
    const int imm = UnitsPerLot(position.INSTRUMENT);
    // Whole lots only, as the fraction is cut off: a volume of 250000 with 100000 units per lot
    // counts as 2.
    const int lots = imm != 0 ? position.TOTALVOLUME / imm : 0;
    positionProfit(position.UNREALIZEDPL, position.INSTRUMENT, side, lots, position.AVERAGERATE, rate, *allRates);
    if (position.STATUS == 1) {
      // Worked out before PEAK is moved below, so with TRAIL 2 the figure uses the level left by
      // the earlier ticks.
      if (position.TRAIL != 0)
        positionProfit(position.LIMITEDLOSS, position.INSTRUMENT, side, lots, position.PEAK, rate, *allRates);
      if (position.TRAIL == 2)
        position.PEAK = trailLevel(position.INSTRUMENT, side, position.SLRATE, rate, position.PEAK);
    }
    // Summed last, because it needs the UNREALIZEDPL of this tick; REALIZEDPL is not changed here.
    position.TOTALPL = position.REALIZEDPL + position.UNREALIZEDPL;
  }
  if (fresh) markFreshForViews();
}
