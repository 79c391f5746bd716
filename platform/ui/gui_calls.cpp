/*
 * Hands a worker's call to the GUI thread through one queue and blocks the worker until the call
 * has run or been dropped. CallOnGuiThread queues the call, posts a task that runs ServeGuiCalls
 * and sleeps on the shared condition variable; ServeGuiCalls takes calls from the front and
 * signals when one ends. State changes are made under the one mutex, which is released while a
 * call runs, so a call may itself serve others.
 */
#include "platform/ui/gui_calls.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace platform::ui {
namespace {

enum class CallState { Queued, Running, Done, Dropped };

struct PendingCall {
  const std::function<void()>* call = nullptr;  // the caller's, alive while it waits
  CallState state = CallState::Queued;
};

struct GuiCalls {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::shared_ptr<PendingCall>> queue;
  std::shared_ptr<MessageLoop> loop;
};

GuiCalls& Calls() {
  static auto* calls = new GuiCalls;  // outlives the statics of workers still asking at exit
  return *calls;
}

std::shared_ptr<MessageLoop> Loop() {
  GuiCalls& c = Calls();
  std::lock_guard lock(c.mutex);
  return c.loop;
}

// Removes a call that never started; false when the GUI thread took it.
bool Withdraw(GuiCalls& c, const std::shared_ptr<PendingCall>& pending) {
  // The caller holds c.mutex already, so no lock is taken here.
  for (auto it = c.queue.begin(); it != c.queue.end(); ++it)
    if (*it == pending) {
      c.queue.erase(it);
      pending->state = CallState::Dropped;
      return true;
    }
  return false;
}

}  // namespace

void SetGuiLoop(std::shared_ptr<MessageLoop> loop) {
  GuiCalls& c = Calls();
  std::lock_guard lock(c.mutex);
  c.loop = std::move(loop);
}

bool IsGuiThread() {
  auto loop = Loop();
  return loop && loop->InLoopThread();
}

bool CallOnGuiThread(const std::function<void()>& call) {
  auto loop = Loop();
  if (!loop || loop->InLoopThread()) {
    call();
    return true;
  }
  if (ShutdownBegun()) return false;
  GuiCalls& c = Calls();
  auto pending = std::make_shared<PendingCall>();
  pending->call = &call;
  {
    std::lock_guard lock(c.mutex);
    c.queue.push_back(pending);
    c.changed.notify_all();  // a GUI thread that waits serves it at once
  }
  // A refused post does not settle the matter: a GUI thread waiting in WaitServingGuiCalls may
  // have taken the call already. Then Withdraw fails and the caller must wait on, because the
  // running call is still its own object.
  if (!loop->Post([] { ServeGuiCalls(); })) {
    std::lock_guard lock(c.mutex);
    if (Withdraw(c, pending)) return false;
  }
  std::unique_lock lock(c.mutex);
  for (;;) {
    if (pending->state == CallState::Done) return true;
    if (pending->state == CallState::Dropped) return false;
    if (pending->state == CallState::Queued && ShutdownBegun() && Withdraw(c, pending)) return false;
    c.changed.wait(lock);
  }
}

std::size_t ServeGuiCalls() {
  GuiCalls& c = Calls();
  std::size_t served = 0;
  for (;;) {
    std::shared_ptr<PendingCall> pending;
    {
      std::lock_guard lock(c.mutex);
      if (c.queue.empty()) return served;
      pending = std::move(c.queue.front());
      c.queue.pop_front();
      pending->state = ShutdownBegun() ? CallState::Dropped : CallState::Running;
      if (pending->state == CallState::Dropped) c.changed.notify_all();
    }
    ++served;
    if (pending->state != CallState::Running) continue;
    try {
      (*pending->call)();
    } catch (...) {
      // The caller only waits for the call to end; what it failed at is its own.
    }
    std::lock_guard lock(c.mutex);
    pending->state = CallState::Done;
    c.changed.notify_all();
  }
}

void WaitServingGuiCalls(const std::function<bool()>& done) {
  const bool gui = IsGuiThread();
  GuiCalls& c = Calls();
  for (;;) {
    if (gui) ServeGuiCalls();
    if (done()) return;
    std::unique_lock lock(c.mutex);
    // The time-out is needed because `done` may turn true without a signal. Off the GUI thread the
    // predicate stays false, so `done` is simply polled every 5 ms or so.
    c.changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return gui && !c.queue.empty(); });
  }
}

namespace detail {
void ReleaseGuiCallsForShutdown() {
  GuiCalls& c = Calls();
  // With the mutex held, the wake-up cannot fall between a caller's check of ShutdownBegun and its
  // sleep, where it would be lost.
  std::lock_guard lock(c.mutex);
  c.changed.notify_all();
}
}  // namespace detail

}  // namespace platform::ui
