#pragma once
// RatesTask: the permanent task of the rates stream. It keeps the
// cumulative rates table (the latest tick of every instrument that ever
// arrived, in ascending order of instrument id) and spreads every rates
// message through the program: the DDE advise, the daily highs and lows,
// the fresh-rates broadcast to every task, and the cumulative table to every
// rates view (WM_USER+201; a window always gets the cumulative table, never
// the message's ticks).
//
// The rates stream flows on a trading connection only after that
// connection was asked for it, so the request is sent at start-up and again
// whenever the session's trading connection is a new one (after a
// reconnect, by the watchdog, the user or the session itself); a refresh
// never sends it again on the same connection. A start without an
// instrument list asks for it all the same (its messages show the line
// alive) but cannot read a price in it: it asks once more when the list
// came.
//
// Threads: everything runs on the data manager's thread except the
// latest-rate lookups (LatestRates), which come from any thread. The
// cumulative table is written only on the data manager's thread, under the
// rates lock; other threads read it under that lock, and a price they
// overwrite is applied on the data manager's thread at its next pass. So a
// rates view, which reads the table during the send while the data
// manager's thread waits, never sees it change. No lock is held across a
// send or a server request.
//
// A pass takes every rates message queued at that moment, so the windows
// are never more than one pass behind the server however fast it pushes.
// Each message still goes down the whole road on its own, in arrival order
// (the daily highs and lows and the fresh-rates broadcast, through which
// live charts see every tick); the DDE clients are advised once per pass,
// after its last merge, so a burst wakes the quote server's thread once;
// the rates windows are told once per pass: the cumulative table (a later
// tick of an instrument wins), and before it, when the pass took several
// messages, all their ticks in order (kFreshTicks), so a window that must
// see every price (the price alerts) misses none. When the data manager paces its windows
// (DataManager::SetWindowsEveryMs), the messages that come sooner than that
// after the last telling wait where they are until the time is up
// (msRatesHeld), and are then taken as one pass, each down the road in
// arrival order, and told together; so the data manager's thread wakes once
// per telling however fast they come. Messages taken sooner all the same (a
// pass run with messages in hand) are merged as they come and told when the
// time is up, also when no message follows; the pass end every task hears
// (notifyRatesPassEnd) is that telling.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/latest_rates.h"
#include "data/tasks/npp_scheduler_task_impl.h"
#include "data/tasks/task_params.h"
#include "platform/ui/program_messages.h"

class ServerConnection;

class RatesTask : public Npp_SchedulerTaskImpl<QueryResponse::TICK>, public LatestRates {
 public:
  // To the rates windows, before the cumulative table of a pass that took
  // several messages: all their ticks in arrival order (in the envelope as
  // an Npp_Table<QueryResponse::TICK>).
  static constexpr platform::ui::UINT kFreshTicks = platform::ui::msg::kFreshTicks;

  RatesTask();
  // Logs the most messages one pass found waiting.
  ~RatesTask() override;

  // Never executed, or the session's trading connection is logged on and
  // is not the one the rates were last asked on, or they were asked while
  // the program's instrument list was awaited (InstrumentList::Awaited) and
  // it has come since.
  bool isDue() const override;
  // Asks for the rates and remembers the connection asked.
  bool execute() override;
  // Applies the prices other threads overwrote, then waits for a message;
  // false at once while the messages are held (msRatesHeld).
  bool waitResponse(int milliseconds) override;
  // Windows owed a telling need a pass when its time comes, and messages
  // no longer held one at once.
  int msUntilNextPass() const override;
  // With paced windows, while messages wait that came before the windows
  // may be told again: the milliseconds until then, when they are taken.
  int msRatesHeld() const override;
  bool matches(const ViewTaskKey& key) const override { return key.kind() == task_kind::kRates; }
  // Takes every rates message queued at this moment, in arrival order, as
  // one pass: each goes down the rates road, then the windows are told once.
  // While the instrument list is awaited they are taken and dropped.
  bool dispatch() override;
  // One message as a pass of its own.
  bool dispatchReply(CCommand<>* reply);
  // The pass over messages already taken, oldest first.
  bool dispatchMessages(std::vector<std::unique_ptr<CCommand<>>> replies);
  // The rates road of one message (see the file comment).
  void about2dispatch(Table* ticks) override;
  void beforeDispatch(Table* ticks) override;
  void sendToView(WindowHandle view, const Table* table, bool first) override;
  // The ticks the last pass merged, in arrival order, when it took several
  // messages (a pass of one keeps none: its table is the current one); with
  // paced windows, those of the passes since the windows were last told.
  const TickTable& passTicks() const { return m_passTicks; }
  // The most messages one pass took: how far the passes fell behind the
  // stream at worst.
  std::size_t mostQueued() const { return m_mostQueued; }
  std::string name() const override { return "Npp_RatesParam"; }

  // --- LatestRates (any thread) ---
  bool latestTick(int instrumentId, QueryResponse::TICK& tick) const override;
  bool setLatestPrices(int instrumentId, double bid, double ask) override;

  // The cumulative table: on the data manager's thread, or while it does
  // not run.
  const TickTable& allRates() const { return m_rates; }

 private:
  // The ticks of one message into the cumulative table, in message order
  // (a later tick of an instrument wins).
  void merge(const Table& ticks);
  // The pass's windows: the ticks of a pass of several messages, then the
  // cumulative table.
  void sendPassToViews();
  // The windows told of the passes since the last telling (sendPassToViews
  // and the pass end for every task).
  void tellWindows();
  // Milliseconds until the windows may be told again (0 or less: now).
  int windowsWaitMs() const;
  // Paced windows that may not be told yet: messages stay where they are.
  bool holdingMessages() const;
  void applyPendingPrices();
  // The instrument's record in the cumulative table; null when it has none.
  QueryResponse::TICK* find(int instrumentId) const;
  // Rebuilds the index after an instrument joined the table.
  void reindex();

  TickTable m_rates;              // written on the data manager's thread under m_ratesLock
  // Per instrument id (ids are small: one byte on the wire), its record in
  // m_rates, or null; so a message touches only its own instruments'
  // records, without a search or an index into the table. Records keep
  // their places when the table grows at its end; kept with m_rates.
  std::vector<QueryResponse::TICK*> m_slots;
  mutable std::mutex m_ratesLock;
  std::map<int, std::pair<double, double>> m_pendingPrices;  // bid, ask; under m_ratesLock
  bool m_hasPending = false;                                  // under m_ratesLock
  std::weak_ptr<ServerConnection> m_askedOn;  // the trading connection the rates were last asked on
  bool m_askedUnpriced = false;  // last asked while the instrument list was awaited
  Npp_RatesParam m_params;
  TickTable m_passTicks;  // see passTicks
  int m_passMessages = 0;  // messages of the last pass that brought a table
  int m_passTables = 0;    // tables of the pass that went down the road
  bool m_inPass = false;   // the windows are told at the end of the pass
  bool m_passAdvise = false;  // the pass merged a message: the DDE clients are advised at its end
  bool m_windowsDue = false;    // passes took messages the windows were not told of
  bool m_windowsTold = false;   // the pass counters start again with the next pass
  std::optional<std::uint64_t> m_lastToldMs;  // the owner's steady clock; none before the first telling
  std::size_t m_mostQueued = 0;  // see mostQueued
};
