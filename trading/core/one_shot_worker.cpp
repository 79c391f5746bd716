/*
 * Runs a function on a thread of its own and counts the workers still going. A worker enters its
 * flights when it is built and leaves them when it is destroyed; a waiter sleeps until the count
 * is zero again.
 */
#include "trading/core/one_shot_worker.h"

#include <chrono>

#include "foundation/threads/worker_thread.h"

namespace trading {

namespace {

WorkerFlight& AllOneShots() {
  static WorkerFlight& flight = WorkerFlight::Make();
  return flight;
}

class OneShotWorker : public WorkerThread {
 public:
  OneShotWorker(std::string name, std::function<void()> work, WorkerFlight* flight)
      : WorkerThread(std::move(name)), m_work(std::move(work)), m_flight(flight) {
    // Counted on the caller's thread, before the worker starts, so that a wait begun right after
    // RunOneShot already sees it.
    AllOneShots().Enter();
    if (m_flight) m_flight->Enter();
  }
  ~OneShotWorker() override {
    if (m_flight) m_flight->Leave();
    AllOneShots().Leave();
  }
  void Run() override { m_work(); }
  // The object is gone after this, so nothing may touch the worker once its thread has ended.
  void OnExit() override { delete this; }

 private:
  std::function<void()> m_work;
  WorkerFlight* m_flight;
};

}  // namespace

void WorkerFlight::Enter() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_count;
}

void WorkerFlight::Leave() {
  std::lock_guard<std::mutex> guard(m_lock);
  --m_count;
  m_done.notify_all();
}

bool WorkerFlight::WaitForAll(int timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  // The count is tested before sleeping: an idle flight returns true at once, even with a timeout
  // of 0.
  return m_done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_count == 0; });
}

void RunOneShot(std::string name, std::function<void()> work, WorkerFlight* flight) {
  auto* worker = new OneShotWorker(std::move(name), std::move(work), flight);
  worker->StartOnce();  // deletes itself when its thread ends
}

bool WaitForOneShotWorkers(int timeoutMs) { return AllOneShots().WaitForAll(timeoutMs); }

}  // namespace trading
