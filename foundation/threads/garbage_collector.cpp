#include "foundation/threads/garbage_collector.h"

#include "foundation/xml/tag.h"

GarbageCollector& GarbageCollector::instance() {
  static GarbageCollector collector;
  return collector;
}

GarbageCollector::GarbageCollector(Delay first, Delay next)
    : WorkerThread("Garbage Collector Fault"), m_delay(first), m_next(next) {}

GarbageCollector::~GarbageCollector() { Stop(); }

void GarbageCollector::Add(XML_Parser::Tag* root) {
  if (!root) return;
  std::lock_guard lock(m_lock);
  m_queue.push_back(root);
}

std::size_t GarbageCollector::Pending() const {
  std::lock_guard lock(m_lock);
  return m_queue.size();
}

void GarbageCollector::Stop() {
  RequestStop();
  {
    // Taken so the wake-up cannot fall between the collector's test of the
    // flag and its wait.
    std::lock_guard lock(m_waitLock);
  }
  m_wake.notify_all();
  WorkerThread::Stop();
  Collect();  // also what came after the last pass, or before the first
}

void GarbageCollector::Run() {
  {
    std::unique_lock lock(m_waitLock);
    m_wake.wait_for(lock, m_delay, [this] { return !IsRunning(); });
  }
  Collect();
  m_delay = m_next;
}

void GarbageCollector::Collect() {
  std::lock_guard lock(m_lock);
  for (XML_Parser::Tag*& root : m_queue) {
    delete root;  // frees the whole tree and its text
    root = nullptr;
  }
  m_queue.clear();
  m_queue.shrink_to_fit();
}
