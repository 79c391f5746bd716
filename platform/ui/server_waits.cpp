/*
 * Decides whether a wait about to begin on the calling thread holds the window, and reports it if
 * so. It does on the window's thread itself, or on a thread marked by WindowWaitsForThisThread
 * while no ProgressShown lives. The mark is per thread, whereas the progress count is shared by
 * the whole process.
 */
#include "platform/ui/server_waits.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/ui/gui_calls.h"

namespace platform::ui {
namespace {

struct Checks {
  std::mutex lock;
  std::thread::id windowThread;
  ServerWaitHandler handler;
};

Checks& State() {
  static auto* checks = new Checks;  // asked by workers until the process ends
  return *checks;
}

thread_local bool t_windowWaits = false;
std::atomic<int> g_progressShown{0};

}  // namespace

void DeclareWindowThread(std::thread::id thread) {
  Checks& c = State();
  std::lock_guard guard(c.lock);
  c.windowThread = thread;
}

bool IsWindowThread() {
  {
    Checks& c = State();
    std::lock_guard guard(c.lock);
    if (c.windowThread == std::this_thread::get_id()) return true;
  }
  return IsGuiThread();
}

void NoteServerWait(const std::string& what) {
  const bool window = IsWindowThread();
  if (!window && !(t_windowWaits && g_progressShown.load() == 0)) return;
  // Copied so that it runs outside the lock and may call SetServerWaitHandler itself.
  ServerWaitHandler handler;
  {
    Checks& c = State();
    std::lock_guard guard(c.lock);
    handler = c.handler;
  }
  const std::string where = what + (window ? " on the window's thread" : " for the window's thread");
  if (handler)
    handler(where);
  else
    std::fprintf(stderr, "A wait for the server holds the windows: %s\n", where.c_str());
}

ServerWaitHandler SetServerWaitHandler(ServerWaitHandler handler) {
  Checks& c = State();
  std::lock_guard guard(c.lock);
  std::swap(c.handler, handler);
  return handler;
}

// The earlier mark is restored at the end, so an inner object does not clear that of an outer one.
WindowWaitsForThisThread::WindowWaitsForThisThread() : m_before(t_windowWaits) { t_windowWaits = true; }
WindowWaitsForThisThread::~WindowWaitsForThisThread() { t_windowWaits = m_before; }

// A count, not a flag, as several may live at once and end in any order.
ProgressShown::ProgressShown() { ++g_progressShown; }
ProgressShown::~ProgressShown() { --g_progressShown; }

}  // namespace platform::ui
