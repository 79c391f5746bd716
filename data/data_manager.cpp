#include "data/data_manager.h"

#include <algorithm>
#include <exception>
#include <shared_mutex>

#include "data/client_data.h"
#include "data/online_state.h"
#include "data/tasks/news_tasks.h"
#include "data/tasks/rates_task.h"
#include "data/tasks/sys_event_task.h"
#include "data/tasks/table_tasks.h"
#include "data/tasks/view_messages.h"
#include "foundation/localized_text.h"
#include "foundation/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/window_messages.h"
#include "protocol/server_connection.h"
#include "protocol/session_manager.h"
#include "resources/string_ids.h"

namespace {

std::string ExceptionText(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// Wakes the thread for every activity of the connections, except for
// pushed rates while `ratesHeld`: the thread then sleeps until it takes the
// rates that wait anyway. The thread clears the mark before it looks at the
// waiting rates, and a connection sets the rates event before it tells the
// listeners, so a message is either seen waiting by the thread or wakes it.
struct DataManager::ActivityWake : ServerConnection::ActivityListener {
  explicit ActivityWake(platform::sync::EventHandle event) : wake(std::move(event)) {}
  void OnActivity(ServerConnection::Activity what) override {
    if (what != ServerConnection::Activity::kPushedRates || !ratesHeld.load()) wake->Set();
  }
  const platform::sync::EventHandle wake;
  std::atomic<bool> ratesHeld{false};
};

// Counts a pass as begun on construction and as ended on destruction, also
// when a step's fault leaves the pass.
struct DataManager::PassCounter {
  explicit PassCounter(DataManager& manager) : m(manager) {
    std::lock_guard lock(m.m_passLock);
    ++m.m_passesStarted;
  }
  ~PassCounter() {
    {
      std::lock_guard lock(m.m_passLock);
      ++m.m_passesEnded;
    }
    m.m_passEnded.notify_all();
  }
  DataManager& m;
};

DataManager& DataManager::Global() {
  static DataManager manager;
  return manager;
}

DataManager::DataManager(std::shared_ptr<DataClock> clock, SessionManager* session)
    : WorkerThread("Generic DataManager Fault"),
      m_clock(clock ? std::move(clock) : SystemDataClock()),
      m_session(session ? session : &SessionManager::Global()),
      m_reconnectMinutes(IsWeekend(m_clock->WallTime()) ? kWeekendReconnectMinutes : kReconnectMinutes),
      m_reconnectLimitMs(static_cast<std::uint64_t>(m_reconnectMinutes) * 60000),
      m_lastActivity(m_clock->SteadyMs()),
      m_lastActivityWall(m_clock->WallTime()),
      m_activity(std::make_shared<ActivityWake>(m_wake)),
      m_tradingLogonsSeen(m_session->TradingLogons()),
      m_lossesNoted(m_session->TradingLostFrames()),
      m_dataLossesNoted(m_session->DataLostFrames()),
      m_dataRepliesNoted(m_session->DataReplies()),
      m_lostSeen(m_lossesNoted + m_session->TradingDoubtfulFrames()) {
  // Replies, pushed messages, lost frames and logons wake the thread.
  ServerConnection::AddActivityListener(m_activity);
}

DataManager::~DataManager() { Shutdown(); }

// --- queue ---

void DataManager::Queue(std::unique_ptr<ViewCommand> first, std::unique_ptr<ViewCommand> second) {
  {
    std::lock_guard lock(m_commandLock);
    m_commands.push_back(std::move(first));
    if (second) m_commands.push_back(std::move(second));
  }
  m_wake->Set();
}

void DataManager::Attach(WindowHandle view, ViewTaskKey key) {
  Queue(std::make_unique<AttachCommand>(view, std::move(key)));
}

void DataManager::Detach(WindowHandle view, ViewTaskKey key) {
  Queue(std::make_unique<DetachCommand>(view, std::move(key)));
}

void DataManager::Reattach(WindowHandle view, ViewTaskKey newKey, WindowHandle oldView, ViewTaskKey oldKey) {
  // One queue operation, so that no other command comes between the two.
  Queue(std::make_unique<DetachCommand>(oldView, std::move(oldKey)),
        std::make_unique<AttachCommand>(view, std::move(newKey)));
}

void DataManager::Refresh(ViewTaskKey key) { Queue(std::make_unique<RefreshCommand>(std::move(key))); }

void DataManager::ResetAll() { Queue(std::make_unique<ResetAllCommand>()); }

void DataManager::RefreshAll() {
  OnDataThreadOrQueue([](DataManager& manager) { manager.DoRefreshAll(); });
}

std::size_t DataManager::QueuedCommands() const {
  std::lock_guard lock(m_commandLock);
  return m_commands.size();
}

bool DataManager::OnDataThread() const { return m_passThread.load() == std::this_thread::get_id(); }

void DataManager::OnDataThreadOrQueue(std::function<void(DataManager&)> call) {
  if (OnDataThread())
    call(*this);
  else
    Queue(std::make_unique<CallCommand>(std::move(call)));
}

// --- commands ---

void AttachCommand::execute(DataManager& manager) { manager.DoAttach(view(), key()); }
void DetachCommand::execute(DataManager& manager) { manager.DoDetach(view(), key()); }
void RefreshCommand::execute(DataManager& manager) { manager.DoRefresh(key()); }
void ResetAllCommand::execute(DataManager& manager) { manager.DoResetAll(); }

bool DataManager::DoAttach(WindowHandle view, const ViewTaskKey& key) {
  if (view == platform::ui::kNoWindow) return false;
  return AttachToExisting(view, key) || CreateTaskFor(view, key);
}

bool DataManager::AttachToExisting(WindowHandle view, const ViewTaskKey& key) {
  for (SchedulerTask* task : m_tasks) {
    if (task->matches(key)) {
      task->attach(view);
      return true;
    }
  }
  return false;
}

bool DataManager::CreateTaskFor(WindowHandle view, const ViewTaskKey& key) {
  if (!key.params()) return false;
  SchedulerTask* task = nullptr;
  try {
    task = key.params()->createTask(view);
  } catch (...) {
    // A task that cannot be made leaves the view without data, silently.
    Log("DataManager: no task for a view of kind " + std::to_string(key.kind()) + ": " +
        ExceptionText(std::current_exception()));
    return false;
  }
  return AddTask(task, view);
}

bool DataManager::AddTask(SchedulerTask* task, WindowHandle view) {
  if (!task) return false;
  task->setOwner(this);
  {
    std::lock_guard lock(m_taskLock);
    m_tasks.push_back(task);
  }
  if (view != platform::ui::kNoWindow) task->attach(view);
  return true;
}

bool DataManager::AddPermanentTask(SchedulerTask* task) {
  if (!task) return false;
  task->setPermanent();
  return AddTask(task, platform::ui::kNoWindow);
}

bool DataManager::DoDetach(WindowHandle view, const ViewTaskKey& key) {
  if (view == platform::ui::kNoWindow) return false;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    SchedulerTask* task = m_tasks[i];
    if (!task->matches(key) || !task->detach(view)) continue;
    if (task->canDelete()) DeleteTask(i);
    return true;
  }
  return false;
}

void DataManager::DeleteTask(std::size_t index) {
  SchedulerTask* task = nullptr;
  {
    std::lock_guard lock(m_taskLock);
    task = m_tasks[index];
    m_tasks.erase(m_tasks.begin() + static_cast<std::ptrdiff_t>(index));
  }
  // Outside the lock: a destructor may write its cache file or publish the
  // rate subscriptions to the server.
  delete task;
}

void DataManager::DoRefresh(const ViewTaskKey& key) {
  ForEachTask([&key](SchedulerTask& task) {
    if (task.matches(key)) task.refresh();
  });
}

void DataManager::DoResetAll() {
  ForEachTask([](SchedulerTask& task) { task.reset(); });
}

void DataManager::DoRefreshAll() {
  ForEachTask([](SchedulerTask& task) { task.refresh(); });
}

void DataManager::ForEachTask(const std::function<void(SchedulerTask&)>& slot) {
  // Index by index: the array changes only on this thread, and no slot adds
  // or deletes tasks.
  for (std::size_t i = 0; i < m_tasks.size(); ++i) slot(*m_tasks[i]);
}

// --- broadcasts ---

void DataManager::BroadcastFreshRates(const TickTable* newTicks, const TickTable* allRates) {
  ForEachTask([&](SchedulerTask& task) { task.notifyFreshRates(newTicks, allRates); });
}

void DataManager::BroadcastRatesPassEnd() {
  ForEachTask([](SchedulerTask& task) { task.notifyRatesPassEnd(); });
}

#define DATA_MANAGER_BROADCAST(Name, slot)                                                     \
  void DataManager::Name() {                                                                   \
    OnDataThreadOrQueue([](DataManager& m) { m.ForEachTask([](SchedulerTask& t) { t.slot(); }); }); \
  }
#define DATA_MANAGER_BROADCAST_ID(Name, slot)                                                           \
  void DataManager::Name(int id) {                                                                      \
    OnDataThreadOrQueue([id](DataManager& m) { m.ForEachTask([id](SchedulerTask& t) { t.slot(id); }); }); \
  }

DATA_MANAGER_BROADCAST(BroadcastAccountChanged, onAccountChanged)
DATA_MANAGER_BROADCAST(BroadcastOrdersChanged, onOrdersChanged)
DATA_MANAGER_BROADCAST(BroadcastTradesChanged, onTradesChanged)
DATA_MANAGER_BROADCAST(BroadcastSettledChanged, onSettledChanged)
DATA_MANAGER_BROADCAST(BroadcastPositionsChanged, onPositionsChanged)
DATA_MANAGER_BROADCAST(BroadcastServerEvent26, onServerEvent26)
DATA_MANAGER_BROADCAST(BroadcastServerEvent27, onServerEvent27)
DATA_MANAGER_BROADCAST(BroadcastSysMessage, onSysMessage)
DATA_MANAGER_BROADCAST_ID(BroadcastNewsArrived, onNewsArrived)

void DataManager::BroadcastReconnected() {
  m_tradingLogonsTold = m_session->TradingLogons();
  OnDataThreadOrQueue([](DataManager& m) { m.ForEachTask([](SchedulerTask& t) { t.onReconnected(); }); });
}

void DataManager::RefreshTradingTables() {
  OnDataThreadOrQueue([](DataManager& m) {
    m.ForEachTask([](SchedulerTask& t) {
      t.onAccountChanged();
      t.onOrdersChanged();
      t.onTradesChanged();
      t.onSettledChanged();
      t.onPositionsChanged();
    });
  });
}
DATA_MANAGER_BROADCAST_ID(BroadcastChatMessage, onChatMessage)
DATA_MANAGER_BROADCAST_ID(BroadcastChatUsersChanged, onChatUsersChanged)
DATA_MANAGER_BROADCAST_ID(BroadcastChatRoomClosed, onChatRoomClosed)
DATA_MANAGER_BROADCAST_ID(BroadcastChatBanned, onChatBanned)

#undef DATA_MANAGER_BROADCAST
#undef DATA_MANAGER_BROADCAST_ID

// --- the pass ---

void DataManager::OnStart() {
  m_passThread = std::this_thread::get_id();
  m_stopping = false;
}

void DataManager::Run() {
  // The tasks and their tables belong to one thread: a pass beside the
  // thread's own would change them under its feet.
  if (HasThread() && !IsOwnThread()) {
    Log("DataManager: a pass asked on another thread while the data manager's thread runs: refused");
    return;
  }
  m_passThread = std::this_thread::get_id();
  {
    PassCounter counted(*this);
    Watchdog();
    CatchUpAfterLostFrames();
    WithFaultBox("Dispatcher Fault", [this] { DispatcherStep(); });
    WithFaultBox("Scheduler Fault", [this] { SchedulerStep(); });
    WithFaultBox("ClientManager Fault", [this] { ClientManagerStep(); });
  }
  WaitForWork();
}

void DataManager::WithFaultBox(const char* faultText, const std::function<void()>& step) {
  try {
    step();
  } catch (...) {
    const std::exception_ptr fault = std::current_exception();
    Log(std::string("DataManager: ") + faultText + ": " + ExceptionText(fault));
    const std::string caption = RuResString(IDS_APP_TITLE).GetText() + " Error";
    if (platform::ui::AskFault(caption, faultText) == platform::ui::FaultAnswer::Retry) return;
    std::rethrow_exception(fault);
  }
}

void DataManager::NoteSessionChanges(std::uint64_t now) {
  // A run of damaged frames ends when none came for the watchdog's limit.
  if (m_damagedSinceMs && now - m_lastLossMs > m_reconnectLimitMs.load()) m_damagedSinceMs.reset();
  // Only the trading connection's damage: what the watchdog guards (rates
  // and events) travels there, and another user's text never does.
  const std::uint64_t lost = m_session->TradingLostFrames();
  if (lost != m_lossesNoted) {
    m_lossesNoted = lost;
    m_lastLossMs = now;
    if (!m_damagedSinceMs) m_damagedSinceMs = now;
  }
  NoteDataDamage(now);
  const std::uint64_t logons = m_session->TradingLogons();
  if (logons == m_tradingLogonsSeen) return;
  const bool renewed = m_tradingLogonsSeen != 0;
  m_tradingLogonsSeen = logons;
  // The first logon of the run: the tasks ask as they start; a reconnect
  // that broadcast itself was told already.
  if (!renewed || logons <= m_tradingLogonsTold.load()) return;
  // A request's own connect logged a new trading connection on: what the
  // server did while there was none is asked again, and the windows learn
  // that the terminal is connected.
  Log("DataManager: the trading connection was set up anew; the tables are asked again");
  BroadcastReconnected();
  platform::ui::PostMessage(MainWindow(), view_msg::kConnectionChanged, 1, 0);
}

void DataManager::NoteDataDamage(std::uint64_t now) {
  if (m_dataDamagedSinceMs && now - m_dataLastLossMs > m_reconnectLimitMs.load()) m_dataDamagedSinceMs.reset();
  const std::uint64_t lost = m_session->DataLostFrames(), replies = m_session->DataReplies();
  if (replies != m_dataRepliesNoted) {
    // A reply came whole: the line delivers, whatever was lost beside it.
    m_dataRepliesNoted = replies;
    m_dataLossesNoted = lost;
    m_dataDamagedSinceMs.reset();
    return;
  }
  if (lost == m_dataLossesNoted) return;
  m_dataLossesNoted = lost;
  m_dataLastLossMs = now;
  if (!m_dataDamagedSinceMs) m_dataDamagedSinceMs = now;
}

void DataManager::RenewDamagedDataConnection(std::uint64_t now) {
  if (!m_dataDamagedSinceMs || now - *m_dataDamagedSinceMs <= m_reconnectLimitMs.load()) return;
  const std::uint64_t since = *m_dataDamagedSinceMs;
  m_dataDamagedSinceMs.reset();
  // A session that is not logged on has no data connection to renew.
  if (!m_session->IsLoggedOn()) return;
  m_session->CloseDataConnection();
  Log("DataManager: only damaged frames on the data connection for " + std::to_string(now - since) +
      " ms; it is set up anew and the tasks ask again");
  ++m_dataRenewals;
  m_dataLossesNoted = m_session->DataLostFrames();
  // What the lost replies carried is asked again on the new connection, as
  // after a reconnect.
  ForEachTask([](SchedulerTask& task) { task.onReconnected(); });
}

namespace {
const char* const kClosedCause = "the trading connection was closed";
}  // namespace

std::string DataManager::ReconnectCause(std::uint64_t now) {
  const std::uint64_t limit = m_reconnectLimitMs.load();
  if (now - m_lastActivity > limit) return "nothing received for " + std::to_string(limit) + " ms";
  if (m_damagedSinceMs && now - *m_damagedSinceMs > limit)
    return "only damaged frames received for " + std::to_string(now - *m_damagedSinceMs) + " ms";
  // A connection the line closed: taking it up again costs seconds, not
  // the limit. Looked at without waiting for a set-up under way elsewhere.
  if (!m_session->IsLoggedOn() || m_session->IsConnectedNow().value_or(true)) return {};
  if (m_lastReconnectMs && now - *m_lastReconnectMs < static_cast<std::uint64_t>(kClosedReconnectEveryMs)) return {};
  // Pushes that came before the close and wait for the windows' pace are
  // the closed connection's: taken first (within the pace), then it goes.
  for (const auto& task : m_tasks)
    if (task->msRatesHeld() > 0) return {};
  return kClosedCause;
}

void DataManager::Watchdog() {
  NoteSessionChanges(m_clock->SteadyMs());
  // A manager being stopped (the program closing) begins no rounds: a line
  // that drops as it closes would hold the close for them.
  if (!g_online || m_stopping) return;
  RenewDamagedDataConnection(m_clock->SteadyMs());
  const std::string cause = ReconnectCause(m_clock->SteadyMs());
  if (cause.empty()) return;
  // What a closed connection received before its close is taken before it
  // is replaced: its last pushes and replies are the server's latest word.
  if (cause == kClosedCause) WithFaultBox("Dispatcher Fault", [this] { DispatcherStep(); });
  ++m_reconnects;
  Log("DataManager: " + cause + "; reconnecting");
  // The main window updates its title and connection indicator on its own
  // thread: not connected from the first round, whatever the outcome.
  m_inRounds = true;
  platform::ui::PostMessage(MainWindow(), view_msg::kConnectionChanged, view_msg::kReconnecting, 0);
  const bool reconnected = m_reconnector && m_reconnector();
  if (reconnected) BroadcastReconnected();
  const std::uint64_t now = m_clock->SteadyMs();
  NoteActivity(now);
  m_lastReconnectMs = now;
  m_damagedSinceMs.reset();
  m_lossesNoted = m_session->TradingLostFrames();
  m_dataDamagedSinceMs.reset();
  m_dataLossesNoted = m_session->DataLostFrames();
  m_tradingLogonsSeen = m_session->TradingLogons();
  m_inRounds = false;
  // Told once the time of the next attempt stands, which the window shows.
  platform::ui::PostMessage(MainWindow(), view_msg::kConnectionChanged, reconnected ? 1 : 0, 0);
}

std::optional<std::time_t> DataManager::NextReconnectTime() const {
  if (!g_online || !m_hasReconnector || m_inRounds || m_session->IsLoggedOn()) return std::nullopt;
  const std::uint64_t limit = m_reconnectLimitMs.load();
  // Due now: the rounds are about to begin.
  if (m_lastActivity.load() + limit <= m_clock->SteadyMs()) return std::nullopt;
  // Counted from the wall time noted with the activity, so that every look
  // gives the same second.
  return m_lastActivityWall.load() + static_cast<std::time_t>((limit + 999) / 1000);
}

void DataManager::NoteActivity(std::uint64_t now) {
  m_lastActivity = now;
  m_lastActivityWall = m_clock->WallTime();
}

std::uint64_t DataManager::TradingLosses() const {
  // The trading tables and the events that change them travel on the
  // trading connection alone: a frame lost on the data connection (chat,
  // news, charts) was none of theirs. One dropped for doubt may have been.
  return m_session->TradingLostFrames() + m_session->TradingDoubtfulFrames();
}

void DataManager::CatchUpAfterLostFrames() {
  const std::uint64_t lost = TradingLosses();
  if (lost == m_lostSeen) return;
  const std::uint64_t now = m_clock->SteadyMs();
  if (m_lastCatchUpMs && now - *m_lastCatchUpMs < m_catchUpSpacingMs) return;
  // Losses that keep coming space the catch-ups further apart; a quiet
  // spell brings the spacing back to its start.
  const bool goingOn = m_lastCatchUpMs && now - *m_lastCatchUpMs < 2 * m_catchUpSpacingMs;
  m_catchUpSpacingMs = goingOn ? std::min<std::uint64_t>(2 * m_catchUpSpacingMs, kCatchUpMostMs) : kCatchUpEveryMs;
  Log("DataManager: " + std::to_string(lost - m_lostSeen) +
      " frame(s) lost on the way from the server; the trading tables are asked again");
  m_lostSeen = lost;
  m_lastCatchUpMs = now;
  ++m_catchUps;
  RefreshTradingTables();
  // The pushed events travel there too: a room's (a message, a user come
  // or gone) may have been among the frames lost.
  ForEachTask([](SchedulerTask& t) { t.onEventsMayBeLost(); });
}

void DataManager::DispatcherStep() {
  // Every task takes what arrived for it; none waits: the thread slept for
  // all of them at once (WaitForWork).
  bool dispatched = false;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    SchedulerTask& task = *m_tasks[i];
    if (!task.waitResponse(0) || !task.dispatch()) continue;
    dispatched = true;
    // A sound rates message ends a run of damaged ones.
    if (&task == static_cast<SchedulerTask*>(m_ratesTask)) m_damagedSinceMs.reset();
  }
  if (dispatched) NoteActivity(m_clock->SteadyMs());
}

int DataManager::MsUntilOwnDeadline() const {
  int wait = SchedulerTask::kNoDeadline;
  const auto sooner = [&wait](std::uint64_t ms) {
    const int bounded = static_cast<int>(std::min<std::uint64_t>(ms, 86400000));
    if (wait < 0 || bounded < wait) wait = bounded;
  };
  const std::uint64_t now = m_clock->SteadyMs();
  // The watchdog fires once the silence, or a run of damaged frames, is
  // longer than its limit.
  if (g_online) {
    const std::uint64_t limit = m_reconnectLimitMs.load();
    for (const std::uint64_t since :
         {m_lastActivity.load(), m_damagedSinceMs.value_or(now), m_dataDamagedSinceMs.value_or(now)})
      sooner(now - since > limit ? 0 : limit - (now - since) + 1);
  }
  // Losses the catch-up put off until its second has passed.
  if (TradingLosses() != m_lostSeen && m_lastCatchUpMs) {
    const std::uint64_t since = now - *m_lastCatchUpMs;
    sooner(since >= m_catchUpSpacingMs ? 0 : m_catchUpSpacingMs - since);
  }
  return wait;
}

void DataManager::WaitForWork() {
  if (!IsRunning() && HasThread()) return;  // stopping
  int wait = m_idleWaitMs.load();
  if (!HasThread()) wait = std::min(wait, kDispatchBudgetMs);
  const auto sooner = [&wait](int ms) {
    if (ms >= 0) wait = std::min(wait, ms);
  };
  sooner(MsUntilOwnDeadline());
  // Cleared before the look at the waiting rates (see ActivityWake).
  m_activity->ratesHeld = false;
  bool held = false;
  for (std::size_t i = 0; i < m_tasks.size(); ++i) {
    sooner(m_tasks[i]->msUntilNextPass());
    if (const int ms = m_tasks[i]->msRatesHeld(); ms > 0) {
      sooner(ms);
      held = true;
    }
  }
  if (held) m_activity->ratesHeld = true;
  m_wake->Wait(wait);
}

void DataManager::SchedulerStep() {
  ForEachTask([](SchedulerTask& task) {
    if (task.isDue()) task.execute();
  });
}

void DataManager::ClientManagerStep() {
  RunCommands();
  InitNewViews();
}

void DataManager::RunCommands() {
  std::deque<std::unique_ptr<ViewCommand>> commands;
  {
    std::lock_guard lock(m_commandLock);
    commands.swap(m_commands);
  }
  // A command may make tasks due (a new task, a refresh): the next pass
  // comes at once to send their requests.
  if (!commands.empty()) m_wake->Set();
  // Carried out without the lock: views keep queueing meanwhile, and a
  // command may delete a task whose destructor talks to the server.
  while (!commands.empty()) {
    std::unique_ptr<ViewCommand> command = std::move(commands.front());
    commands.pop_front();
    try {
      command->execute(*this);
    } catch (...) {
      // The failed command is dropped; the later ones run at the next pass,
      // still before anything queued since.
      std::lock_guard lock(m_commandLock);
      for (auto it = commands.rbegin(); it != commands.rend(); ++it) m_commands.push_front(std::move(*it));
      throw;
    }
  }
}

void DataManager::InitNewViews() {
  ForEachTask([](SchedulerTask& task) { task.initNewViews(); });
}

std::uint64_t DataManager::PassesEnded() const {
  std::lock_guard lock(m_passLock);
  return m_passesEnded;
}

bool DataManager::WaitForPass(int timeoutMs) {
  std::unique_lock lock(m_passLock);
  const std::uint64_t target = m_passesStarted + 1;
  m_wake->Set();
  return m_passEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_passesEnded >= target; });
}

// --- life cycle ---

// The client data's rate look-up holds this link: a look-up runs under its
// shared lock, and Shutdown cuts the link under its exclusive lock, so no
// look-up reaches a manager that is going.
struct DataManager::RateLookupLink {
  std::shared_mutex lock;
  DataManager* manager = nullptr;  // under lock
};

void DataManager::AddBuiltinTasks(WindowHandle mainWindow) {
  m_mainWindow = mainWindow;
  m_ratesTask = new RatesTask();
  AddPermanentTask(m_ratesTask);
  m_tradesTask = new TradesTask();
  AddPermanentTask(m_tradesTask);
  AddPermanentTask(new SysEventTask(this));
  AddPermanentTask(new SysMessagesTask(mainWindow));
  SetLatestRates(m_ratesTask);

  m_rateLookupLink = std::make_shared<RateLookupLink>();
  m_rateLookupLink->manager = this;
  ClientData::instance().SetRateLookup(
      [link = m_rateLookupLink](std::int32_t instrumentId, double& bid, double& ask) {
        std::shared_lock lock(link->lock);
        return link->manager && link->manager->GetBidAsk(instrumentId, bid, ask);
      });
}

void DataManager::SetLatestRates(LatestRates* rates) {
  std::lock_guard lock(m_taskLock);
  m_latestRates = rates;
}

void DataManager::SetReconnector(Reconnector reconnector) {
  m_hasReconnector = static_cast<bool>(reconnector);
  m_reconnector = std::move(reconnector);
}

void DataManager::SetReconnectLimitMs(std::uint64_t ms) {
  m_reconnectLimitMs = ms ? ms : static_cast<std::uint64_t>(m_reconnectMinutes) * 60000;
  m_wake->Set();  // the watchdog's time moved
}

void DataManager::SetIdleWaitMs(int ms) {
  m_idleWaitMs = ms > 0 ? ms : kIdleWaitMs;
  m_wake->Set();
}

void DataManager::StopThread() {
  if (!HasThread()) return;
  m_stopping = true;
  RequestStop();
  m_wake->Set();
  // The thread may wait in a send to a window of this very thread: release
  // it, and refuse its later sends, until it has ended.
  const std::thread::id worker = m_passThread.load();
  if (worker != std::thread::id()) platform::ui::BlockSendsFrom(worker);
  Join();
  if (worker != std::thread::id()) platform::ui::UnblockSendsFrom(worker);
}

void DataManager::Shutdown() {
  if (m_rateLookupLink) {
    ClientData::instance().SetRateLookup(nullptr);
    std::unique_lock lock(m_rateLookupLink->lock);
    m_rateLookupLink->manager = nullptr;
  }
  StopThread();

  std::vector<SchedulerTask*> tasks;
  {
    std::lock_guard lock(m_taskLock);
    tasks.swap(m_tasks);
    m_latestRates = nullptr;
    m_tradesTask = nullptr;
    m_ratesTask = nullptr;
  }
  for (SchedulerTask* task : tasks) delete task;
  std::lock_guard lock(m_commandLock);
  m_commands.clear();
}

std::size_t DataManager::TaskCount() const {
  std::lock_guard lock(m_taskLock);
  return m_tasks.size();
}

std::vector<std::string> DataManager::TaskNames() const {
  std::lock_guard lock(m_taskLock);
  std::vector<std::string> names;
  for (const SchedulerTask* task : m_tasks) names.push_back(task->name());
  return names;
}
