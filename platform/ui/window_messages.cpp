/*
 * Delivers messages to window procedures on the threads that own the windows, through a
 * process-wide registry from handle to loop and procedure. A send from another thread is recorded
 * there, posted to the owner's loop and waited for. Destroying a window, blocking a thread and
 * beginning shutdown each collect the affected sends under the registry mutex and release them
 * after dropping it. ThreadMessageLoop supplies a loop that runs its tasks in order on a thread of
 * its own.
 */
#include "platform/ui/window_messages.h"

#include "platform/ui/gui_calls.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <vector>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace platform::ui {
namespace {

// One SendMessage waiting for its procedure on another thread.
struct PendingSend {
  std::mutex mutex;
  std::condition_variable done_cv;
  bool running = false;    // the procedure has started: the sender must wait for it
  bool done = false;       // the procedure has returned
  bool abandoned = false;  // the sender gave up: the procedure must not run
  LRESULT result = 0;
  // Taken when the object is made, so it has to be made on the sending thread; BlockSendsFrom
  // finds a thread's sends by it.
  std::thread::id sender = std::this_thread::get_id();
};

// Lookup hands out copies, so the loop and the procedure outlive an erase from the registry for as
// long as a caller is using them.
struct Window {
  std::shared_ptr<MessageLoop> loop;
  std::shared_ptr<WindowProc> proc;
};

// The mutex guards all the other fields. It is released before a procedure is called or a send's
// mutex is taken, so a procedure can itself send, create or destroy windows.
struct Registry {
  std::mutex mutex;
  std::unordered_map<WindowHandle, Window> windows;
  // Sends in flight per window, so that destroying the window wakes them.
  std::unordered_multimap<WindowHandle, std::weak_ptr<PendingSend>> pending;
  // Threads whose sends return at once (BlockSendsFrom).
  std::unordered_set<std::thread::id> blocked;
  WindowHandle next = 1;
};

Registry& Reg() {
  static Registry* registry = new Registry;  // used until the very end of the process
  return *registry;
}

std::atomic<bool> g_shutdown{false};

bool Lookup(WindowHandle window, Window& out) {
  if (window == kNoWindow) return false;
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(window);
  if (it == r.windows.end()) return false;
  out = it->second;
  return true;
}

// Releases senders whose procedure has not started yet.
void Abandon(const std::shared_ptr<PendingSend>& send) {
  // The test and the flag share the mutex under which the task sets running: either the task sees
  // abandoned and skips the procedure, or this finds running set and leaves the sender waiting for
  // the result.
  std::lock_guard lock(send->mutex);
  if (!send->running && !send->done) {
    send->abandoned = true;
    send->done_cv.notify_all();
  }
}

void AbandonAllPending() {
  std::vector<std::shared_ptr<PendingSend>> sends;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    for (auto& [handle, weak] : r.pending)
      if (auto s = weak.lock()) sends.push_back(std::move(s));
  }
  for (auto& s : sends) Abandon(s);
}

void ForgetPending(WindowHandle window, const std::shared_ptr<PendingSend>& send) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  auto range = r.pending.equal_range(window);
  // Several threads may be sending to one window, so the entry is picked by its send, not by the
  // handle alone. DestroyWindowHandle may have removed it already; then nothing matches.
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second.lock() == send) {
      r.pending.erase(it);
      return;
    }
  }
}

}  // namespace

WindowHandle CreateWindowHandle(std::shared_ptr<MessageLoop> loop, WindowProc proc) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  WindowHandle handle;
  // The counter can wrap: after 4294967295 it gives 0, which is skipped as kNoWindow, then 1,
  // which is skipped too if that window still exists.
  do {
    handle = r.next++;
  } while (handle == kNoWindow || r.windows.count(handle));
  r.windows[handle] = {std::move(loop), std::make_shared<WindowProc>(std::move(proc))};
  return handle;
}

void DestroyWindowHandle(WindowHandle window) {
  std::vector<std::shared_ptr<PendingSend>> sends;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // Erased under the same lock that collects the sends: a send that registers later finds no
    // window and returns 0, and a task already queued finds none when it runs.
    r.windows.erase(window);
    auto range = r.pending.equal_range(window);
    for (auto it = range.first; it != range.second; ++it)
      if (auto s = it->second.lock()) sends.push_back(std::move(s));
    r.pending.erase(window);
  }
  for (auto& s : sends) Abandon(s);
}

bool IsWindow(WindowHandle window) {
  Window w;
  return Lookup(window, w);
}

static bool SendsBlocked() {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  return r.blocked.count(std::this_thread::get_id()) != 0;
}

LRESULT SendMessage(WindowHandle window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_shutdown || SendsBlocked()) return 0;
  Window w;
  if (!Lookup(window, w)) return 0;
  // Queuing here would deadlock, as this thread would wait for a task that only it can run.
  if (w.loop->InLoopThread()) return (*w.proc)(message, wparam, lparam);

  auto send = std::make_shared<PendingSend>();
  {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    // Checked again with the registration, so that a block that comes
    // later finds this send and releases it.
    if (!r.windows.count(window) || r.blocked.count(send->sender)) return 0;
    r.pending.emplace(window, send);
  }
  // The task shares ownership of the send, since an abandoned sender returns while the task may
  // still be queued.
  const bool queued = w.loop->Post([window, send, message, wparam, lparam] {
    {
      std::lock_guard lock(send->mutex);
      if (send->abandoned) return;
      send->running = true;
    }
    // Holding this copy keeps the procedure alive even if it destroys its own window during the
    // call.
    Window current;
    LRESULT result = 0;
    // The window may have gone between the send and now.
    if (Lookup(window, current)) result = (*current.proc)(message, wparam, lparam);
    std::lock_guard lock(send->mutex);
    send->result = result;
    send->done = true;
    send->done_cv.notify_all();
  });
  // A loop that no longer runs, or a shutdown that began while we
  // registered, must not leave us waiting.
  if (!queued || g_shutdown) Abandon(send);

  LRESULT result = 0;
  {
    std::unique_lock lock(send->mutex);
    send->done_cv.wait(lock, [&] { return send->done || send->abandoned; });
    result = send->done ? send->result : 0;
  }
  ForgetPending(window, send);
  return result;
}

bool PostMessage(WindowHandle window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_shutdown) return false;
  Window w;
  if (!Lookup(window, w)) return false;
  // True means queued, not handled: the task looks the handle up again and drops the message if
  // the window has gone by then.
  return w.loop->Post([window, message, wparam, lparam] {
    Window current;
    if (Lookup(window, current)) (*current.proc)(message, wparam, lparam);
  });
}

void BeginShutdown() {
  // The flag goes up before the sweep. A sender that registered earlier is found by the sweep; one
  // that registers later sees the flag after its Post and abandons its own send.
  g_shutdown = true;
  AbandonAllPending();
  detail::ReleaseGuiCallsForShutdown();
}

bool ShutdownBegun() { return g_shutdown; }

void BlockSendsFrom(std::thread::id sender) {
  std::vector<std::shared_ptr<PendingSend>> sends;
  {
    Registry& r = Reg();
    std::lock_guard lock(r.mutex);
    r.blocked.insert(sender);
    for (auto& [handle, weak] : r.pending)
      if (auto s = weak.lock(); s && s->sender == sender) sends.push_back(std::move(s));
  }
  for (auto& s : sends) Abandon(s);
}

void UnblockSendsFrom(std::thread::id sender) {
  Registry& r = Reg();
  std::lock_guard lock(r.mutex);
  // An id may be reused once its thread has ended, so one left in the set could silence an
  // unrelated new thread.
  r.blocked.erase(sender);
}

void ResetShutdown() { g_shutdown = false; }

// ---------------------------------------------------------------------------

struct ThreadMessageLoop::State {
  std::mutex mutex;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  std::thread thread;
  std::thread::id id;
};

ThreadMessageLoop::ThreadMessageLoop() : m_state(std::make_unique<State>()) {}

std::shared_ptr<ThreadMessageLoop> ThreadMessageLoop::Start() {
  std::shared_ptr<ThreadMessageLoop> loop(new ThreadMessageLoop);
  State* s = loop->m_state.get();
  std::promise<void> started;
  auto ready = started.get_future();
  s->thread = std::thread([s, &started] {
    {
      std::lock_guard lock(s->mutex);
      s->id = std::this_thread::get_id();
    }
    started.set_value();
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lock(s->mutex);
        s->cv.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
        // Stopping alone does not end the thread: with three tasks queued at Stop, the loop still
        // runs all three before it returns here.
        if (s->tasks.empty()) return;  // stopping and drained
        task = std::move(s->tasks.front());
        s->tasks.pop_front();
      }
      // Runs unlocked, so the task can call Post or InLoopThread on this loop.
      task();
    }
  });
  // The thread uses the local promise by reference, and InLoopThread needs the stored id as soon
  // as the caller has the loop.
  ready.wait();
  return loop;
}

ThreadMessageLoop::~ThreadMessageLoop() { Stop(); }

void ThreadMessageLoop::Stop() {
  {
    std::lock_guard lock(m_state->mutex);
    // Set under the mutex so that the waiting thread cannot miss it between its test and its
    // sleep.
    m_state->stopping = true;
  }
  m_state->cv.notify_all();
  if (m_state->thread.joinable()) {
    if (m_state->thread.get_id() == std::this_thread::get_id()) {
      m_state->thread.detach();  // stopped from its own task: let it run out
    } else {
      m_state->thread.join();
    }
  }
}

bool ThreadMessageLoop::InLoopThread() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->id == std::this_thread::get_id();
}

bool ThreadMessageLoop::Post(std::function<void()> task) {
  {
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopping) return false;
    m_state->tasks.push_back(std::move(task));
  }
  m_state->cv.notify_one();
  return true;
}

}  // namespace platform::ui
