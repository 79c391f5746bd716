#include "foundation/threads/worker_thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <future>
#include <system_error>

#include "foundation/log.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/gui_calls.h"

namespace {

// Thread names hold 15 bytes; cut at a character boundary.
std::string ThreadName(const std::string& name) {
  std::size_t n = std::min<std::size_t>(name.size(), 15);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

WorkerThread::WorkerThread(std::string name) : m_name(std::move(name)) {}

WorkerThread::~WorkerThread() {
  if (!m_thread.joinable()) return;
  if (IsOwnThread()) {  // deleted from its own thread: nobody to wait for
    m_thread.detach();
    return;
  }
  Log("Worker '" + m_name + "' destroyed without Stop or Join; stopping it now");
  RequestStop();
  m_thread.join();
}

void WorkerThread::OnExit() {}
void WorkerThread::OnStart() {}

void WorkerThread::Start(int priority) { StartThread(priority, false); }
void WorkerThread::StartOnce(int priority) { StartThread(priority, true); }

void WorkerThread::StartThread(int priority, bool runOnce) {
  if (IsRunning()) return;  // already running: neither priority nor mode change
  // A thread asked to stop but not joined yet is joined first, before the
  // flag is set again (it would otherwise go on looping).
  WaitForThread();
  ClearHandle();
  int stopped = 0;
  if (!m_running.compare_exchange_strong(stopped, 1)) return;
  m_runOnce = runOnce;
  m_priority = priority;
  m_terminated = false;
  // The new thread waits until its handle is stored: a worker that deletes
  // itself must not end before its starter is done with the object.
  std::promise<void> go;
  std::future<void> stored = go.get_future();
  // Shared, not a member: a self-deleting worker is gone when it is set.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  m_ended = ended;
  try {
    m_thread = std::thread([this, stored = std::move(stored), ended] {
      stored.wait();
      ThreadProc(this);
      ended->store(true);
    });
  } catch (const std::system_error& e) {
    Log("Worker '" + m_name + "' could not start its thread: " + e.what());
    m_running = 0;
    return;
  }
  go.set_value();
}

void WorkerThread::ThreadProc(WorkerThread* worker) {
  pthread_setname_np(pthread_self(), ThreadName(worker->m_name).c_str());
  worker->ApplyPriority();
  try {
    worker->OnStart();
  } catch (...) {
    Log("Worker '" + worker->m_name + "' failed to start: " + CurrentExceptionText());
    worker->RequestStop();
  }
  while (worker->IsRunning()) {
    if (!worker->RunStep()) break;
    if (worker->m_runOnce) worker->RequestStop();
  }
  if (worker->m_terminated) return;
  try {
    worker->OnExit();  // a self-deleting worker is gone after this
  } catch (...) {
    Log("Worker '" + worker->m_name + "' failed at exit: " + CurrentExceptionText());
  }
}

bool WorkerThread::RunStep() {
  try {
    Run();
    return true;
  } catch (...) {
    Log("Worker '" + m_name + "' step failed: " + CurrentExceptionText());
  }
  if (platform::ui::AskFault("Worker Error", m_name) == platform::ui::FaultAnswer::Retry) return true;
  Log("Worker '" + m_name + "' ended by the user after a failed step");
  RequestStop();
  return false;
}

void WorkerThread::ApplyPriority() const {
  if (m_priority == 0) return;
  // Lower priorities become a higher nice value of this thread; raising one
  // needs privileges the program usually lacks, and is then left normal.
  const int nice = std::clamp(-m_priority * 5, -20, 19);
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

void WorkerThread::WaitForThread() {
  if (!m_thread.joinable()) return;
  if (IsOwnThread()) {
    Log("Worker '" + m_name + "' cannot wait for itself; it ends after this step");
    return;
  }
  // The GUI thread keeps serving the boxes its workers ask for while it
  // waits: the worker may be waiting for one of them right now.
  if (m_ended && platform::ui::IsGuiThread())
    platform::ui::WaitServingGuiCalls([ended = m_ended] { return ended->load(); });
  m_thread.join();
}

void WorkerThread::Join() {
  if (!m_thread.joinable()) return;
  WaitForThread();
  if (!IsOwnThread()) ClearHandle();
}

void WorkerThread::Stop() {
  RequestStop();
  Join();
}

void WorkerThread::Terminate() {
  if (!m_thread.joinable()) return;
  m_terminated = true;
  RequestStop();
  WaitForThread();
  ClearHandle();
}

void WorkerThread::TerminateAndJoin() {
  if (!m_thread.joinable()) return;
  m_terminated = true;
  RequestStop();
  Join();
}

void WorkerThread::RequestStop() {
  int running = 1;
  m_running.compare_exchange_strong(running, 0);
}

bool WorkerThread::IsRunning() const { return m_running.load() == 1; }

void WorkerThread::ClearHandle() {
  m_running = 0;
  if (m_thread.joinable()) m_thread.detach();
}

SelfDestroyThread::~SelfDestroyThread() { ClearHandle(); }

void SelfDestroyThread::OnExit() { delete this; }

void SelfDestroyThread::Terminate() {
  if (HasThread() && IsOwnThread()) {
    // From its own step: the loop ends and OnExit deletes the object.
    RequestStop();
    return;
  }
  WorkerThread::Terminate();
  delete this;
}
