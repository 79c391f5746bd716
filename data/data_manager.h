#pragma once
// DataManager: the one worker through which server data reaches the
// windows. It owns every SchedulerTask and runs them on its own thread;
// views hand it ViewTaskKeys through queued ViewCommands (attach, detach,
// refresh, reset-all); equal keys share one task. It relays server events
// and fresh rates to every task (the broadcasts), watches the connection
// for silence and has it re-established, and answers the latest-rate
// lookups.
//
// One pass of its thread: the reconnect watchdog (it reconnects after a
// silence longer than its limit, after rates that came only damaged for
// that long (the trading connection's damage: frames of the data
// connection, and frames dropped for doubt, are none of the line's), and within seconds after the line closed the
// trading connection of a logged-on session; a renewal of that connection made by another road is told to the tasks and
// the main window as a reconnect; a data connection that delivered only damaged frames for longer than the limit
// (charts, chat, news, look-ups lost after their askings again, no reply whole between) is closed, set up anew at its
// next request, and the tasks ask again as after a reconnect); the catch-up after lost frames (when the trading
// connection lost frames since the last look, an answer or a pushed event may have gone with them: the trading tables
// are asked again, and the chat rooms, whose events travel there too, at most once a second, further apart while
// losses go on); the dispatcher (every task whose reply or pushed message is there
// dispatches it); the scheduler (due tasks send their requests); the queued commands, then the feeding of newly
// attached windows. Each of the last three steps has its own Retry/Cancel fault box.
//
// Between passes the thread sleeps on one wake-up that every reply, pushed
// message, lost frame and logon of a connection sets (ServerConnection's
// activity listeners), and so does every queued command, until the earliest
// time a task (msUntilNextPass) or the watchdog needs a pass, and never
// longer than IdleWaitMs. So an idle thread wakes for what arrives, not for
// each task in turn, however many tasks there are. With paced windows
// (SetWindowsEveryMs) the rates are gathered: a pushed rates message that
// comes before the windows may be told again waits, with those that follow
// it, until that time (RatesTask::msRatesHeld), and while such messages
// wait the thread sleeps through the pushes and wakes once, at that time,
// for all of them. So a fast stream costs a wake-up and a pass per telling
// of the windows, not per message, and a slow one a wake-up per message.
//
// Threads and locks: every task operation runs on the data manager's
// thread; other threads only queue commands (refresh-all and broadcasts
// from outside included) or read the latest rates. The command lock guards
// the queue and the task lock the task array; neither is ever held while a
// task runs, so no lock is held across a send to a window, a fault box or a
// server request. Shutdown releases the thread from a send it waits in.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "data/data_clock.h"
#include "data/latest_rates.h"
#include "data/tasks/scheduler_task.h"
#include "data/tasks/view_task_key.h"
#include "data/view_command.h"
#include "foundation/threads/worker_thread.h"
#include "platform/sync/event.h"

class SessionManager;
class TradesTask;
class RatesTask;

class DataManager : public WorkerThread {
 public:
  using WindowHandle = platform::ui::WindowHandle;
  using TickTable = SchedulerTask::TickTable;
  // The session part of a reconnect, run on the data manager's thread;
  // true when the session is logged on again.
  using Reconnector = std::function<bool()>;

  // The watchdog's limit of silence on weekdays and on a weekend
  // construction day.
  static constexpr int kReconnectMinutes = 2;
  static constexpr int kWeekendReconnectMinutes = 15;
  // The longest a pass run by hand (tests, harnesses, while the thread does
  // not run) waits for a reply or a command after its steps.
  static constexpr int kDispatchBudgetMs = 100;
  // The longest the thread sleeps between passes when nothing arrives and
  // nothing falls due: a bound, not a pace (what the wake-up does not
  // cover, such as the session's own logged-on flag that follows its
  // connection's, is looked at again within it).
  static constexpr int kIdleWaitMs = 1000;
  // Frames lost (or dropped for doubt) on the session's trading
  // connections make the trading tables be asked again at most once in
  // this many milliseconds; losses within that
  // time are caught up with when it has passed. While losses go on (each
  // catch-up coming due within twice the spacing of the one before), the
  // spacing doubles up to kCatchUpMostMs, so a steady stream of damaged
  // pushes does not make the tables a stream of requests; after a quiet
  // spell it is back to this.
  static constexpr int kCatchUpEveryMs = 1000;
  static constexpr int kCatchUpMostMs = 30000;
  // A trading connection the line closed while the session is logged on is
  // reconnected at the next pass, but never sooner than this after the
  // watchdog's last reconnect, so a server that takes the logon and closes
  // again at once is not asked in a loop.
  static constexpr int kClosedReconnectEveryMs = 3000;
  // The terminal's pace for the windows of the rates road: ten tellings a
  // second, faster than a trader reads a price or follows a bar's tip,
  // where the screen's sixty would cost the GUI thread six times the sends
  // and repaints for nothing the eye follows.
  static constexpr int kLiveWindowsEveryMs = 100;

  static DataManager& Global();

  // `session`: null for the program's session.
  explicit DataManager(std::shared_ptr<DataClock> clock = SystemDataClock(), SessionManager* session = nullptr);
  // Shutdown.
  ~DataManager() override;

  // --- views (any thread; carried out at the next pass) ---
  void Attach(WindowHandle view, ViewTaskKey key);
  void Detach(WindowHandle view, ViewTaskKey key);
  // Detach (old view, old key), then attach (view, new key).
  void Reattach(WindowHandle view, ViewTaskKey newKey, WindowHandle oldView, ViewTaskKey oldKey);
  // The same window changes its key.
  void Reattach(WindowHandle view, ViewTaskKey newKey, ViewTaskKey oldKey) {
    Reattach(view, std::move(newKey), view, std::move(oldKey));
  }
  void Refresh(ViewTaskKey key);
  void ResetAll();
  // Every task refreshes (at the next pass, like every other refresh).
  void RefreshAll();

  // --- latest rates (any thread) ---
  // The instrument's latest tick; false when it never had one. For an
  // instrument whose rates are not subscribed, its prices are first asked
  // of the server (up to 5000 ms, holding no lock); a failed request keeps
  // the last known prices.
  bool GetLastTick(int instrumentId, QueryResponse::TICK& tick);
  bool GetBidAsk(int instrumentId, double& bid, double& ask);
  // The prices the rates table holds now, never asking the server (for
  // readers that must not wait: the DDE quote server's thread).
  bool GetKnownBidAsk(int instrumentId, double& bid, double& ask) const;
  // Each price with the instrument's number of decimals.
  bool FormatBidAsk(int instrumentId, std::string& bid, std::string& ask);
  bool NewsStoryFileExists(int newsId) const;
  // The tick-data dialog's edit hook: changes nothing.
  bool ChangeTickData(int instrumentId, int period, int row, const std::string& oldDate, const std::string& oldPrice,
                      const std::string& newDate, const std::string& newPrice) {
    return false;
  }

  // --- broadcasts: each task's slot, in task order ---
  // On the data manager's thread (the tables are valid only during the call).
  void BroadcastFreshRates(const TickTable* newTicks, const TickTable* allRates);
  void BroadcastRatesPassEnd();
  // From another thread these are queued for the next pass.
  void BroadcastAccountChanged();
  void BroadcastOrdersChanged();
  void BroadcastTradesChanged();
  void BroadcastSettledChanged();
  void BroadcastNewsArrived(int referenceId);
  void BroadcastPositionsChanged();
  void BroadcastChatMessage(int roomId);
  void BroadcastChatUsersChanged(int roomId);
  void BroadcastChatRoomClosed(int roomId);
  void BroadcastChatBanned(int roomId);
  void BroadcastServerEvent26();
  void BroadcastServerEvent27();
  void BroadcastSysMessage();
  // After a reconnect and logon; a renewal of the trading connection that
  // no one told of this way (a request's own connect) is found by the
  // watchdog, which then broadcasts it itself.
  void BroadcastReconnected();
  // Every task of the trading tables asks the server again on its next
  // pass (account, pending orders, open trades, settled trades, position
  // review): after an answer or a pushed event that may have been lost.
  // From any thread.
  void RefreshTradingTables();

  // --- life cycle (before Start, or on the data manager's thread) ---
  // Keeps the main window (the watchdog tells it of reconnects), adds the
  // four permanent tasks (rates, open trades, server events, system
  // messages), serves the latest-rate lookups from the rates task and
  // gives the client data its rate look-up (cleared again by Shutdown).
  // The table cache login (account_cache_folder.h) must be set before.
  void AddBuiltinTasks(WindowHandle mainWindow);
  // The task is never deleted by a detach.
  bool AddPermanentTask(SchedulerTask* task);
  // Takes the task (false and nothing for null), attaches the view if any.
  bool AddTask(SchedulerTask* task, WindowHandle view);
  // The rates task's table for the latest-rate lookups (null: none).
  void SetLatestRates(LatestRates* rates);
  void SetReconnector(Reconnector reconnector);
  // The watchdog's limit of silence in milliseconds instead of the minutes
  // of the construction day (0 goes back to those). For steered runs of the
  // terminal that cannot wait minutes; any thread.
  void SetReconnectLimitMs(std::uint64_t ms);
  // The windows of the rates road (rates views, live charts and the tables
  // the rates move) are told at most once in so many milliseconds, however
  // fast the rates come; the messages between are merged as they come and
  // the windows get the state as it stands at the next telling, which never
  // waits longer than that; the thread gathers the messages meanwhile (see
  // above). 0 (the default): after every pass. The terminal sets
  // kLiveWindowsEveryMs; any thread.
  void SetWindowsEveryMs(int ms) {
    m_windowsEveryMs.store(ms < 0 ? 0 : ms);
    m_wake->Set();  // rates held for the old pace are looked at again
  }
  int WindowsEveryMs() const { return m_windowsEveryMs.load(); }
  // The longest the thread sleeps between passes (0: kIdleWaitMs); tests
  // make it long to show what wakes it. Any thread.
  void SetIdleWaitMs(int ms);
  int IdleWaitMs() const { return m_idleWaitMs.load(); }
  // Asks for a pass soon: for state of a task that changed off the data
  // manager's thread without a reply or a command. Any thread.
  void Wake() { m_wake->Set(); }
  // Stops the thread (releasing it from a send it waits in) and keeps the
  // tasks and the queued commands: passes may then be run by hand. Nothing
  // when there is no thread. Not from the data manager's thread.
  void StopThread();
  // StopThread, then deletes every task and every queued command.
  void Shutdown();

  // One pass, then the wait for what needs the next one (see above; a pass
  // run by hand waits at most kDispatchBudgetMs); the worker loop repeats
  // it. Tests may call it themselves while the thread is not running.
  // Passes never run on two threads: while the thread is there (started and
  // not yet joined), a pass asked on any other thread is refused and
  // logged.
  void Run() override;

  // --- command bodies (data manager's thread) ---
  bool DoAttach(WindowHandle view, const ViewTaskKey& key);
  bool AttachToExisting(WindowHandle view, const ViewTaskKey& key);
  bool CreateTaskFor(WindowHandle view, const ViewTaskKey& key);
  bool DoDetach(WindowHandle view, const ViewTaskKey& key);
  void DoRefresh(const ViewTaskKey& key);
  void DoResetAll();
  void DoRefreshAll();

  // --- state ---
  DataClock& Clock() const { return *m_clock; }
  SessionManager& Session() const { return *m_session; }
  WindowHandle MainWindow() const { return m_mainWindow.load(); }
  // The permanent tasks; null before AddBuiltinTasks and after Shutdown
  // (read them on the data manager's thread, or while it does not run).
  TradesTask* GetTradesTask() const { return m_tradesTask; }
  RatesTask* GetRatesTask() const { return m_ratesTask; }
  int ReconnectMinutes() const { return m_reconnectMinutes; }
  // When the watchdog will try the connection by itself next (in
  // DataClock::WallTime's seconds): the silence limit after the last dispatch
  // or the end of its last rounds. None while it will not: offline
  // (g_online cleared), without a reconnector, while its rounds run, or
  // while the session is logged on (it then only watches for silence). Any
  // thread.
  std::optional<std::time_t> NextReconnectTime() const;
  std::uint64_t ReconnectLimitMs() const { return m_reconnectLimitMs.load(); }
  std::size_t TaskCount() const;
  // The tasks' names in task order (any thread).
  std::vector<std::string> TaskNames() const;
  // The tasks themselves: on the data manager's thread, or while it is not
  // running.
  const std::vector<SchedulerTask*>& Tasks() const { return m_tasks; }
  std::size_t QueuedCommands() const;
  // Reconnects the watchdog attempted.
  std::uint64_t ReconnectCount() const { return m_reconnects.load(); }
  // Data connections the watchdog closed for delivering only damage.
  std::uint64_t DataRenewals() const { return m_dataRenewals.load(); }
  // Times the trading tables were asked again after lost frames.
  std::uint64_t CatchUpCount() const { return m_catchUps.load(); }
  // Passes ended so far (any thread).
  std::uint64_t PassesEnded() const;
  // Wakes the thread and waits until a pass that began after this call has
  // ended: the commands queued before the call have then been carried out
  // and the windows they attached fed. False on time-out.
  bool WaitForPass(int timeoutMs);

 protected:
  void OnStart() override;

 private:
  struct PassCounter;

  void Watchdog();
  // A dispatch, or the watchdog's rounds ended, at `now` (steady ms).
  void NoteActivity(std::uint64_t now);
  // Why the watchdog reconnects now (empty: it does not).
  std::string ReconnectCause(std::uint64_t now);
  // Follows the session's lost frames and logons (every pass, also offline).
  void NoteSessionChanges(std::uint64_t now);
  // Follows the data connection's damage and whole replies.
  void NoteDataDamage(std::uint64_t now);
  // Closes a data connection that delivered only damage for longer than
  // the limit (see above).
  void RenewDamagedDataConnection(std::uint64_t now);
  void CatchUpAfterLostFrames();
  // Frames lost or dropped for doubt on the trading connections so far.
  std::uint64_t TradingLosses() const;
  // Sleeps until the wake-up is set or the next pass is due (see above).
  void WaitForWork();
  // Milliseconds until the watchdog or a delayed catch-up needs a pass;
  // SchedulerTask::kNoDeadline when neither does.
  int MsUntilOwnDeadline() const;
  void DispatcherStep();
  void SchedulerStep();
  void ClientManagerStep();
  void RunCommands();
  void InitNewViews();
  // Runs a step; a fault shows the step's Retry/Cancel box: Retry goes on,
  // Cancel passes the fault to the worker loop.
  void WithFaultBox(const char* faultText, const std::function<void()>& step);

  void Queue(std::unique_ptr<ViewCommand> first, std::unique_ptr<ViewCommand> second = nullptr);
  bool OnDataThread() const;
  // At once on the data manager's thread, else queued.
  void OnDataThreadOrQueue(std::function<void(DataManager&)> call);
  void ForEachTask(const std::function<void(SchedulerTask&)>& slot);
  // Removes the task from the array (under the task lock) and deletes it
  // outside the lock.
  void DeleteTask(std::size_t index);

  const std::shared_ptr<DataClock> m_clock;
  SessionManager* const m_session;
  const int m_reconnectMinutes;  // fixed by the day of construction
  std::atomic<std::uint64_t> m_reconnectLimitMs;  // the minutes unless a steered run set it
  std::atomic<int> m_windowsEveryMs{0};
  // Steady ms of the last dispatch, construction or watchdog reconnect;
  // written on the data manager's thread, read by NextReconnectTime.
  std::atomic<std::uint64_t> m_lastActivity;
  std::atomic<std::time_t> m_lastActivityWall;  // DataClock::WallTime at the same moment
  std::atomic<WindowHandle> m_mainWindow{platform::ui::kNoWindow};

  std::vector<SchedulerTask*> m_tasks;  // owned; changed only on the data manager's thread, under the task lock
  mutable std::mutex m_taskLock;
  LatestRates* m_latestRates = nullptr;  // under the task lock
  TradesTask* m_tradesTask = nullptr;    // permanent tasks, owned in m_tasks
  RatesTask* m_ratesTask = nullptr;
  // The client data's rate look-up calls this manager through it; Shutdown
  // clears it (waiting for a look-up in progress) before the manager goes.
  struct RateLookupLink;
  std::shared_ptr<RateLookupLink> m_rateLookupLink;

  std::deque<std::unique_ptr<ViewCommand>> m_commands;
  mutable std::mutex m_commandLock;
  // Set by every queued command, by the connections' activity, and to stop
  // the thread; auto-reset by the wait it ends.
  const platform::sync::EventHandle m_wake = platform::sync::CreateEvent(false, false);
  // The connections' listener that sets m_wake, except for pushed rates
  // while the thread gathers them (see WaitForWork).
  struct ActivityWake;
  const std::shared_ptr<ActivityWake> m_activity;
  std::atomic<int> m_idleWaitMs{kIdleWaitMs};

  Reconnector m_reconnector;  // set before Start
  std::atomic<bool> m_hasReconnector{false};  // a reconnector is set
  std::atomic<bool> m_inRounds{false};        // the watchdog's rounds run
  std::atomic<bool> m_stopping{false};        // the thread is being stopped: no rounds begin
  std::atomic<std::uint64_t> m_reconnects{0};
  std::optional<std::uint64_t> m_lastReconnectMs;  // steady ms the watchdog's last rounds ended
  // The session's trading logons as last seen: one that changed without
  // the watchdog was a renewal by another road (a request's own connect).
  std::uint64_t m_tradingLogonsSeen;
  // The logons a BroadcastReconnected was asked for (they need no other).
  std::atomic<std::uint64_t> m_tradingLogonsTold{0};
  // Damaged frames on the trading connections with no sound rates message
  // between: steady ms of the first loss since the last sound one and of
  // the latest loss, and the session's count when last looked at. Rates that arrive only damaged
  // for longer than the watchdog's limit are silence, whatever else
  // (the catch-up's own replies) is dispatched meanwhile.
  std::optional<std::uint64_t> m_damagedSinceMs;
  std::uint64_t m_lastLossMs = 0;
  std::uint64_t m_lossesNoted;
  // The same for the data connections, whose run ends at a reply handed on
  // whole (no push travels there to end it), and the counts last seen.
  std::optional<std::uint64_t> m_dataDamagedSinceMs;
  std::uint64_t m_dataLastLossMs = 0;
  std::uint64_t m_dataLossesNoted;
  std::uint64_t m_dataRepliesNoted;
  std::atomic<std::uint64_t> m_dataRenewals{0};

  // The catch-up after lost frames, on the data manager's thread: the
  // trading connections' count (TradingLosses) when it was last acted on,
  // and when.
  std::uint64_t m_lostSeen;
  std::optional<std::uint64_t> m_lastCatchUpMs;
  std::uint64_t m_catchUpSpacingMs = kCatchUpEveryMs;
  std::atomic<std::uint64_t> m_catchUps{0};

  std::atomic<std::thread::id> m_passThread{};  // the thread that runs the passes
  mutable std::mutex m_passLock;
  std::condition_variable m_passEnded;
  std::uint64_t m_passesStarted = 0;
  std::uint64_t m_passesEnded = 0;
};
