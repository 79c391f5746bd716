#pragma once
// BarsRetrieveThread: a retrieve from the bar cache on a thread of its own,
// for a history chart task that must not wait on the repository lock. It
// runs once, puts the store into a shared result that the task polls, and
// deletes itself.
#include <condition_variable>
#include <memory>
#include <mutex>

#include "data/bars_repository.h"
#include "foundation/threads/worker_thread.h"

// Where the store is put (the event and the result place in one). Shared by
// the thread and the task, so either may go first.
class BarsRetrieveResult {
 public:
  // The retrieve has ended (with or without a store).
  bool isDone() const;
  // Waits up to `timeout_ms` for the end; true when it has ended.
  bool wait(int timeout_ms) const;
  // The store, once; null before the end, when the key has no bar files, or
  // after a failure.
  std::unique_ptr<Gpp_BarStore> take();

  // The thread's side: the store, then the end.
  void finish(std::unique_ptr<Gpp_BarStore> store);

 private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_done;
  bool m_finished = false;
  std::unique_ptr<Gpp_BarStore> m_store;
};

class BarsRetrieveThread : public SelfDestroyThread {
 public:
  BarsRetrieveThread(std::shared_ptr<BarsRetrieveResult> result, const Npp_BarsRange& range,
                     Npp_BarsRepository& repository = BARS_REPOSITORY);

  // Makes the worker and starts it once; nobody may touch it afterwards.
  static void Launch(std::shared_ptr<BarsRetrieveResult> result, const Npp_BarsRange& range,
                     Npp_BarsRepository& repository = BARS_REPOSITORY);

  // Retrieves with loading, resets the store's block cursor, and in every
  // case finishes the result; a failure shows "BARS_REPOSITORY.retrieve".
  void Run() override;

 private:
  std::shared_ptr<BarsRetrieveResult> m_result;
  Npp_BarsRange m_range;
  Npp_BarsRepository& m_repository;
};
