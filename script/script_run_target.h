#pragma once
// The recalculation host of a script placed on a chart (an indicator or a
// strategy): full runs over all bars on the host's own "Recalc All" worker,
// incremental runs for new bars on the thread that delivers them. Runs of
// one host never overlap (the run lock); the chart's bar shift is recorded
// at the start of each run; a run that fails switches the host off after
// one "Script Execution Error" box.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/threads/worker_thread.h"
#include "script/el_run_state.h"

namespace script {

class ScriptRunTarget;

// Performs the full runs of one host.
class RecalcAllWorker : public WorkerThread {
 public:
  explicit RecalcAllWorker(ScriptRunTarget& host) : WorkerThread("Recalc All"), m_host(host) {}
  ~RecalcAllWorker() override;
  void SetState(const EL_RunState& state) { m_state = state; }
  void Run() override;
  void OnExit() override;

 private:
  ScriptRunTarget& m_host;
  EL_RunState m_state;
};

class ScriptRunTarget {
 public:
  ScriptRunTarget();
  virtual ~ScriptRunTarget();
  ScriptRunTarget(const ScriptRunTarget&) = delete;
  ScriptRunTarget& operator=(const ScriptRunTarget&) = delete;

  // A full run on the worker (ignored while one is in progress).
  virtual void Run(EL_RunState& state) { StartRecalc(state); }
  // An incremental run on the calling thread.
  virtual void RunIncremental(EL_RunState& state);
  // Stops a full run in progress and waits for the worker. Takes no lock
  // the run holds, so it returns as soon as the run sees the stop request.
  virtual void StopRun();

  void StartRecalc(EL_RunState& state);
  // Waits until a full run in progress has ended (without asking it to
  // stop); nothing when none is.
  void WaitForRun() { m_worker.Join(); }
  // The run body with a full run (the worker's one step).
  void RunFull(EL_RunState& state);
  // Switches the host off and shows the failure box (string 255, the host's
  // name as caption).
  void ReportFailure();

  bool IsRecalculating() const { return m_worker.IsRunning(); }
  // StopRun asked the full run in progress (or about to begin) to end. The
  // context's own flag starts clear with every run, so a host whose run may
  // not have begun yet sets it again from this one when its run starts.
  bool RunStopRequested() const { return m_stopRequested.load(); }
  bool Failed() const { return m_failed.load(); }
  // Hosts that may run again after a failure (a strategy whose properties
  // were confirmed) clear the flag.
  void ClearFailed() { m_failed = false; }
  int RunShift() const { return m_runShift.load(); }
  bool DebugAllowed() const { return m_debugAllowed; }
  // Runs `read` under the run lock: no run changes what the host keeps
  // while it reads. On the GUI thread the wait for a run in progress serves
  // the boxes that run may ask for meanwhile.
  void UnderRunLock(const std::function<void()>& read);
  void SetDebugAllowed(bool allowed) { m_debugAllowed = allowed; }

 protected:
  // Must be called by the most derived destructor: the worker may still be
  // calling the host's run operations.
  void StopWorker();

  // The host's parts: the execution context's runs, its stop request, what
  // a run reads, the name shown as the box caption, and the chart to repaint
  // when a full run ends.
  virtual void PerformFullRun(EL_RunState& state) = 0;
  virtual void PerformIncrementalRun(EL_RunState& state) = 0;
  virtual void RequestStop() = 0;
  // Under the run lock, as each run starts: the host takes what the run
  // will read (its snapshot of the chart) and gives the chart's shift.
  virtual int PrepareRun(EL_RunState&) { return 0; }
  virtual std::string HostName() const = 0;
  virtual void OnFullRunEnded() {}

 private:
  friend class RecalcAllWorker;
  void RunBody(EL_RunState& state, bool full);

  std::atomic<int> m_runShift{0};
  std::recursive_mutex m_runLock;
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_stopRequested{false};
  RecalcAllWorker m_worker;
  bool m_debugAllowed = true;
};

}  // namespace script
