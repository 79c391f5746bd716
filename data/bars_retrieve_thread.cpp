/*
 * Runs one bar-cache retrieve on its own thread and hands the store to the polling task through a
 * shared result. Run fills the result through finish, and the task reads it with isDone, wait and
 * take, all under the result's mutex.
 */
#include "data/bars_retrieve_thread.h"

#include <chrono>

#include "platform/ui/dialogs.h"

bool BarsRetrieveResult::isDone() const {
  std::lock_guard lock(m_mutex);
  return m_finished;
}

bool BarsRetrieveResult::wait(int timeout_ms) const {
  std::unique_lock lock(m_mutex);
  // The flag is tested before sleeping, so a finish that came earlier is seen at once and a
  // spurious wake-up does not count as the end.
  return m_done.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return m_finished; });
}

std::unique_ptr<Gpp_BarStore> BarsRetrieveResult::take() {
  std::lock_guard lock(m_mutex);
  return std::move(m_store);
}

void BarsRetrieveResult::finish(std::unique_ptr<Gpp_BarStore> store) {
  {
    std::lock_guard lock(m_mutex);
    m_store = std::move(store);
    m_finished = true;
  }
  m_done.notify_all();
}

BarsRetrieveThread::BarsRetrieveThread(std::shared_ptr<BarsRetrieveResult> result, const Npp_BarsRange& range,
                                       Npp_BarsRepository& repository)
    : SelfDestroyThread("BarsRetrieveThread"), m_result(std::move(result)), m_range(range), m_repository(repository) {}

void BarsRetrieveThread::Launch(std::shared_ptr<BarsRetrieveResult> result, const Npp_BarsRange& range,
                                Npp_BarsRepository& repository) {
  (new BarsRetrieveThread(std::move(result), range, repository))->StartOnce();
}

void BarsRetrieveThread::Run() {
  std::unique_ptr<Gpp_BarStore> store;
  try {
    store = m_repository.retrieve(m_range, true);
    if (store) store->resetCursor();
  } catch (...) {
    // A store whose cursor reset threw is dropped too, so the task gets null.
    store.reset();
    platform::ui::ShowNotice(ErrorCaption(), "BARS_REPOSITORY.retrieve", platform::ui::NoticeKind::Error);
  }
  // Outside the try, so a failed retrieve also ends the task's wait.
  m_result->finish(std::move(store));
}
