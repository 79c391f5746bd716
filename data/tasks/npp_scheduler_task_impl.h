#pragma once
// Npp_SchedulerTaskImpl<T>: the SchedulerTask of one record type T. It owns
// the task's query, its current Npp_Table<T>, a completion event and the
// timing state; it sends the query when the data manager finds it due,
// takes the reply as a new table, replaces its own and sends the new one to
// every attached window that still exists. Every data task is built on it:
// the concrete tasks add their parameters, their message, their name and
// their reactions to server events.
//
// Due rule of the template: periodic (every `period` seconds, or when
// forced); Npp_TableTaskImpl and the concrete tasks refine it.
#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "data/account_cache_folder.h"
#include "data/cache_files.h"
#include "data/npp_query.h"
#include "data/npp_table.h"
#include "data/query_response.h"
#include "data/tasks/scheduler_task.h"
#include "data/tasks/view_messages.h"
#include "data/typed_requests.h"
#include "data/data_clock.h"
#include "foundation/xml/writer.h"
#include "platform/sync/event.h"
#include "platform/ui/window_messages.h"
#include "protocol/session_manager.h"

// The query class of each record type's task.
template <class T>
struct Npp_TaskQueryOf;
#define NPP_TASK_QUERY(Record, Query)       \
  template <>                               \
  struct Npp_TaskQueryOf<QueryResponse::Record> { \
    using type = Query;                     \
  }
NPP_TASK_QUERY(TICK, RatesQuery);
NPP_TASK_QUERY(SYS_EVENT, SysEventsQuery);
NPP_TASK_QUERY(BAR, ChartQuery);
NPP_TASK_QUERY(ACCOUNT_STATE, AccountStateQuery);
NPP_TASK_QUERY(SETTLED, SettledQuery);
NPP_TASK_QUERY(GTC, GTCOrdersQuery);
NPP_TASK_QUERY(TRADES, TradesQuery);
NPP_TASK_QUERY(HISTORY, OrdersHistoryQuery);
NPP_TASK_QUERY(POSITION_REVIEW, PositionReviewQuery);
NPP_TASK_QUERY(NEWS_HEADLINES, NewsHeadlinesQuery);
NPP_TASK_QUERY(SYS_MESSAGES, SysMessagesQuery);
NPP_TASK_QUERY(NEWS_BODY, NewsBodyQuery);
NPP_TASK_QUERY(CHAT_USER, ChatUsersQuery);
NPP_TASK_QUERY(CHAT_MESSAGE, ChatMessagesQuery);
#undef NPP_TASK_QUERY

template <class T, class Query = typename Npp_TaskQueryOf<T>::type>
class Npp_SchedulerTaskImpl : public SchedulerTask {
 public:
  using Table = Npp_Table<T>;
  using UINT = platform::ui::UINT;
  using WPARAM = platform::ui::WPARAM;
  using LPARAM = platform::ui::LPARAM;
  using LRESULT = platform::ui::LRESULT;

  // The pushed streams (rates, system events) have no request of their own
  // to wait for: their tasks are made without a completion event.
  static constexpr bool kPushed = std::is_same_v<T, QueryResponse::TICK> || std::is_same_v<T, QueryResponse::SYS_EVENT>;

  Npp_SchedulerTaskImpl(int periodSeconds, bool createEvent)
      : m_event(createEvent ? platform::sync::CreateEvent(true, false) : nullptr), m_period(periodSeconds) {}

  // Drops a reply slot still pending for the event; the table goes with the
  // task.
  ~Npp_SchedulerTaskImpl() override {
    if (m_query.request() && m_event) session().Cancel(m_query.request(), m_event);
  }

  // --- SchedulerTask ---
  void initNewViews() override {
    const std::vector<WindowHandle> fresh = takeNewViews();
    if (fresh.empty() || !hasData()) return;
    for (WindowHandle view : fresh) sendToView(view, m_table.get(), true);
  }
  void forceRefresh() override { m_forced = true; }
  void refresh() override { forceRefresh(); }
  bool hasData() const override { return m_loadedFromCache || m_dispatches > 0; }
  bool isDue() const override { return clock().WallTime() >= m_lastExecution + m_period || m_forced; }
  // A periodic task is next due when its period has passed.
  int msUntilNextPass() const override {
    if (m_period <= 0) return kNoDeadline;
    if (m_forced) return 0;
    const std::time_t left = m_lastExecution + m_period - clock().WallTime();
    return left <= 0 ? 0 : static_cast<int>(std::min<std::time_t>(left, 86400) * 1000);
  }

  bool execute() override {
    ++m_executions;
    m_forced = false;
    if (m_event) m_event->Reset();
    m_lastExecution = clock().WallTime();
    beforeExecute();
    if (!session().Send(m_query.request(), m_event, false)) {
      onSendFailure();
      return false;
    }
    return true;
  }

  bool waitResponse(int milliseconds) override {
    if (m_event) return m_event->Wait(milliseconds);
    if constexpr (std::is_same_v<T, QueryResponse::TICK>) return session().WaitRates(milliseconds);
    if constexpr (std::is_same_v<T, QueryResponse::SYS_EVENT>) return session().WaitSysEvents(milliseconds);
    return false;
  }

  bool dispatch() override { return dispatchReply(takeReply()); }

  // dispatch with a reply taken already (null: none); the task owns it from
  // here on.
  bool dispatchReply(CCommand<>* reply) {
    if (!reply) {
      // The event was set without a reply (the connection ended or refused
      // the request): nothing arrived, so nothing changes; the event is
      // cleared so that the next pass waits again.
      if (m_event) m_event->Reset();
      onReplyLost();
      return false;
    }
    // A reply that answers (status 0) and still gives no table came
    // damaged: as with no reply, nothing changes (the trading tables are
    // asked again by the data manager, which counts it as a lost frame).
    const bool answers = reply->GetStatus() == 0;
    Npp_TableHolder<T> taken = ToTable<T>(session(), reply);
    if (answers && taken.IsNull()) {
      if (m_event) m_event->Reset();
      onReplyLost();
      return false;
    }
    ++m_dispatches;
    beforeDispatch(taken.Get());
    m_table.reset(taken.Release());
    if (!m_table) return false;
    about2dispatch(m_table.get());
    sendToViews(m_table.get());
    return true;
  }

  // --- added slots ---
  // The template's message is WM_USER+201 with the table.
  virtual void sendToView(WindowHandle view, const Table* table, bool first) {
    view_msg::SendTable(view, view_msg::kTable, first, table);
  }
  // Refreshes the query's parameters before each send.
  virtual void beforeExecute() {}
  // The new table, before the windows get it.
  virtual void about2dispatch(Table* table) {}
  // The taken table (null after a refused reply), before it replaces the
  // current one.
  virtual void beforeDispatch(Table* table) {}
  virtual void onSendFailure() {}
  // The request's reply did not come: the connection gave up on it (lost
  // or dropped for doubt on every asking, or the connection ended) or it
  // came damaged.
  virtual void onReplyLost() {}

  // --- helpers of the concrete tasks ---
  // sendToView (window, table, first 0) for each attached window that
  // still exists, in attach order.
  void sendToViews(const Table* table) {
    const std::vector<WindowHandle> views = attachedViews();
    for (WindowHandle view : views)
      if (platform::ui::IsWindow(view)) sendToView(view, table, false);
  }
  // The message, without a payload or with one in its envelope, to each
  // attached window.
  void broadcastToViews(UINT message, WPARAM wparam = 0) {
    const std::vector<WindowHandle> views = attachedViews();
    for (WindowHandle view : views) sendIfWindow(view, message, wparam, 0);
  }
  template <class Payload>
  void broadcastToViews(UINT message, WPARAM wparam, const Payload* payload) {
    const std::vector<WindowHandle> views = attachedViews();
    for (WindowHandle view : views)
      if (view != platform::ui::kNoWindow) view_msg::Send(view, message, wparam, payload);
  }
  static LRESULT sendIfWindow(WindowHandle view, UINT message, WPARAM wparam, LPARAM lparam) {
    return view != platform::ui::kNoWindow ? platform::ui::SendMessage(view, message, wparam, lparam) : 0;
  }
  static bool postIfWindow(WindowHandle view, UINT message, WPARAM wparam, LPARAM lparam) {
    return view != platform::ui::kNoWindow && platform::ui::PostMessage(view, message, wparam, lparam);
  }

  Table* currentTable() { return m_table.get(); }
  const Table* currentTable() const { return m_table.get(); }

  // The table cache file of that name in the login's cache folder
  // (account_cache_folder.h): read into the current table (the
  // constructors of the cached tasks call it while no table is held), or
  // written from it (nothing without a table: an older file stays), each
  // within the table caches' bound (cache_files.h). Nothing is read or
  // written while no login is known.
  bool loadCache(const std::string& fileName)
    requires QueryResponse::detail::CachedRecord<T>
  {
    const auto folder = AccountCacheFolder();
    if (!folder) return false;
    auto table = std::make_unique<Table>();
    if (!table->loadXml(*folder / fileName)) return false;
    m_table = std::move(table);
    m_loadedFromCache = true;
    return true;
  }
  bool saveCache(const std::string& fileName) const
    requires QueryResponse::detail::CachedRecord<T>
  {
    const auto folder = AccountCacheFolder();
    if (!m_table || !folder) return false;
    return cache_files::SaveCacheFile(*folder / fileName, cache_files::kMaxTableCacheBytes,
                                      [this](XML_Parser::Writer& writer) { m_table->saveXml(writer); });
  }

  // --- state, for the concrete tasks and diagnostics ---
  int executionCount() const { return m_executions; }
  int dispatchCount() const { return m_dispatches; }
  bool isForced() const { return m_forced; }
  bool loadedFromCache() const { return m_loadedFromCache; }
  std::time_t lastExecution() const { return m_lastExecution; }
  int period() const { return m_period; }

 protected:
  Query& query() { return m_query; }
  const platform::sync::EventHandle& completionEvent() const { return m_event; }
  // For the tasks that fill their data from a store of their own.
  void setLoadedFromCache() { m_loadedFromCache = true; }

 private:
  // The reply for this task, which the caller owns; null when none is
  // stored.
  CCommand<>* takeReply() {
    if constexpr (std::is_same_v<T, QueryResponse::TICK>) return session().TakeRates();
    if constexpr (std::is_same_v<T, QueryResponse::SYS_EVENT>) return session().TakeSysEvents();
    return m_query.request() ? session().TakeResponse(m_query.request(), m_event) : nullptr;
  }

  Query m_query;
  std::unique_ptr<Table> m_table;  // the last table taken or loaded; null at start and after a refused reply
  platform::sync::EventHandle m_event;  // set by the connection when the reply arrives; null for the pushed streams
  int m_period;                         // seconds, for the periodic due rule
  std::time_t m_lastExecution = 0;      // of the last execute; 0 before the first
  bool m_forced = false;
  int m_executions = 0;
  int m_dispatches = 0;  // also those that brought no table
  bool m_loadedFromCache = false;
};
