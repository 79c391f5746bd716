#pragma once
// Short requests of the trading windows run on one-shot workers that delete
// themselves when their thread ends. A flight counts those still running,
// so that an owner (or a test) can wait for them.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

namespace trading {

class WorkerFlight {
 public:
  // A flight that is never destroyed: a detached worker may still signal
  // it while the process ends.
  static WorkerFlight& Make() { return *new WorkerFlight; }

  void Enter();
  // Signalled under the lock, so that a waiter cannot return (and its
  // process end) before the signal is complete.
  void Leave();
  // False when workers still run after `timeoutMs`.
  bool WaitForAll(int timeoutMs);

 private:
  WorkerFlight() = default;
  std::mutex m_lock;
  std::condition_variable m_done;
  int m_count = 0;
};

// Runs `work` once on a named worker thread of its own, counted in `flight`
// when one is given, and always among the program's one-shot workers.
void RunOneShot(std::string name, std::function<void()> work, WorkerFlight* flight = nullptr);

// Waits for every one-shot worker of the program (the order window's, the
// table views' changes, the payments'); false when some still run after
// `timeoutMs`. A worker tells the data manager and posts to windows until
// its last step: the close waits here (once the session is gone, so that
// no worker waits on for an answer) before those go.
bool WaitForOneShotWorkers(int timeoutMs);

}  // namespace trading
