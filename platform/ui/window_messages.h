#pragma once
// Window handles and messages without a windowing system underneath.
//
// A window is a handle registered with the message loop of the thread that
// owns it and a procedure that handles its messages there. SendMessage from
// another thread queues the call on the owner's loop and waits until the
// procedure has returned, so a pointer passed in lparam stays valid for the
// whole call; from the owner's own thread it calls the procedure directly.
// PostMessage queues and returns. Messages to one window run in the order
// they were sent or posted. A handle that was destroyed (or never existed)
// makes both calls no-ops, and a sender that waits for a window being
// destroyed, or for a program that begins to shut down, returns 0 at once
// unless the procedure is already running.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/ui/window_handle.h"

namespace platform::ui {

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr UINT WM_USER = 0x0400;

// The message loop of one thread.
class MessageLoop {
 public:
  virtual ~MessageLoop() = default;
  virtual bool InLoopThread() const = 0;
  // Runs the task later on the loop's thread; tasks run in posting order.
  // False when the loop no longer runs tasks (the task was dropped).
  virtual bool Post(std::function<void()> task) = 0;
};

using WindowProc = std::function<LRESULT(UINT message, WPARAM wparam, LPARAM lparam)>;

// Registers a window; its messages run on `loop`.
WindowHandle CreateWindowHandle(std::shared_ptr<MessageLoop> loop, WindowProc proc);
// Unregisters it: later messages are dropped, waiting senders return 0.
// Called from the owner's thread, it also waits for nothing: a procedure
// that is running there has already returned.
void DestroyWindowHandle(WindowHandle window);

bool IsWindow(WindowHandle window);
LRESULT SendMessage(WindowHandle window, UINT message, WPARAM wparam, LPARAM lparam);
bool PostMessage(WindowHandle window, UINT message, WPARAM wparam, LPARAM lparam);

// From now on sends return 0 at once (waiting ones too) and posts are
// dropped, so no worker can hang on a window while the program closes.
void BeginShutdown();
bool ShutdownBegun();
// Undoes BeginShutdown (tests that simulate several runs in one process).
void ResetShutdown();

// From now on sends from that thread return 0 at once, and a send it is
// waiting in is released (unless its procedure already runs), until
// UnblockSendsFrom. The owner of a worker calls this before it waits for the
// worker to end, so that the worker cannot hang in a send to a window whose
// thread is the one waiting.
void BlockSendsFrom(std::thread::id sender);
void UnblockSendsFrom(std::thread::id sender);

// A message loop on a thread of its own, for windows without a GUI (tests,
// the probe's recording views).
class ThreadMessageLoop : public MessageLoop, public std::enable_shared_from_this<ThreadMessageLoop> {
 public:
  static std::shared_ptr<ThreadMessageLoop> Start();
  ~ThreadMessageLoop() override;
  // Runs what is queued, then ends the thread. Call before the last
  // reference goes away; later posts are dropped.
  void Stop();
  bool InLoopThread() const override;
  bool Post(std::function<void()> task) override;

 private:
  ThreadMessageLoop();
  struct State;
  std::unique_ptr<State> m_state;
};

}  // namespace platform::ui
