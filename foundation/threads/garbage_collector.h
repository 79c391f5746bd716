#pragma once
// The background deleter of parsed XML trees. Readers of large cache files
// hand their finished trees to it instead of freeing them on their own
// thread; it frees them on its thread, first some time after it starts
// (20 seconds), then at every pass (3 seconds).
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "foundation/threads/worker_thread.h"

namespace XML_Parser {
class Tag;
}

class GarbageCollector : public WorkerThread {
 public:
  using Delay = std::chrono::milliseconds;

  // The one collector of the program, started at the end of start-up and
  // stopped at shut-down.
  static GarbageCollector& instance();

  explicit GarbageCollector(Delay first = std::chrono::seconds(20), Delay next = std::chrono::seconds(3));
  // Frees the trees still queued. Stop the collector first.
  ~GarbageCollector() override;

  // Queues a root for deletion; the collector owns it from now on. Null is
  // ignored. Any thread.
  void Add(XML_Parser::Tag* root);
  // Wakes the collector from its wait, waits for it to end, and frees what
  // is still queued: shut-down does not wait out the delay.
  void Stop() override;

  // Trees waiting to be freed.
  std::size_t Pending() const;

 protected:
  // Waits for the delay (or a stop), then frees every queued tree.
  void Run() override;

 private:
  void Collect();

  mutable std::mutex m_lock;  // guards the queue
  std::vector<XML_Parser::Tag*> m_queue;
  std::mutex m_waitLock;
  std::condition_variable m_wake;
  Delay m_delay;
  const Delay m_next;
};
