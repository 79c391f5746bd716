#pragma once
// Every background thread of the program is a WorkerThread: a named thread
// that repeats one step, Run, until it is asked to stop. An exception out of
// a step asks the user, in the "Worker Error" box that names the worker,
// whether to go on: Retry runs the next step, Cancel ends this worker (the
// process goes on).
//
// Rules of use:
// - No thread starts in a constructor: the owner calls Start or StartOnce
//   once the object is complete.
// - Every worker is stopped (Stop, or RequestStop then Join) by its owner
//   before it is destroyed. The derived part of a worker is gone by the time
//   the base destructor runs, so the base cannot stop it safely; when it
//   finds a thread still attached it logs the mistake and stops and joins it
//   all the same, which is only sound if Run touches nothing of the derived
//   class after its destructor has started.
// - A worker never calls Stop, Join or TerminateAndJoin on itself; it ends
//   itself with RequestStop. (Should it try, the wait is skipped and logged
//   rather than deadlocking.)
#include <atomic>
#include <memory>
#include <string>
#include <thread>

class WorkerThread {
 public:
  explicit WorkerThread(std::string name);
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // One step of the worker's loop, on the worker thread.
  virtual void Run() = 0;
  // Waits without a time limit for the thread to end and forgets it;
  // nothing when there is no thread.
  virtual void Join();
  // On the worker thread after the loop; empty.
  virtual void OnExit();
  // On the worker thread before the loop; empty.
  virtual void OnStart();
  virtual ~WorkerThread();
  // Starts the thread in loop mode; nothing when it already runs (neither
  // the priority nor the mode change). The priority is a thread priority
  // value: 0 normal, below 0 lower, above 0 higher.
  virtual void Start(int priority = 0);
  // Starts the thread so that Run is called once (also when that step
  // failed and was retried).
  virtual void StartOnce(int priority = 0);
  // RequestStop, then Join. From another thread only.
  virtual void Stop();
  // Ends the worker without OnExit. A thread cannot be killed safely here,
  // so this asks the loop to stop and waits for the step in progress.
  virtual void Terminate();
  // The same as Terminate.
  virtual void TerminateAndJoin();

  // Asks the loop to end after the current step. Safe from any thread,
  // also from the worker's own Run.
  void RequestStop();
  bool IsRunning() const;
  // Forgets the thread without waiting for it: stopped, no thread
  // attached (a thread still running goes on unattached).
  void ClearHandle();
  bool HasThread() const { return m_thread.joinable(); }

  const std::string& GetName() const { return m_name; }

 protected:
  // The shared start of Start and StartOnce.
  void StartThread(int priority, bool runOnce);
  // True on the worker's own thread.
  bool IsOwnThread() const { return m_thread.get_id() == std::this_thread::get_id(); }

 private:
  static void ThreadProc(WorkerThread* worker);
  // One step inside the fault handler; false when the user cancelled.
  bool RunStep();
  void ApplyPriority() const;
  void WaitForThread();

  std::thread m_thread;
  std::shared_ptr<std::atomic<bool>> m_ended;  // set by the thread as its very last act
  std::atomic<int> m_running{0};
  std::atomic<bool> m_terminated{false};  // the loop ends without OnExit
  bool m_runOnce = false;
  int m_priority = 0;
  std::string m_name;  // the text of the fault box, and the thread's name
};

// A one-shot worker that nobody joins: it deletes itself when its thread
// ends. Always created with new; its creator must not touch it once it is
// started.
class SelfDestroyThread : public WorkerThread {
 public:
  using WorkerThread::WorkerThread;
  ~SelfDestroyThread() override;
  void OnExit() override;    // delete this
  void Terminate() override;  // ends the worker, then deletes it
};
