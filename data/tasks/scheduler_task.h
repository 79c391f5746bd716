#pragma once
// SchedulerTask: one data task of the data manager, shared by every view
// window whose key it matches. It keeps the attached windows, and declares
// the operations through which the data manager schedules it (isDue,
// execute), collects its replies (waitResponse, dispatch), feeds newly
// attached windows (initNewViews), relays server events and fresh rates to
// it, and decides when it may be deleted.
//
// Every operation runs on the data manager's thread (or before it starts
// and after it stopped), so a task needs no lock of its own for what the
// data manager calls.
#include <string>
#include <vector>

#include "platform/ui/window_handle.h"

class DataClock;
class DataManager;
class SessionManager;
class ViewTaskKey;
template <class T>
class Npp_Table;
namespace QueryResponse {
struct TICK;
}

class SchedulerTask {
 public:
  using WindowHandle = platform::ui::WindowHandle;
  using TickTable = Npp_Table<QueryResponse::TICK>;

  SchedulerTask() = default;
  virtual ~SchedulerTask() = default;
  SchedulerTask(const SchedulerTask&) = delete;
  SchedulerTask& operator=(const SchedulerTask&) = delete;

  virtual void onAttach(WindowHandle view) {}
  virtual void onDetach(WindowHandle view) {}
  // Not permanent and no window attached.
  virtual bool canDelete() const { return !m_permanent && m_views.empty(); }
  // Feeds the windows attached since the last call their first data.
  virtual void initNewViews() = 0;
  virtual void forceRefresh() = 0;
  virtual void refresh() = 0;
  virtual bool hasData() const = 0;
  // Sends the task's request; false when it could not be queued.
  virtual bool execute() = 0;
  virtual bool isDue() const = 0;
  // Waits up to that long for the reply; true when it is there.
  virtual bool waitResponse(int milliseconds) = 0;
  // Takes the reply and hands the new data to the windows; true when there
  // was data to hand over.
  virtual bool dispatch() = 0;
  virtual bool matches(const ViewTaskKey& key) const = 0;
  // How long the data manager's thread may sleep, waiting for a reply or a
  // command, before this task needs a pass though neither came (a request
  // that falls due by time, windows owed a telling, a preparation it
  // advances by looking): milliseconds, or kNoDeadline when only a reply, a
  // command, an event or the rates make it act. Asked once a pass.
  static constexpr int kNoDeadline = -1;
  virtual int msUntilNextPass() const { return kNoDeadline; }
  // While pushed rates wait that this task takes only later (paced
  // windows): the milliseconds until it takes them, during which their
  // pushes need not wake the thread; else 0. Asked once a pass.
  virtual int msRatesHeld() const { return 0; }

  // The two tables of every rates message: its ticks and the cumulative
  // table of the latest tick of every instrument.
  virtual void notifyFreshRates(const TickTable* newTicks, const TickTable* allRates) {}
  // The rates task has taken every rates message queued for one pass: what
  // those messages changed goes to the windows now, once.
  virtual void notifyRatesPassEnd() {}
  virtual void onOrdersChanged() {}
  virtual void onAccountChanged() {}
  virtual void onTradesChanged() {}
  virtual void onSettledChanged() {}
  virtual void onPositionsChanged() {}
  virtual void onServerEvent26() {}
  virtual void onServerEvent27() {}
  virtual void onReconnected() {}
  // A pushed event may have been lost on the trading connection (a frame
  // lost there, or dropped for doubt): a task that asks only when an event
  // tells it to asks now.
  virtual void onEventsMayBeLost() {}
  virtual void onNewsArrived(int referenceId) {}
  virtual void onChatMessage(int roomId) {}
  virtual void onChatUsersChanged(int roomId) {}
  virtual void onChatRoomClosed(int roomId) {}
  virtual void onChatBanned(int roomId) {}
  virtual void onSysMessage() {}
  virtual void reset() {}
  // The task's name for diagnostics. Also asked from other threads
  // (DataManager::TaskNames), so it reads nothing that changes.
  virtual std::string name() const = 0;

  // False for no window; else the window is attached (again, when it
  // already was) and will get its first data from initNewViews.
  bool attach(WindowHandle view);
  // Removes the first entry of the window; false when it is not attached.
  // A window that attached and detached before initNewViews ran gets
  // nothing.
  bool detach(WindowHandle view);

  const std::vector<WindowHandle>& attachedViews() const { return m_views; }
  bool isPermanent() const { return m_permanent; }
  void setPermanent() { m_permanent = true; }
  DataManager* owner() const { return m_owner; }
  void setOwner(DataManager* owner) { m_owner = owner; }

 protected:
  // The owner's clock and session; the program's while the task has no
  // owner yet.
  const DataClock& clock() const;
  SessionManager& session() const;
  const std::vector<WindowHandle>& newViews() const { return m_newViews; }
  // The windows attached since the last call; the list is empty afterwards.
  std::vector<WindowHandle> takeNewViews();

 private:
  std::vector<WindowHandle> m_views;     // attach order; a window attached twice is here twice
  std::vector<WindowHandle> m_newViews;  // attached since the last initNewViews
  bool m_permanent = false;              // never deleted by a detach
  DataManager* m_owner = nullptr;
};
