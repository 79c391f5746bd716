#pragma once
// The account's table tasks beside SettledTask: open trades, pending orders,
// account state, orders history and position review. Each fetches its
// numbered query once after it is made, then again only when a server
// event, a reconnect or a refresh forces it; keeps its last table in its
// cache file (in the login's cache folder); and recomputes its
// rate-dependent columns from every rates message while it holds a table.
//
//   task                query  parameters          cache file            message
//   TradesTask          122    none                TRADES.xml            WM_USER+210
//   GTCOrdersTask       119    none                ORDERS.xml            WM_USER+226
//   AccountStateTask    133    from, to            ACCOUNT_<period>.xml  WM_USER+205
//   OrdersHistoryTask    79    "0", from, to       HISTORY_<period>.xml  WM_USER+201
//   PositionReviewTask  125    from, to            POSITION_<period>.xml WM_USER+201
//
// The open trades, pending orders and positions keep the rates of their
// records' instruments subscribed while a window shows them (the trades and
// positions also their profit-conversion instruments).
#include <string>

#include "data/tasks/npp_rate_subscriber.h"
#include "data/tasks/npp_table_task_impl.h"
#include "data/tasks/task_params.h"

// The last tick of the instrument in a rates message; null when it has none.
const QueryResponse::TICK* LatestTickOf(const SchedulerTask::TickTable& ticks, int instrumentId);

// The permanent open-trades task (one is made at start-up; a view of kind 4
// attaches to it).
class TradesTask : public Npp_TableTaskImpl<QueryResponse::TRADES>,
                   public Npp_RateSubscriber<QueryResponse::TRADES> {
 public:
  static constexpr const char* kCacheFile = "TRADES.xml";

  explicit TradesTask(const Npp_TradesParam& params = {});
  // Writes the cache; the subscriptions stay counted.
  ~TradesTask() override;

  bool matches(const ViewTaskKey& key) const override { return key.kind() == task_kind::kTrades; }
  // A window that comes or goes asks for the trades again.
  void onAttach(WindowHandle) override { refresh(); }
  void onDetach(WindowHandle) override { refresh(); }
  void onTradesChanged() override { refresh(); }
  void beforeDispatch(Table* table) override { replaceTable(table); }
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // Each trade with a tick in the message: its close rate (the bid of a
  // buy, the ask of a sell), its profit, and the peak of a trailing stop.
  void onFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  std::string name() const override { return "Npp_TradesParam"; }

  // The instrument and its profit-conversion instrument.
  void ratesOf(int instrumentId, std::vector<int>& ids) const override;

 private:
  Npp_TradesParam m_params;
};

class GTCOrdersTask : public Npp_TableTaskImpl<QueryResponse::GTC>, public Npp_RateSubscriber<QueryResponse::GTC> {
 public:
  static constexpr const char* kCacheFile = "ORDERS.xml";

  explicit GTCOrdersTask(const Npp_GTCOrdersParam& params);
  // Writes the cache, then releases the subscriptions.
  ~GTCOrdersTask() override;

  bool matches(const ViewTaskKey& key) const override { return key.kind() == task_kind::kPendingOrders; }
  void onOrdersChanged() override { refresh(); }
  void beforeDispatch(Table* table) override { replaceTable(table); }
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // The level of each active trailing entry order with a tick in the
  // message.
  void onFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  std::string name() const override { return "Npp_GTCOrdersParam"; }

 private:
  Npp_GTCOrdersParam m_params;
};

class AccountStateTask : public Npp_TableTaskImpl<QueryResponse::ACCOUNT_STATE> {
 public:
  explicit AccountStateTask(const Npp_AccountStatParam& params);
  ~AccountStateTask() override;

  bool matches(const ViewTaskKey& key) const override;
  void onAccountChanged() override { refresh(); }
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // Equity, margins, revaluation and the club funds from the open trades
  // (the permanent trades task, already updated by the same message).
  void onFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  std::string name() const override { return "Npp_AccountStatParam"; }

  const std::string& cacheFileName() const { return m_cacheFile; }

 private:
  Npp_AccountStatParam m_params;
  std::string m_cacheFile;
};

class OrdersHistoryTask : public Npp_TableTaskImpl<QueryResponse::HISTORY> {
 public:
  explicit OrdersHistoryTask(const Npp_OrdersHistoryParam& params);
  ~OrdersHistoryTask() override;

  bool matches(const ViewTaskKey& key) const override;
  void onOrdersChanged() override { refresh(); }
  void onTradesChanged() override { refresh(); }
  void onSettledChanged() override { refresh(); }
  void beforeExecute() override { query().SetParam(0, 0); }
  std::string name() const override { return "Npp_OrdersHistoryParam"; }

  const std::string& cacheFileName() const { return m_cacheFile; }

 private:
  Npp_OrdersHistoryParam m_params;
  std::string m_cacheFile;
};

class PositionReviewTask : public Npp_TableTaskImpl<QueryResponse::POSITION_REVIEW>,
                           public Npp_RateSubscriber<QueryResponse::POSITION_REVIEW> {
 public:
  explicit PositionReviewTask(const Npp_PositionReviewParam& params);
  // Writes the cache, then releases the subscriptions.
  ~PositionReviewTask() override;

  bool matches(const ViewTaskKey& key) const override;
  void onOrdersChanged() override { refresh(); }
  void onPositionsChanged() override { refresh(); }
  void beforeDispatch(Table* table) override { replaceTable(table); }
  // Each position with a tick in the message: current rate, profits, the
  // limited loss and the peak of a trailing stop.
  void onFreshRates(const TickTable* newTicks, const TickTable* allRates) override;
  std::string name() const override { return "Npp_PositionReviewParam"; }

  void ratesOf(int instrumentId, std::vector<int>& ids) const override;

  const std::string& cacheFileName() const { return m_cacheFile; }

 private:
  Npp_PositionReviewParam m_params;
  std::string m_cacheFile;
};
